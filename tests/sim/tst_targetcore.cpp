// SPDX-License-Identifier: GPL-3.0-or-later
#include "FactoryValues.h"
#include "TargetCore.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QTest>

using namespace tonvara;
using namespace tonvara::sim;

namespace {

// Rows write bytes as hex ("CD E2 00 00 00 6E"); answers are compared in the same form so a
// failure shows what the target sent.
QByteArray hex(const char *text)
{
    // fromHex skips the spaces between byte pairs, so rows can write bytes the way a line trace
    // shows them.
    return QByteArray::fromHex(text);
}
QString asHex(const QByteArray &bytes)
{
    // Upper-case and space-separated, matching how rows are written, so QCOMPARE failures read the
    // same way as the data.
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

// Feeds input in pieces of chunk bytes, or all at once when chunk is 0 or less, and joins the
// bytes of every reaction. The last piece may be shorter. closeLine flags are dropped, so callers
// check lineClosed() themselves.
QByteArray feedAll(TargetCore &core, const QByteArray &input, int chunk = 0)
{
    QByteArray out;
    const auto *data = reinterpret_cast<const std::uint8_t *>(input.constData());
    // step is never below 1, so the loop always moves forward.
    const int step = chunk > 0 ? chunk : std::max<int>(1, static_cast<int>(input.size()));
    for (int i = 0; i < input.size(); i += step) {
        const auto size = static_cast<std::size_t>(std::min<qsizetype>(step, input.size() - i));
        const TargetCore::Reaction r = core.feed(data + i, size);
        for (std::uint8_t b : r.bytes)
            out.append(static_cast<char>(b));
    }
    return out;
}

} // namespace

// Every slot builds a fresh TargetCore, so state never leaks between rows.
class TestTargetCore : public QObject
{
    Q_OBJECT
  private slots:
    void answers_data();
    void answers();
    void writesAreReadBack_data();
    void writesAreReadBack();
    void resynchronises_data();
    void resynchronises();
    void recoversAfterAnyNoise_data();
    void recoversAfterAnyNoise();
    void faults_data();
    void faults();
    void silentTargetAppliesNothing();
    void uploadEnded_data();
    void uploadEnded();
    void keyReset_data();
    void keyReset();
    void factoryStateMatchesTheModel();
};

void TestTargetCore::answers_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("answer");

    // A frame is six bytes: lead CD, command, group, mode, address and value. In these rows
    // command 01 reads, 00 writes by upload, 02 writes live, E2 identifies and EF ends an upload.
    QTest::newRow("Identify") << hex("CD E2 00 00 00 6E") << hex("6E");
    // A read answers with the stored value; the frame's own value byte, 00, is ignored.
    QTest::newRow("Out Limit of MUSIC1") << hex("CD 01 00 00 1D 00") << hex("01");
    QTest::newRow("C Music Vol of MUSIC6") << hex("CD 01 00 05 11 00") << hex("50");
    QTest::newRow("57Hz of MIC1") << hex("CD 01 01 00 00 00") << hex("07");
    // MIC1 and MIC3 hold different factory values at the same address, so the mode byte selects
    // the microphone.
    QTest::newRow("57Hz of MIC3") << hex("CD 01 01 02 00 00") << hex("0A");
    QTest::newRow("MIC LowCut of MIC2") << hex("CD 01 01 01 07 00") << hex("03");
    QTest::newRow("MIC H_Curve of MIC2") << hex("CD 01 01 01 08 00") << hex("00");
    QTest::newRow("Echo-A Rep of KTV1") << hex("CD 01 02 00 52 00") << hex("06");
    QTest::newRow("Echo-B Dly of KTV2") << hex("CD 01 02 01 51 00") << hex("42");
    QTest::newRow("Echo Rep of EFF1") << hex("CD 01 02 14 52 00") << hex("08");
    QTest::newRow("REV 3 Time of EFF2") << hex("CD 01 02 15 84 00") << hex("37");
    QTest::newRow("Start mode of EFF VOL(SET)") << hex("CD 01 03 00 02 00") << hex("00");
    QTest::newRow("Minimum of MIC VOL(SET)") << hex("CD 01 04 00 01 00") << hex("1E");
    QTest::newRow("Maximum of MUSIC VOL(SET)") << hex("CD 01 05 00 00 00") << hex("50");
    QTest::newRow("Start level of EFF VOL(SET)") << hex("CD 01 06 00 02 00") << hex("24");
    QTest::newRow("Mute") << hex("CD 01 07 00 00 00") << hex("00");
    QTest::newRow("Lock") << hex("CD 01 08 00 00 00") << hex("00");
    QTest::newRow("Exciter") << hex("CD 01 0A 00 00 00") << hex("00");
    QTest::newRow("Input") << hex("CD 01 0C 00 00 00") << hex("01");
    // Writes of every kind are answered with 33, not with the value written.
    QTest::newRow("UploadWrite") << hex("CD 00 00 03 1D 04") << hex("33");
    QTest::newRow("LiveWrite") << hex("CD 02 06 00 01 28") << hex("33");
    QTest::newRow("Key write") << hex("CD 02 0B 00 00 07") << hex("33");
    QTest::newRow("UploadEnd") << hex("CD EF 00 00 00 00") << hex("33");
    QTest::newRow("Keep-alive") << hex("FC") << hex("FC");
    // A keep-alive between frames is echoed in place and does not disturb the framing of the next
    // frame.
    QTest::newRow("Keep-alive between frames")
        << hex("CD E2 00 00 00 6E FC CD 01 0C 00 00 00") << hex("6E FC 01");

    // Frames the target has no use for go unanswered, so a wrong frame shows as a time-out.
    QTest::newRow("Address the music table lacks") << hex("CD 01 00 00 07 00") << QByteArray();
    QTest::newRow("Music mode 6") << hex("CD 01 00 06 00 00") << QByteArray();
    // KTV modes (00, 01) and EFF modes (14, 15) share group 02, but each accepts only its own
    // addresses.
    QTest::newRow("EFF address in a KTV mode") << hex("CD 01 02 00 C7 00") << QByteArray();
    QTest::newRow("KTV address in an EFF mode") << hex("CD 02 02 14 0A 05") << QByteArray();
    // Start mode and lock are refused as live writes, yet row "Uploaded lock" shows the lock taken
    // by upload.
    QTest::newRow("Live start mode") << hex("CD 02 03 00 00 01") << QByteArray();
    QTest::newRow("Live lock") << hex("CD 02 08 00 00 01") << QByteArray();
    // Start level is written live (row "LiveWrite") but refused by upload.
    QTest::newRow("Uploaded start level") << hex("CD 00 06 00 00 10") << QByteArray();
    // The key is written but never read back over the line; keyIndex() reports it instead.
    QTest::newRow("Read of the key") << hex("CD 01 0B 00 00 00") << QByteArray();
    QTest::newRow("Unused group 9") << hex("CD 01 09 00 00 00") << QByteArray();
    // VOL(SET) addresses are 00 to 02 only.
    QTest::newRow("VOL(SET) index 3") << hex("CD 01 04 00 03 00") << QByteArray();
}

void TestTargetCore::answers()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, answer);
    TargetCore core;
    // Answers are compared as hex text so a failure lists the bytes.
    QCOMPARE(asHex(feedAll(core, input)), asHex(answer));
}

// A write must change its own cell and leave a neighbouring cell at its factory value.
void TestTargetCore::writesAreReadBack_data()
{
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("otherRead");
    QTest::addColumn<QByteArray>("otherValue");

    // MUSIC4 is mode 03; MUSIC3, mode 02, keeps its factory value 01.
    QTest::newRow("Out Limit of MUSIC4 leaves MUSIC3")
        << hex("CD 00 00 03 1D 04") << hex("CD 01 00 03 1D 00") << hex("04")
        << hex("CD 01 00 02 1D 00") << hex("01");
    // Address 52 in KTV1 (mode 00) and in EFF1 (mode 14) are separate cells.
    QTest::newRow("Echo Rep of KTV1 leaves EFF1")
        << hex("CD 02 02 00 52 0F") << hex("CD 01 02 00 52 00") << hex("0F")
        << hex("CD 01 02 14 52 00") << hex("08");
    QTest::newRow("Echo Rep of EFF2 leaves KTV2")
        << hex("CD 02 02 15 52 03") << hex("CD 01 02 15 52 00") << hex("03")
        << hex("CD 01 02 01 52 00") << hex("08");
    QTest::newRow("MIC H_Curve leaves MIC LowCut")
        << hex("CD 02 01 04 08 02") << hex("CD 01 01 04 08 00") << hex("02")
        << hex("CD 01 01 04 07 00") << hex("06");
    QTest::newRow("Start level of MIC VOL(SET) leaves MUSIC")
        << hex("CD 02 06 00 01 28") << hex("CD 01 06 00 01 00") << hex("28")
        << hex("CD 01 06 00 00 00") << hex("14");
    QTest::newRow("Minimum leaves maximum") << hex("CD 00 04 00 02 0A") << hex("CD 01 04 00 02 00")
                                            << hex("0A") << hex("CD 01 05 00 02 00") << hex("50");
    QTest::newRow("Mute leaves lock") << hex("CD 02 07 00 00 01") << hex("CD 01 07 00 00 00")
                                      << hex("01") << hex("CD 01 08 00 00 00") << hex("00");
    QTest::newRow("Uploaded lock") << hex("CD 00 08 00 00 01") << hex("CD 01 08 00 00 00")
                                   << hex("01") << hex("CD 01 07 00 00 00") << hex("00");
    QTest::newRow("Input AUX leaves exciter")
        << hex("CD 00 0C 00 00 02") << hex("CD 01 0C 00 00 00") << hex("02")
        << hex("CD 01 0A 00 00 00") << hex("00");
    // The refused write is still recorded as frame 0, which is why the read is at index 1 below.
    QTest::newRow("Refused live lock changes nothing")
        << hex("CD 02 08 00 00 01") << hex("CD 01 08 00 00 00") << hex("00")
        << hex("CD 01 07 00 00 00") << hex("00");
}

void TestTargetCore::writesAreReadBack()
{
    QFETCH(QByteArray, write);
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, otherRead);
    QFETCH(QByteArray, otherValue);
    TargetCore core;
    feedAll(core, write);
    QCOMPARE(asHex(feedAll(core, read)), asHex(value));
    QCOMPARE(asHex(feedAll(core, otherRead)), asHex(otherValue));
    // The read frame, at index 1 after the write, supplies the key for checking the stored value
    // directly through setting().
    const CommandFrame &r = core.framesReceived().at(1);
    QCOMPARE(core.setting(r.group, r.mode, r.address), static_cast<std::uint8_t>(value.at(0)));
}

void TestTargetCore::resynchronises_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("frames");

    // Bytes before a lead are dropped without an answer.
    QTest::newRow("Noise before a frame") << hex("00 11 CD E2 00 00 00 6E") << hex("6E") << 1;
    // An unknown command after a lead drops that lead, and the next CD starts a new frame.
    QTest::newRow("Lead with an unknown command")
        << hex("CD 77 CD E2 00 00 00 6E") << hex("6E") << 1;
    // A second CD where a command is expected begins the frame again.
    QTest::newRow("Doubled lead") << hex("CD CD E2 00 00 00 6E") << hex("6E") << 1;
    // A keep-alive cuts off a torn frame and is still echoed; nothing is counted as a frame.
    QTest::newRow("Lead then keep-alive") << hex("CD FC") << hex("FC") << 0;
    QTest::newRow("Stray byte then keep-alive") << hex("33 FC") << hex("FC") << 0;
    // At the value position FC is data, so the write stores FC and the read returns it.
    QTest::newRow("Keep-alive byte inside a frame is data")
        << hex("CD 00 00 00 00 FC CD 01 00 00 00 00") << hex("33 FC") << 2;
    QTest::newRow("Two frames back to back")
        << hex("CD 00 01 05 07 0D CD 01 01 05 07 00") << hex("33 0D") << 2;
}

void TestTargetCore::resynchronises()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, answer);
    QFETCH(int, frames);
    // However the line splits the bytes, the target must take them the same way.
    for (int chunk : {1, 2, 5, 0}) {
        TargetCore core;
        QCOMPARE(asHex(feedAll(core, input, chunk)), asHex(answer));
        QCOMPARE(core.framesReceivedCount(), frames);
    }
}

void TestTargetCore::recoversAfterAnyNoise_data()
{
    // Fixed seeds make every burst repeat from run to run.
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("length");

    QTest::newRow("Short burst") << 1u << 7;
    QTest::newRow("Burst rich in leads") << 2u << 64;
    QTest::newRow("Long burst") << 3u << 4096;
    QTest::newRow("Another long burst") << 4u << 4096;
}

void TestTargetCore::recoversAfterAnyNoise()
{
    QFETCH(quint32, seed);
    QFETCH(int, length);
    // Noise of any kind leaves at most a torn frame behind; five bytes that are neither a lead
    // nor the keep-alive complete it, after which the target is in step again.
    QRandomGenerator random(seed);
    QByteArray noise;
    for (int i = 0; i < length; ++i) {
        // A byte is drawn every time, even when it is then replaced by a lead, so each seed gives
        // one fixed sequence.
        const auto byte = static_cast<char>(random.bounded(256));
        // Leads and command codes often, so torn frames of every length occur.
        noise.append(random.bounded(4) == 0 ? char(FrameLead) : byte);
    }
    TargetCore core;
    // The chunk size is 1 plus the seed mod 3, so the seeds 1 to 4 use 2, 3, 1 and 2.
    feedAll(core, noise, 1 + static_cast<int>(seed % 3));
    // The zeros may first finish a torn frame and draw an answer, so only the last byte of the
    // answer is checked.
    const QByteArray answer = feedAll(core, hex("00 00 00 00 00 CD E2 00 00 00 6E"));
    QVERIFY(answer.endsWith(char(ModelByte)));
    const CommandFrame identify{FrameLead, Command::Identify, 0, 0, 0, ModelByte};
    // The last frame recorded must be exactly Identify, so framing restarted at its CD rather than
    // inside the zeros.
    QVERIFY(core.framesReceived().back() == identify);
}

void TestTargetCore::faults_data()
{
    QTest::addColumn<int>("modelByte");
    QTest::addColumn<int>("silentAfter");
    QTest::addColumn<bool>("syncEcho");
    QTest::addColumn<int>("garbageEvery");
    QTest::addColumn<int>("closeAfter");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("closed");

    const QByteArray identify3 = hex("CD E2 00 00 00 6E CD E2 00 00 00 6E CD E2 00 00 00 6E");
    // The answer comes from the configured model byte, 6F, not from the frame's value byte.
    QTest::newRow("Another model")
        << 0x6F << -1 << true << 0 << -1 << hex("CD E2 00 00 00 6E") << hex("6F") << 1 << false;
    // The third frame and the keep-alive go unanswered, yet all three frames are still counted.
    QTest::newRow("Silent after two frames, keep-alive too")
        << 0x6E << 2 << true << 0 << -1 << identify3 + hex("FC") << hex("6E 6E") << 3 << false;
    QTest::newRow("Silent from the start")
        << 0x6E << 0 << true << 0 << -1 << hex("FC") + identify3 << QByteArray() << 3 << false;
    QTest::newRow("No keep-alive echo")
        << 0x6E << -1 << false << 0 << -1 << hex("FC CD E2 00 00 00 6E FC") << hex("6E") << 1
        << false;
    // Three answers: the 5A byte goes only before the second.
    QTest::newRow("Garbage before every second answer")
        << 0x6E << -1 << true << 2 << -1 << identify3 << hex("6E 5A 6E 6E") << 3 << false;
    // The group 09 frame draws no answer, so the third frame's answer is the second answer and
    // gets the 5A.
    QTest::newRow("Garbage counts answers, not unanswered frames")
        << 0x6E << -1 << true << 2 << -1
        << hex("CD E2 00 00 00 6E CD 01 09 00 00 00 CD E2 00 00 00 6E") << hex("6E 5A 6E") << 3
        << false;
    // After two answered frames the line closes; the third frame is neither answered nor counted.
    QTest::newRow("Close after two frames")
        << 0x6E << -1 << true << 0 << 2 << identify3 << hex("6E 6E") << 2 << true;
    QTest::newRow("Close at once")
        << 0x6E << -1 << true << 0 << 0 << identify3 << QByteArray() << 0 << true;
}

void TestTargetCore::faults()
{
    QFETCH(int, modelByte);
    QFETCH(int, silentAfter);
    QFETCH(bool, syncEcho);
    QFETCH(int, garbageEvery);
    QFETCH(int, closeAfter);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, answer);
    QFETCH(int, frames);
    QFETCH(bool, closed);

    TargetOptions options;
    options.modelByte = static_cast<std::uint8_t>(modelByte);
    options.silentAfter = silentAfter;
    options.syncEcho = syncEcho;
    options.garbageEvery = garbageEvery;
    options.closeAfter = closeAfter;
    TargetCore core(options);
    // Fed one byte at a time, so the faults must apply across feed() calls.
    QCOMPARE(asHex(feedAll(core, input, 1)), asHex(answer));
    QCOMPARE(core.framesReceivedCount(), frames);
    QCOMPARE(core.lineClosed(), closed);
    // A closed line takes nothing more.
    if (closed) {
        // A valid Identify, so the empty answer can only be due to the closed line.
        const std::uint8_t identify[] = {FrameLead, Command::Identify, 0, 0, 0, ModelByte};
        const TargetCore::Reaction after = core.feed(identify, sizeof identify);
        QVERIFY(after.bytes.empty());
        QVERIFY(after.closeLine);
    }
}

void TestTargetCore::silentTargetAppliesNothing()
{
    TargetOptions options;
    options.silentAfter = 1;
    TargetCore core(options);
    // Only the first frame, the live mute, is answered; the upload of input 02 after it is
    // ignored.
    QCOMPARE(asHex(feedAll(core, hex("CD 02 07 00 00 01 CD 00 0C 00 00 02"))), asHex(hex("33")));
    QCOMPARE(core.setting(Group::Mute, 0, 0), 1);
    // Input stays at its factory value, so a frame the silent target does not answer also changes
    // nothing.
    QCOMPARE(core.setting(Group::InputSelect, 0, 0), kFactoryInputSelect);
    // options() returns a reference that can be changed; with silence turned off, the read shows
    // input 01, proving the ignored write was not kept.
    core.options().silentAfter = -1;
    QCOMPARE(asHex(feedAll(core, hex("CD 01 0C 00 00 00"))), asHex(hex("01")));
}

void TestTargetCore::uploadEnded_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("silentAfter");
    QTest::addColumn<bool>("ended");

    // Ended means the last upload was closed by EF: a later upload write clears it, a later live
    // write leaves it set.
    QTest::newRow("Nothing received") << QByteArray() << -1 << false;
    QTest::newRow("Upload closed") << hex("CD 00 07 00 00 00 CD EF 00 00 00 00") << -1 << true;
    QTest::newRow("Interrupted upload")
        << hex("CD 00 07 00 00 00 CD 00 08 00 00 00") << -1 << false;
    QTest::newRow("A new upload after the end")
        << hex("CD 00 07 00 00 00 CD EF 00 00 00 00 CD 00 07 00 00 01") << -1 << false;
    QTest::newRow("Live write after the end")
        << hex("CD EF 00 00 00 00 CD 02 07 00 00 01") << -1 << true;
    // With silentAfter 1 the EF frame is the second frame; it is ignored, so the upload counts as
    // not ended.
    QTest::newRow("End sent to a silent target")
        << hex("CD 00 07 00 00 00 CD EF 00 00 00 00") << 1 << false;
}

void TestTargetCore::uploadEnded()
{
    QFETCH(QByteArray, input);
    QFETCH(int, silentAfter);
    QFETCH(bool, ended);
    TargetOptions options;
    options.silentAfter = silentAfter;
    TargetCore core(options);
    feedAll(core, input);
    QCOMPARE(core.uploadEnded(), ended);
}

void TestTargetCore::keyReset_data()
{
    QTest::addColumn<int>("silentAfter");
    QTest::addColumn<int>("closeAfter");
    QTest::addColumn<QByteArray>("sent");

    QTest::newRow("Talking target") << -1 << -1 << hex("FE");
    QTest::newRow("Silent target") << 1 << -1 << QByteArray();
    QTest::newRow("Closed line") << -1 << 1 << QByteArray();
}

void TestTargetCore::keyReset()
{
    QFETCH(int, silentAfter);
    QFETCH(int, closeAfter);
    QFETCH(QByteArray, sent);
    TargetOptions options;
    options.silentAfter = silentAfter;
    options.closeAfter = closeAfter;
    TargetCore core(options);
    // The key write is the first frame, so even the silent and closing targets answer it and store
    // 8.
    QCOMPARE(asHex(feedAll(core, hex("CD 02 0B 00 00 08"))), asHex(hex("33")));
    QCOMPARE(core.keyIndex(), 8);
    // Only a target that talks and has an open line sends FE; in every row the key returns to
    // kNaturalKey anyway.
    const TargetCore::Reaction r = core.keyReset();
    // The reaction's byte vector is wrapped in a QByteArray so it can go through asHex.
    QCOMPARE(asHex(QByteArray(reinterpret_cast<const char *>(r.bytes.data()),
                              static_cast<qsizetype>(r.bytes.size()))),
             asHex(sent));
    QCOMPARE(core.keyIndex(), kNaturalKey);
}

void TestTargetCore::factoryStateMatchesTheModel()
{
    // The target starts where the editor starts, cell for cell, and has nothing else.
    const TargetCore core;
    const ParameterStore factory = factoryStore();
    std::size_t expected = 0;
    for (TableId id : kAllTables) {
        const TableShape shape = shapeOf(id);
        for (int row = 0; row < shape.rowCount; ++row) {
            for (int slot = 0; slot < shape.slotCount; ++slot) {
                const ParamCell &cell = factory.cellAt(id, row, slot);
                // A table's rows are consecutive modes starting at the shape's modeBase.
                const auto mode = static_cast<std::uint8_t>(shape.modeBase + row);
                // On failure the message names the group, mode and address of the missing cell.
                QVERIFY2(core.hasSetting(shape.group, mode, cell.address),
                         qPrintable(QStringLiteral("group %1 mode %2 address %3")
                                        .arg(shape.group)
                                        .arg(mode)
                                        .arg(cell.address)));
                QCOMPARE(core.setting(shape.group, mode, cell.address), cell.value);
                ++expected;
            }
        }
    }
    expected += 4 * kVolSetCount + 4; // VOL(SET) fields and the four switches
    // Checking for equality rather than at least proves the core holds no settings beyond these.
    QCOMPARE(core.settings().size(), expected);
}

QTEST_GUILESS_MAIN(TestTargetCore)
#include "tst_targetcore.moc"
