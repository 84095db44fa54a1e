// tonvara-cli end to end, in real time: the program against several simulator programs on
// pseudo-terminals at once. Each simulator traces the frames it receives, so the tests see
// exactly what went out on every line.
#include "CliRun.h"
#include "FactoryValues.h"
#include "ProfileData.h"
#include "ProfileFile.h"
#include "Ser2netProcess.h"
#include "SettingsCatalog.h"
#include "SimProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace tonvara;

namespace {

// The frames a traced simulator received, as "CD,01,00,00,00,00".
QStringList framesReceived(const SimProcess &sim)
{
    QStringList frames;
    for (const QString &line : sim.trace()) {
        // A frame is six two-digit bytes and five commas, 17 characters, after the 3-character "rx
        // " tag. Lines of other kinds are skipped, and so is a receive line of any other length;
        // it is left out rather than cut.
        if (line.startsWith("rx ") && line.size() == 3 + 17)
            frames.append(line.mid(3));
    }
    return frames;
}

// Renders a frame as the trace prints it: "CD", then the five bytes as two uppercase hex digits
// each, joined by commas. frame(0xE2, 0, 0, 0, 0x6E) gives "CD,E2,00,00,00,6E". A value above 0xFF
// would print three digits, and framesReceived would then never match it.
QString frame(int command, int group, int mode, int address, int value)
{
    QStringList bytes{"CD"};
    for (int b : {command, group, mode, address, value})
        bytes.append(QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper());
    return bytes.join(',');
}

// The first frame every traced run expects, before any Read or Upload frame.
const QString kIdentify = frame(0xE2, 0, 0, 0, 0x6E);

// The table cells in the order of the Read and the Upload, with the target's addresses.
struct Cell
{
    // table, row and slot locate the value in a ProfileData; group, mode and address are the bytes
    // a frame carries for that cell.
    TableId table;
    int row;
    int slot;
    int group;
    // Grows by one per row from the table's modeBase, so two rows of one table differ only here.
    int mode;
    int address;
};
// Walks Music, Mic, Ktv, then Eff, each table row by row and each row slot by slot. readFrames,
// uploadFrames and patternProfile all use this one order, so the n-th cell here is the n-th table
// frame on the line. With 18 slots per MUSIC row, MUSIC row 2, slot 4 sits at index 2 * 18 + 4 =
// 40.
std::vector<Cell> cellsInLineOrder()
{
    std::vector<Cell> cells;
    for (TableId table : {TableId::Music, TableId::Mic, TableId::Ktv, TableId::Eff}) {
        const TableShape shape = shapeOf(table);
        for (int row = 0; row < shape.rowCount; ++row)
            for (int slot = 0; slot < shape.slotCount; ++slot)
                cells.push_back({table, row, slot, shape.group, shape.modeBase + row,
                                 slotSpec(table, slot).address});
    }
    return cells;
}

// Read frames carry command 0x01 and a zero value. After the 198 table cells come groups 7, 8, 10
// and 12, all at address 0. Then, for k = 0 to 2, come groups 4, 5 and 3 at address k. That makes
// 198 + 4 + 9 = 211 frames, so volume group 0's start mode (group 3, address 0) is frame 198 + 4 +
// 3 = 205.
QStringList readFrames()
{
    QStringList frames;
    for (const Cell &c : cellsInLineOrder())
        frames.append(frame(0x01, c.group, c.mode, c.address, 0));
    // The switches come before the volume groups here, while uploadFrames sends the volume groups
    // first, so the two orders differ.
    for (int group : {7, 8, 10, 12})
        frames.append(frame(0x01, group, 0, 0, 0));
    for (int k = 0; k < 3; ++k)
        for (int group : {4, 5, 3})
            frames.append(frame(0x01, group, 0, k, 0));
    return frames;
}

// Upload frames carry command 0x00 and the profile's own value: 198 cells, 9 volume frames, 4
// switches and one closing frame, 212 in all.
QStringList uploadFrames(const ProfileData &p)
{
    QStringList frames;
    for (const Cell &c : cellsInLineOrder())
        frames.append(frame(0x00, c.group, c.mode, c.address, p.value(c.table, c.row, c.slot)));
    // Group 4 takes minLevel, 5 takes maxLevel and 3 takes startMode, each with the volume group's
    // index as address. These are the same group and address pairs that readFrames asks for.
    for (int k = 0; k < 3; ++k) {
        const ProfileVolGroup &v = p.vol[std::size_t(k)];
        frames << frame(0x00, 4, 0, k, v.minLevel) << frame(0x00, 5, 0, k, v.maxLevel)
               << frame(0x00, 3, 0, k, v.startMode);
    }
    // Mute, lock, exciter and input select go to groups 7, 8, 10 and 12; the bools go out as 0 or
    // 1.
    frames << frame(0x00, 7, 0, 0, p.mute) << frame(0x00, 8, 0, 0, p.lock)
           << frame(0x00, 10, 0, 0, p.exciter) << frame(0x00, 12, 0, 0, p.inputSelect);
    // The 212th and last frame, command 0xEF with every other byte zero. Tests that see the upload
    // cut short before it expect uploadEnded() to be false.
    frames << frame(0xEF, 0, 0, 0, 0);
    return frames;
}

// A profile unlike the factory one in every table cell, within each slot's range.
ProfileData patternProfile(bool muteOn)
{
    ProfileData p;
    int n = 0;
    // n counts cells in line order, and each value is (n * 7 + 3) modulo the slot's maximum plus
    // one, so it never exceeds that maximum. For a slot with maximum 5, cell n = 1 gets 10 % 6 =
    // 4; with maximum 80, cell 0 gets 3 and cell 1 gets 10.
    for (const Cell &c : cellsInLineOrder()) {
        const int max = slotSpec(c.table, c.slot).maximum;
        p.setValue(c.table, c.row, c.slot, std::uint8_t((n++ * 7 + 3) % (max + 1)));
    }
    p.inputSelect = 2;
    p.exciter = true;
    p.mute = muteOn;
    p.lock = true;
    // Each triple is minLevel, maxLevel and startMode in that order. The third group's minLevel of
    // 0 is what the three-target test reads back from group 4, address 2.
    p.vol = {ProfileVolGroup{5, 60, 4}, ProfileVolGroup{12, 70, 1}, ProfileVolGroup{0, 33, 7}};
    return p;
}

// Saves p under the given folder and returns the path. It returns an empty string when
// saveProfileFile reports failure, which a caller can test with isEmpty().
QString writeProfileFile(const QTemporaryDir &dir, const QString &name, const ProfileData &p)
{
    const QString path = dir.filePath(name);
    const SaveResult saved = saveProfileFile(path, p);
    return saved.ok ? path : QString();
}

// A device server on a loopback port that greets every connection with the same bytes, as
// ser2net does when it cannot serve its port, and then closes it or keeps it open. It runs on
// a thread of its own, since the test's thread waits on the program; it stops with the object.
class GreetingServer : public QThread
{
  public:
    // The greeting is sent as is on every connection. An empty one sends nothing, which leaves a
    // server that accepts connections and stays quiet.
    GreetingServer(QByteArray greeting, bool closeAfter)
        : m_greeting(std::move(greeting)), m_closeAfter(closeAfter)
    {
    }
    // quit() ends run()'s event loop and wait() joins the thread, so the server inside run() is
    // gone before the members it uses are destroyed. If the thread never started, or run() never
    // reached exec(), wait() returns at once or as soon as run() ends.
    ~GreetingServer() override
    {
        quit();
        wait();
    }
    // False when no loopback port could be had.
    bool begin()
    {
        // start(), then block on the semaphore. run() releases it only after listen() was tried
        // and the connection handler was connected, so m_port is final here and a client
        // connecting right after begin() is already served.
        start();
        m_ready.acquire();
        return m_port != 0;
    }
    // Meaningful only after begin() returned true; before that the port reads as 0.
    QString entry() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port); }
    // Counts every accepted connection; run() increments it on its own thread while the test's
    // thread reads it.
    int connections() const { return m_connections; }

  protected:
    void run() override
    {
        // Created inside run(), so the server belongs to this thread and this thread's event loop
        // handles its signals.
        QTcpServer server;
        // Port 0 asks the system for any free port. On failure m_port stays 0 and begin() reports
        // false.
        if (server.listen(QHostAddress::LocalHost, 0))
            m_port = server.serverPort();
        // With the server as context the lambda runs on this thread, and the while loop takes
        // every connection pending at that moment, not just one.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++m_connections;
                // Accepted sockets are children of the server, so they are deleted with it when
                // run() returns.
                socket->write(m_greeting);
                socket->flush();
                // With m_closeAfter the greeting is followed by an orderly close; without it the
                // connection stays open until the client leaves.
                if (m_closeAfter)
                    socket->disconnectFromHost();
            }
        });
        // Released even when listen() failed, so begin() never blocks forever; in that case it
        // sees port 0.
        m_ready.release();
        // exec() runs only when a port was obtained; otherwise run() returns and the thread ends.
        if (m_port != 0)
            exec();
    }

  private:
    const QByteArray m_greeting;
    const bool m_closeAfter;
    // Passes readiness from run() to begin(); run() releases it once per start.
    QSemaphore m_ready;
    // Atomic because run() writes it on the server thread while begin() and entry() read it on the
    // test's thread.
    std::atomic<quint16> m_port{0};
    std::atomic<int> m_connections{0};
};

} // namespace

// Each slot starts its own simulators. Files go into the one folder m_dir, so different tests use
// different names, while some data-driven tests reuse a single name for every row.
class TestCliE2e : public QObject
{
    Q_OBJECT
  private slots:
    void readTakesEveryFrameInOrderAndSavesLikeSave();
    void readOfAnAnswerOutOfRangeSavesNothing();
    void uploadsAndVerifiesThreeTargetsAtOnce();
    void silentPortBesideAGoodOne();
    void targetFallingSilentNamesTheFrame();
    void lineVanishingMidUploadLeavesTheOtherPortDone();
    void verifyFindsWhatTheTargetDidNotTake();
    void cutProfileUploadsWithAWarning();
    void badFileSendsNothing_data();
    void badFileSendsNothing();
    void portsTellsWhatAnswers();
    void networkPortBesideASerialOne();
    void deviceServerTextIsNoModelByte_data();
    void deviceServerTextIsNoModelByte();
    void closedOutputLetsEveryPortFinish();
    void samePortWrittenTwoWaysSendsNothing_data();
    void samePortWrittenTwoWaysSendsNothing();
    void readRefusesAFileItCannotWriteBeforeReading_data();
    void readRefusesAFileItCannotWriteBeforeReading();
    void usageErrors_data();
    void usageErrors();
    void helpOfEveryCommand_data();
    void helpOfEveryCommand();

  private:
    // Lives as long as the test object, so files written by one test remain while later tests run.
    QTemporaryDir m_dir;
};

void TestCliE2e::readTakesEveryFrameInOrderAndSavesLikeSave()
{
    // Traced, so that framesReceived can list every frame the program sent.
    SimProcess sim;
    QVERIFY2(sim.start({"--trace"}), qPrintable(sim.errorString()));
    // The target's own settings, unlike the factory ones in every kind of setting.
    ProfileData expected = profileFromStore(factoryStore());
    const std::vector<Cell> cells = cellsInLineOrder();
    // Index 40, the MUSIC table's row 2, slot 4, which the file stores as key Music2.4.
    const Cell music = cells[2 * 18 + 4]; // MUSIC3, slot 4
    const Cell eff = cells.back();        // EFF2, last slot
    QVERIFY(sim.setSetting(music.group, music.mode, music.address, 3));
    expected.setValue(music.table, music.row, music.slot, 3);
    QVERIFY(sim.setSetting(eff.group, eff.mode, eff.address, 55));
    expected.setValue(eff.table, eff.row, eff.slot, 55);
    // Group 7 is mute and group 12 is input select. Group 5, address 1 is the second volume
    // group's maxLevel, and group 3, address 2 is the third group's startMode, the same mapping
    // uploadFrames uses.
    QVERIFY(sim.setSetting(7, 0, 0, 1));
    expected.mute = true;
    QVERIFY(sim.setSetting(12, 0, 0, 2));
    expected.inputSelect = 2;
    QVERIFY(sim.setSetting(5, 0, 1, 64));
    expected.vol[1].maxLevel = 64;
    QVERIFY(sim.setSetting(3, 0, 2, 6));
    expected.vol[2].startMode = 6;

    // The extension is added as Save adds it.
    const CliRun run = runCli({"read", "--port", sim.device(), "--output", m_dir.filePath("room")});
    QCOMPARE(run.exitCode, 0);
    const QString path = m_dir.filePath("room.Lumaroch");
    // Exactly one report line. Only its two ends are compared because the elapsed seconds sit
    // between "read in " and " s".
    QCOMPARE(run.out.size(), 1);
    QVERIFY2(run.out[0].startsWith(sim.device() + ": read in ") &&
                 run.out[0].endsWith(" s, saved to " + path),
             qPrintable(run.out[0]));
    // Standard error is no terminal here: no progress, nothing at all.
    QCOMPARE(run.err, QString());

    // Identify, then the Read's 211 frames in the Read's order, and nothing else.
    QCOMPARE(framesReceived(sim), QStringList{kIdentify} + readFrames());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The header, the first key and the changed Music2.4 all appear with CRLF line ends.
    QVERIFY(bytes.startsWith("[Main]\r\nType=ORB-350TZ\r\nMusic0.0=10\r\n"));
    QVERIFY(bytes.contains("\r\nMusic2.4=3\r\n"));
    QVERIFY(bytes.contains("\r\nMUTE=1\r\nLOCK=0\r\nVOL0.0=20\r\n"));
    // 213 line ends: "[Main]", "Type" and one line for each of the 211 setting keys.
    QCOMPARE(bytes.count("\r\n"), 213);
    // Byte for byte what Save writes for the target's settings.
    const QString saved = writeProfileFile(m_dir, "saved.Lumaroch", expected);
    QFile savedFile(saved);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    QCOMPARE(bytes, savedFile.readAll());
    // Every test asserts that stop() returns true, so a simulator that failed or exited badly
    // fails the test.
    QVERIFY(sim.stop());
}

void TestCliE2e::readOfAnAnswerOutOfRangeSavesNothing()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // MUSIC's start mode 9: the editor's spin bar holds 0 to 5.
    QVERIFY(sim.setSetting(3, 0, 0, 9));
    const QString path = m_dir.filePath("out-of-range.Lumaroch");
    const CliRun run = runCli({"read", "--port", sim.device(), "--output", path});
    // Exit code 1 marks a port that failed, as opposed to 2 for a command the program refuses
    // outright.
    QCOMPARE(run.exitCode, 1);
    // 198 table frames, 4 switches, then minimum, maximum and start mode of group 0.
    QCOMPARE(run.out,
             QStringList{sim.device() +
                         ": failed: an answer a profile cannot hold (VOL0.2=9 is beyond the "
                         "setting's maximum 5), at frame 205 of 211"});
    // The failure at frame 205 leaves no file at all, not even a partial one.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(sim.stop());
}

void TestCliE2e::uploadsAndVerifiesThreeTargetsAtOnce()
{
    // unique_ptr keeps each SimProcess at one address while the vector grows, since each is
    // started once it is inside the vector.
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int i = 0; i < 3; ++i) {
        sims.push_back(std::make_unique<SimProcess>());
        QVERIFY2(sims.back()->start({"--trace"}), qPrintable(sims.back()->errorString()));
    }
    // Mute off: the Upload's pause before the mute frame's answer is part of it.
    const ProfileData profile = patternProfile(/*muteOn=*/false);
    const QString path = writeProfileFile(m_dir, "venue.Lumaroch", profile);
    // An empty path here would mean the profile could not be saved.
    QVERIFY(!path.isEmpty());

    // One by its COM number, two by path.
    const CliRun run = runCli({"upload", "--verify", "--port", sims[0]->device(), "--port", "COM2",
                               "--port", sims[2]->device(), path},
                              {"/dev/null", sims[1]->device()});
    // runCli's second argument is the port table: COM1 maps to /dev/null and COM2 maps to the
    // second simulator, so "COM2" reaches sims[1].
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    // Reports come in the order the ports were given, each named as written on the command line.
    const QStringList names{sims[0]->device(), "COM2", sims[2]->device()};
    QCOMPARE(run.out.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(run.out[i].startsWith(names[i] + ": uploaded and verified in ") &&
                     run.out[i].endsWith(" s"),
                 qPrintable(run.out[i]));
        // Identify, the Upload's 212 frames, then the 211 of the read-back.
        QCOMPARE(framesReceived(*sims[std::size_t(i)]),
                 QStringList{kIdentify} + uploadFrames(profile) + readFrames());
        // These checks read the simulator's own state, not just its trace: the upload ended, the
        // third volume group's minLevel is 0, and one EFF cell holds the profile's value.
        QVERIFY(sims[std::size_t(i)]->uploadEnded());
        QCOMPARE(sims[std::size_t(i)]->setting(4, 0, 2), std::optional<int>(0));
        QCOMPARE(sims[std::size_t(i)]->setting(2, 21, slotSpec(TableId::Eff, 9).address),
                 std::optional<int>(profile.value(TableId::Eff, 1, 9)));
    }
    for (auto &sim : sims)
        QVERIFY(sim->stop());
}

void TestCliE2e::silentPortBesideAGoodOne()
{
    SimProcess good;
    SimProcess silent;
    QVERIFY2(good.start({"--trace"}), qPrintable(good.errorString()));
    // With --silent-after 0 this simulator answers nothing, not even Identify.
    QVERIFY2(silent.start({"--trace", "--silent-after", "0"}), qPrintable(silent.errorString()));
    const ProfileData profile = patternProfile(/*muteOn=*/true);
    const QString path = writeProfileFile(m_dir, "mute-on.Lumaroch", profile);

    // With --json each port's report is one JSON object on a line of its own, in --port order.
    const CliRun run =
        runCli({"upload", "--json", "--port", silent.device(), "--port", good.device(), path});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(run.out[0].toUtf8()).object();
    const QJsonObject second = QJsonDocument::fromJson(run.out[1].toUtf8()).object();
    QCOMPARE(first.value("port").toString(), silent.device());
    // toBool(true) defaults to true, so a missing "ok" or "uploaded" key fails these checks
    // instead of passing as false.
    QCOMPARE(first.value("ok").toBool(true), false);
    QCOMPARE(first.value("uploaded").toBool(true), false);
    QCOMPARE(first.value("error").toString(), QStringLiteral("no answer to Identify"));
    QCOMPARE(second.value("port").toString(), good.device());
    QCOMPARE(second.value("ok").toBool(), true);
    QCOMPARE(second.value("uploaded").toBool(), true);
    // No --verify was given, so the report has no verified key at all.
    QVERIFY(!second.contains("verified"));
    QVERIFY(second.value("seconds").toDouble() > 0.0);

    // The silent port got Identify and nothing more, while the other port got its whole upload.
    QCOMPARE(framesReceived(silent), QStringList{kIdentify});
    QCOMPARE(framesReceived(good), QStringList{kIdentify} + uploadFrames(profile));
    QVERIFY(good.stop());
    QVERIFY(silent.stop());
}

void TestCliE2e::targetFallingSilentNamesTheFrame()
{
    // Answers Identify and the first 19 upload frames, then nothing.
    SimProcess sim;
    QVERIFY2(sim.start({"--trace", "--silent-after", "20"}), qPrintable(sim.errorString()));
    const QString path =
        writeProfileFile(m_dir, "falls-silent.Lumaroch", patternProfile(/*muteOn=*/true));
    const CliRun run = runCli({"upload", "--port", sim.device(), path});
    QCOMPARE(run.exitCode, 1);
    // Identify is not counted here: the upload's 20th frame is the first one left unanswered.
    QCOMPARE(run.out, QStringList{sim.device() + ": failed: no answer to frame 20 of 212"});
    // Nothing after the unanswered frame, and no UploadEnd.
    QCOMPARE(framesReceived(sim).size(), 21);
    QVERIFY(!sim.uploadEnded());
    QVERIFY(sim.stop());
}

void TestCliE2e::lineVanishingMidUploadLeavesTheOtherPortDone()
{
    // Closes its line after Identify and 29 upload frames, like an adapter pulled out.
    SimProcess vanishing;
    SimProcess good;
    // Not traced; only the good port's frames are compared.
    QVERIFY2(vanishing.start({"--close-after", "30"}), qPrintable(vanishing.errorString()));
    QVERIFY2(good.start({"--trace"}), qPrintable(good.errorString()));
    const ProfileData profile = patternProfile(/*muteOn=*/true);
    const QString path = writeProfileFile(m_dir, "vanishing.Lumaroch", profile);
    const CliRun run =
        runCli({"upload", "--port", vanishing.device(), "--port", good.device(), path});
    // One failed port makes the whole run exit 1 even though the other port finished.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.size(), 2);
    // The frame after the last answer went into the closing line.
    QCOMPARE(run.out[0], vanishing.device() + ": failed: the line went away at frame 30 of 212");
    QVERIFY2(run.out[1].startsWith(good.device() + ": uploaded in "), qPrintable(run.out[1]));
    QCOMPARE(framesReceived(good), QStringList{kIdentify} + uploadFrames(profile));
    QVERIFY(vanishing.stop());
    QVERIFY(good.stop());
}

void TestCliE2e::verifyFindsWhatTheTargetDidNotTake()
{
    // A stray byte before every 300th answer: harmless to the Upload's acknowledgements, but
    // the read-back takes it for a value.
    SimProcess sim;
    // The Upload has 212 answers besides Identify's, so the 300th answer falls in the verify
    // read-back whether or not Identify is counted.
    QVERIFY2(sim.start({"--garbage-every", "300"}), qPrintable(sim.errorString()));
    const QString path = writeProfileFile(m_dir, "stray.Lumaroch", patternProfile(true));
    const CliRun run = runCli({"upload", "--verify", "--port", sim.device(), path});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.size(), 1);
    // The text after "uploaded, but " is left unchecked. The test asserts only that the upload
    // went through and the verify failed.
    QVERIFY2(run.out[0].startsWith(sim.device() + ": failed: uploaded, but "),
             qPrintable(run.out[0]));
    // The simulator saw the upload end, so only the verify went wrong.
    QVERIFY(sim.uploadEnded());
    QVERIFY(sim.stop());
}

void TestCliE2e::cutProfileUploadsWithAWarning()
{
    // A profile cut after 60 lines: Import's rule takes the missing keys as 0, and so does
    // upload, but it says so.
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QString full = writeProfileFile(m_dir, "full.Lumaroch", patternProfile(true));
    QFile fullFile(full);
    QVERIFY(fullFile.open(QIODevice::ReadOnly));
    // The file uses CRLF, so splitting on '\n' leaves a '\r' on each line, and joining with '\n'
    // restores the same line ends.
    const QList<QByteArray> lines = fullFile.readAll().split('\n');
    const QString cut = m_dir.filePath("cut.Lumaroch");
    QFile cutFile(cut);
    QVERIFY(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(lines.mid(0, 60).join('\n') + '\n');
    cutFile.close();
    // The library's loader accepts the cut file; missing keys are no error there.
    QVERIFY(loadProfileFile(cut).status == ProfileStatus::Ok);

    const CliRun run = runCli({"upload", "--port", sim.device(), cut});
    // Exit 0: missing keys only cause a warning on standard error.
    QCOMPARE(run.exitCode, 0);
    // "[Main]", "Type" and 58 keys (three MUSIC rows of 18 and four more): Music3.4 is the first
    // left out.
    QCOMPARE(run.err.trimmed(),
             "warning: " + cut +
                 ": 153 of the 211 setting keys missing, the first Music3.4; Import takes a "
                 "missing key as 0 (a maximum as 80)");
    QVERIFY(sim.uploadEnded());
    QVERIFY(sim.stop());
}

void TestCliE2e::badFileSendsNothing_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the file is not made
    QTest::addColumn<QString>("reason");

    // good is read from a scratch folder so that only the rows' own files land in m_dir. If saving
    // or reading fails, good stays empty.
    QByteArray good;
    {
        QTemporaryDir dir;
        const QString path = writeProfileFile(dir, "good.Lumaroch", patternProfile(true));
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            good = file.readAll();
    }
    QByteArray outOfRange = good;
    // The inserted "300\r\nX=" makes the key read Mic2.4=300 and hands the original value to a new
    // key X on the next line.
    outOfRange.replace(QByteArray("\r\nMic2.4="), QByteArray("\r\nMic2.4=300\r\nX="));
    QByteArray otherModel = good;
    // Only the letter case of the model name differs.
    otherModel.replace("Type=ORB-350TZ", "Type=orb-350tz");
    QByteArray badInput = good;
    badInput.replace("INPUTSELECT=2", "INPUTSELECT=4");

    // A reason without a leading colon is expected after the path and ": ".
    QTest::newRow("Mic2.4 out of range")
        << outOfRange << "The imported data errors. (the value of Mic2.4)";
    QTest::newRow("model in other letter case")
        << otherModel << "You import the files are not ORB-350TZ profile";
    // A number, but beyond what the setting holds: told with its line.
    QTest::newRow("no such input")
        << badInput << ":201: INPUTSELECT=4 is beyond the setting's maximum 3";
    QTest::newRow("not a profile at all")
        << QByteArray("hello\n") << "You import the files are not ORB-350TZ profile";
    // With empty content badFileSendsNothing writes no file, so the path does not exist.
    QTest::newRow("missing file") << QByteArray() << "it does not exist";
}

void TestCliE2e::badFileSendsNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    SimProcess a;
    SimProcess b;
    QVERIFY2(a.start(), qPrintable(a.errorString()));
    QVERIFY2(b.start(), qPrintable(b.errorString()));
    // The data tag goes into the file name, so each row has a file of its own.
    const QString path =
        m_dir.filePath(QStringLiteral("bad-%1.Lumaroch").arg(QTest::currentDataTag()));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const CliRun run =
        runCli({"upload", "--verify", "--port", a.device(), "--port", b.device(), path});
    // Exit 2: a file that cannot be loaded ends the run before any port is used, unlike the
    // per-port failures that exit 1.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QStringList());
    // A reason starting with ':' carries a line number and joins the path directly, as path:201:
    // ...; any other reason follows ": ".
    QCOMPARE(run.err.trimmed(), path + (reason.startsWith(':') ? "" : ": ") + reason);
    // Not even Identify went out.
    QCOMPARE(a.framesReceived(), 0);
    QCOMPARE(b.framesReceived(), 0);
    QVERIFY(a.stop());
    QVERIFY(b.stop());
}

void TestCliE2e::portsTellsWhatAnswers()
{
    SimProcess target;
    SimProcess other;
    SimProcess silent;
    QVERIFY2(target.start({"--trace"}), qPrintable(target.errorString()));
    // This simulator answers Identify with model byte 0x6F. silent answers nothing, and absent
    // names a path that is never created.
    QVERIFY2(other.start({"--model-byte", "0x6F"}), qPrintable(other.errorString()));
    QVERIFY2(silent.start({"--silent-after", "0"}), qPrintable(silent.errorString()));
    const QString absent = m_dir.filePath("no-such-device");
    // In the port table, entry i becomes COM(i+1), so the silent simulator is COM1 and the other
    // model is COM4.
    const QStringList table{silent.device(), target.device(), absent, other.device()};

    const CliRun run = runCli({"ports"}, table);
    QCOMPARE(run.exitCode, 0);
    // Lines follow the table's order, each with the COM name, the path and what was found there.
    QCOMPARE(run.out, (QStringList{
                          QStringLiteral("COM1 (%1): silent (no answer to Identify)").arg(table[0]),
                          QStringLiteral("COM2 (%1): target").arg(table[1]),
                          QStringLiteral("COM3 (%1): absent").arg(table[2]),
                          QStringLiteral("COM4 (%1): another model (byte 0x6F)").arg(table[3]),
                      }));
    // Identify only: the target keeps its modes.
    QCOMPARE(framesReceived(target), QStringList{kIdentify});

    const CliRun json = runCli({"ports", "--json"}, table);
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.out.size(), 4);
    QStringList found;
    // The JSON form uses short keywords for found, such as other-model where the text says
    // "another model".
    for (const QString &line : json.out)
        found.append(QJsonDocument::fromJson(line.toUtf8()).object().value("found").toString());
    QCOMPARE(found, (QStringList{"silent", "target", "absent", "other-model"}));
    QCOMPARE(QJsonDocument::fromJson(json.out[3].toUtf8()).object().value("modelByte").toInt(),
             0x6F);

    // An empty table gives exit 0, nothing on standard output and a notice on standard error.
    const CliRun none = runCli({"ports"}, {});
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.out, QStringList());
    QVERIFY2(none.err.startsWith("No serial port found."), qPrintable(none.err));
    QVERIFY(target.stop());
    QVERIFY(other.stop());
    QVERIFY(silent.stop());
}

void TestCliE2e::networkPortBesideASerialOne()
{
    SimProcess behindServer;
    SimProcess direct;
    QVERIFY2(behindServer.start({"--trace"}), qPrintable(behindServer.errorString()));
    QVERIFY2(direct.start({"--trace"}), qPrintable(direct.errorString()));
    Ser2netProcess server;
    QVERIFY2(server.start(behindServer.device()), qPrintable(server.errorString()));
    // A loopback port that was free a moment ago: nothing listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // Taken from a port that was listened on and then closed, so a connection there is refused.
    const QString refused = QStringLiteral("tcp://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    const ProfileData profile = patternProfile(/*muteOn=*/true);
    const QString path = writeProfileFile(m_dir, "network.Lumaroch", profile);
    const CliRun run = runCli({"upload", "--verify", "--port", server.entry(), "--port",
                               direct.device(), "--port", refused, path});
    // Exit 1 because the refused port failed, while both other ports were uploaded and verified.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.size(), 3);
    QVERIFY2(run.out[0].startsWith(server.entry() + ": uploaded and verified in "),
             qPrintable(run.out[0]));
    QVERIFY2(run.out[1].startsWith(direct.device() + ": uploaded and verified in "),
             qPrintable(run.out[1]));
    QCOMPARE(run.out[2], refused + ": failed: connection refused: no server listens on that port");
    // The device server carries the editor's frames unchanged.
    QCOMPARE(framesReceived(behindServer),
             QStringList{kIdentify} + uploadFrames(profile) + readFrames());

    // ports probes network entries too; they get COM numbers from the table just as serial paths
    // do.
    const CliRun ports = runCli({"ports"}, {server.entry(), refused});
    QCOMPARE(ports.exitCode, 0);
    QCOMPARE(
        ports.out,
        (QStringList{
            QStringLiteral("COM1 (%1): target").arg(server.entry()),
            QStringLiteral("COM2 (%1): refused (no server listens on that port)").arg(refused)}));
    server.stop();
    QVERIFY(behindServer.stop());
    QVERIFY(direct.stop());
}

void TestCliE2e::deviceServerTextIsNoModelByte_data()
{
    QTest::addColumn<QString>("server"); // "ser2net": a real one whose device is missing
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<QString>("found");   // how what ports says after the entry's name begins
    QTest::addColumn<QString>("failure"); // how what upload says after "failed: " begins

    // Builds the text that both ports and upload are expected to show for a greeting.
    const auto said = [](const QString &text) {
        return QStringLiteral("the device server answered with text: \"%1\"").arg(text);
    };
    // ser2net's own words depend on its version; they begin the same.
    const QString openFailure = said("Device open failure: ").chopped(1);
    // chopped(1) drops the closing quote of said("Device open failure: "), leaving a prefix that
    // matches whatever ser2net's message goes on to say.
    QTest::newRow("ser2net that cannot open its device")
        << "ser2net" << QByteArray() << true << openFailure << openFailure;
    // With closeAfter the server hangs up right after its text. The text is still reported,
    // without its "\r\n".
    QTest::newRow("port already in use, then closed")
        << "greeting" << QByteArray("Port already in use\r\n") << true
        << said("Port already in use") << said("Port already in use");
    // Only the first line is expected; the test also checks that "Bye" appears nowhere.
    QTest::newRow("two lines: the first is shown")
        << "greeting" << QByteArray("Device open failure: Device busy\r\nBye\r\n") << true
        << said("Device open failure: Device busy") << said("Device open failure: Device busy");
    // No line end and the connection stays open, so nothing marks where the text stops.
    QTest::newRow("a notice without a line end, the connection kept")
        << "greeting" << QByteArray("Port in use by 10.0.0.7") << false
        << said("Port in use by 10.0.0.7") << said("Port in use by 10.0.0.7");
    // A lone byte counts as a model byte, not as text. found then has no "text" in it, which the
    // test uses to pick the JSON keyword.
    QTest::newRow("a model byte is still a model byte")
        << "greeting" << QByteArray("\x6F") << false << QStringLiteral("another model (byte 0x6F)")
        << QStringLiteral("another model answered Identify (byte 0x6F)");
}

void TestCliE2e::deviceServerTextIsNoModelByte()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, greeting);
    QFETCH(bool, closeAfter);
    QFETCH(QString, found);
    QFETCH(QString, failure);

    // Both objects are built in every row, but only the one the row names is started; an unstarted
    // GreetingServer's destructor returns at once.
    Ser2netProcess ser2net;
    GreetingServer greeter(greeting, closeAfter);
    QString entry;
    if (server == "ser2net") {
        // ser2net is pointed at a tty path that does not exist, so it cannot open its device.
        QVERIFY2(ser2net.start(m_dir.filePath("no-such-tty")), qPrintable(ser2net.errorString()));
        entry = ser2net.entry();
    } else {
        QVERIFY(greeter.begin());
        entry = greeter.entry();
    }
    const QString path = writeProfileFile(m_dir, "text.Lumaroch", patternProfile(true));

    const CliRun ports = runCli({"ports"}, {entry});
    QCOMPARE(ports.exitCode, 0);
    QCOMPARE(ports.out.size(), 1);
    const QString portsPrefix = QStringLiteral("COM1 (%1): ").arg(entry);
    // startsWith, because found and failure are only prefixes.
    QVERIFY2(ports.out[0].startsWith(portsPrefix + found), qPrintable(ports.out[0]));
    // One line, even when the server said more.
    QVERIFY2(!ports.out[0].contains("Bye"), qPrintable(ports.out[0]));

    const CliRun json = runCli({"ports", "--json"}, {entry});
    QCOMPARE(json.out.size(), 1);
    const QJsonObject object = QJsonDocument::fromJson(json.out[0].toUtf8()).object();
    // Rows whose expected text contains "text" are the text cases; the model-byte row maps to
    // other-model.
    const bool isText = found.contains("text");
    QCOMPARE(object.value("found").toString(), isText ? "text" : "other-model");
    if (isText)
        QVERIFY2(found.contains(object.value("text").toString().left(10)), qPrintable(json.out[0]));

    const CliRun upload = runCli({"upload", "--port", entry, path});
    QCOMPARE(upload.exitCode, 1);
    QCOMPARE(upload.out.size(), 1);
    QVERIFY2(upload.out[0].startsWith(entry + ": failed: " + failure), qPrintable(upload.out[0]));
    // ports, ports --json and upload each connected exactly once: three runs, three connections.
    if (server != "ser2net")
        QCOMPARE(greeter.connections(), 3);
}

void TestCliE2e::closedOutputLetsEveryPortFinish()
{
    SimProcess a;
    SimProcess b;
    QVERIFY2(a.start({"--trace"}), qPrintable(a.errorString()));
    QVERIFY2(b.start({"--trace"}), qPrintable(b.errorString()));
    const ProfileData profile = patternProfile(/*muteOn=*/true);
    const QString path = writeProfileFile(m_dir, "closed-output.Lumaroch", profile);

    // Standard output is a pipe whose reader has gone, like `| head -1` once head is done: the
    // first report (the absent port's, at once) meets it while the uploads are under way.
    int ends[2] = {-1, -1};
    // ::pipe puts the read end in ends[0] and the write end in ends[1].
    QCOMPARE(::pipe(ends), 0);
    ::close(ends[0]);
    QProcess process;
    // In the child, after fork and before exec, the write end becomes standard output and its
    // spare descriptor is closed.
    process.setChildProcessModifier([write = ends[1]] {
        ::dup2(write, STDOUT_FILENO);
        ::close(write);
    });
    // Standard error goes to the null device, so only standard output meets the reader-less pipe.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral(TONVARA_CLI_PROGRAM),
                  {"upload", "--port", m_dir.filePath("no-such-device"), "--port", a.device(),
                   "--port", b.device(), path});
    ::close(ends[1]);
    // The parent's copy of the write end was closed right after start(), so the child holds the
    // only one and no process can read the pipe.
    QVERIFY(process.waitForStarted(5000));
    QVERIFY(process.waitForFinished(60000));
    // NormalExit means the program was not killed by a signal, such as SIGPIPE, when it wrote into
    // the reader-less pipe.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1); // the absent port failed
    // Both targets took the whole upload, UploadEnd included.
    QCOMPARE(framesReceived(a), QStringList{kIdentify} + uploadFrames(profile));
    QCOMPARE(framesReceived(b), QStringList{kIdentify} + uploadFrames(profile));
    QVERIFY(a.uploadEnded());
    QVERIFY(b.uploadEnded());
    QVERIFY(a.stop());
    QVERIFY(b.stop());
}

void TestCliE2e::samePortWrittenTwoWaysSendsNothing_data()
{
    QTest::addColumn<QString>("second"); // the first is tcp://127.0.0.1:PORT
    // Each row spells the server's loopback port another way; %1 is filled with the port number.
    QTest::newRow("scheme in capitals") << "TCP://127.0.0.1:%1";
    QTest::newRow("port number with a leading zero") << "tcp://127.0.0.1:0%1";
    // Even by name, localhost is expected to count as the same device as 127.0.0.1.
    QTest::newRow("host by name") << "tcp://localhost:%1";
}

void TestCliE2e::samePortWrittenTwoWaysSendsNothing()
{
    QFETCH(QString, second);
    // An empty greeting and a kept connection: the server answers nothing and is there only so the
    // port is live.
    GreetingServer server(QByteArray(), false);
    QVERIFY(server.begin());
    const QString first = server.entry();
    // Everything after the entry's last ':', which is the port number alone.
    const QString port = first.mid(first.lastIndexOf(':') + 1);
    second = second.arg(port);
    const QString path = writeProfileFile(m_dir, "twice.Lumaroch", patternProfile(true));

    const CliRun run = runCli({"upload", "--port", first, "--port", second, path});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QStringList());
    // The message names both spellings and then, in parentheses, the first one.
    QCOMPARE(run.err.trimmed(), QStringLiteral("tonvara-cli upload: %1 and %2 are the same device "
                                               "(%1)\nTry 'tonvara-cli upload --help'.")
                                    .arg(first, second));
    // Refused before any port was opened.
    QCOMPARE(server.connections(), 0);
}

void TestCliE2e::readRefusesAFileItCannotWriteBeforeReading_data()
{
    QTest::addColumn<QString>("output"); // relative paths are in the test's folder
    QTest::addColumn<QString>("reason");
    // Creating a new file in /proc fails, and the expected reason carries the system's error text
    // in parentheses.
    QTest::newRow("a file in /proc")
        << "/proc/x.Lumaroch"
        << "the file cannot be created or replaced there (No such file or directory)";
    // %1 is replaced by the test's folder.
    QTest::newRow("a folder that does not exist") << "none/x.Lumaroch"
                                                  << "the folder %1/none does not exist";
    // The test itself creates a folder under this name. An empty reason means only the common
    // prefix is checked.
    QTest::newRow("a folder in place of the file") << "folder.Lumaroch"
                                                   << "";
}

void TestCliE2e::readRefusesAFileItCannotWriteBeforeReading()
{
    QFETCH(QString, output);
    QFETCH(QString, reason);
    // A folder of its own, so the listing compared afterwards holds only what this test made.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder.Lumaroch"));
    // Absolute outputs are used as they are; relative ones go under the folder.
    const QString path = output.startsWith('/') ? output : dir.filePath(output);
    // Snapshot taken before the run, to show afterwards that nothing was created or left behind.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    SimProcess sim;
    QVERIFY2(sim.start({"--trace"}), qPrintable(sim.errorString()));

    const CliRun run = runCli({"read", "--port", sim.device(), "--output", path});
    // Exit 2 with an empty trace: the output is refused before the port is opened.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QStringList());
    QVERIFY2(run.err.startsWith(path + ": cannot be saved: "), qPrintable(run.err));
    if (!reason.isEmpty())
        QCOMPARE(run.err.trimmed(), path + ": cannot be saved: " + reason.arg(dir.path()));
    // Standard error holds one line, the message alone.
    QCOMPARE(run.err.count('\n'), 1);
    // The port was never touched, and nothing was left behind.
    QCOMPARE(framesReceived(sim), QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // The path either does not exist or is still the folder it was.
    QVERIFY(!QFileInfo::exists(path) || QFileInfo(path).isDir());
    QVERIFY(sim.stop());
}

void TestCliE2e::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // a and b are never created.
    const QString a = m_dir.filePath("a.Lumaroch");
    const QString b = m_dir.filePath("b.Lumaroch");
    QTest::newRow("no command") << QStringList{}
                                << "tonvara-cli: no command given\n"
                                   "Try 'tonvara-cli --help'.";
    QTest::newRow("unknown command")
        << QStringList{"write"}
        << "tonvara-cli: unknown command 'write'\nTry 'tonvara-cli --help'.";
    QTest::newRow("option of another command")
        << QStringList{"read", "--verify", "--port", "COM1", "-o", a}
        << "tonvara-cli read: unknown option '--verify'\nTry 'tonvara-cli read --help'.";
    QTest::newRow("upload without a port") << QStringList{"upload", a}
                                           << "tonvara-cli upload: no --port given\n"
                                              "Try 'tonvara-cli upload --help'.";
    QTest::newRow("upload without a file")
        << QStringList{"upload", "--port", "COM1"}
        << "tonvara-cli upload: no profile file given\nTry 'tonvara-cli upload --help'.";
    QTest::newRow("upload of two files")
        << QStringList{"upload", "--port", "COM1", a, b}
        << "tonvara-cli upload: one profile file expected, 2 given\n"
           "Try 'tonvara-cli upload --help'.";
    QTest::newRow("--port without its value")
        << QStringList{"upload", a, "--port"}
        << "tonvara-cli upload: option '--port' needs a value\nTry 'tonvara-cli upload --help'.";
    QTest::newRow("the same port twice")
        << QStringList{"upload", "--port", "COM1", "--port", "COM1", a}
        << "tonvara-cli upload: port 'COM1' given twice\nTry 'tonvara-cli upload --help'.";
    // runCli's table maps COM1 to /dev/null, so COM1 and the path /dev/null name one device.
    QTest::newRow("the same device by number and path")
        << QStringList{"upload", "--port", "COM1", "--port", "/dev/null", a}
        << "tonvara-cli upload: COM1 and /dev/null are the same device (/dev/null)\n"
           "Try 'tonvara-cli upload --help'.";
    // COM numbers run from 1 to 12, whatever the table holds.
    QTest::newRow("COM13")
        << QStringList{"upload", "--port", "COM13", a}
        << "tonvara-cli upload: 'COM13' is not a port: COM1 to COM12 are numbered\n"
           "Try 'tonvara-cli upload --help'.";
    QTest::newRow("network port without its number")
        << QStringList{"upload", "--port", "tcp://room7", a}
        << "tonvara-cli upload: 'tcp://room7' is not a network port: write tcp://HOST:PORT\n"
           "Try 'tonvara-cli upload --help'.";
    QTest::newRow("read from two ports")
        << QStringList{"read", "--port", "COM1", "--port", "COM2", "-o", a}
        << "tonvara-cli read: read takes one --port, 2 given\nTry 'tonvara-cli read --help'.";
    QTest::newRow("read without output")
        << QStringList{"read", "--port", "COM1"}
        << "tonvara-cli read: no --output file given\nTry 'tonvara-cli read --help'.";
    // Failures about a file itself carry no "Try" line, unlike the argument errors.
    QTest::newRow("read into a missing folder")
        << QStringList{"read", "--port", "COM1", "-o", m_dir.filePath("none/x.Lumaroch")}
        << m_dir.filePath("none/x.Lumaroch") + ": cannot be saved: the folder " +
               m_dir.filePath("none") + " does not exist";
    QTest::newRow("diff of one file") << QStringList{"diff", a}
                                      << "tonvara-cli diff: two profile files expected, 1 given\n"
                                         "Try 'tonvara-cli diff --help'.";
    QTest::newRow("ports with an argument")
        << QStringList{"ports", "COM1"}
        << "tonvara-cli ports: unexpected argument 'COM1'\nTry 'tonvara-cli ports --help'.";
    QTest::newRow("venue without its command")
        << QStringList{"venue"}
        << "tonvara-cli venue: no venue command given: check, backup, apply, accept or restore\n"
           "Try 'tonvara-cli venue --help'.";
    QTest::newRow("venue with an unknown command")
        << QStringList{"venue", "upload", a}
        << "tonvara-cli venue: unknown venue command 'upload': check, backup, apply, accept or "
           "restore\n"
           "Try 'tonvara-cli venue --help'.";
    QTest::newRow("accept without a room")
        << QStringList{"venue", "accept", a}
        << "tonvara-cli venue accept: no --room given: accept takes the room to accept\n"
           "Try 'tonvara-cli venue accept --help'.";
    QTest::newRow("restore without a run")
        << QStringList{"venue", "restore", a, "--room", "Bar"}
        << "tonvara-cli venue restore: no --from given: restore takes the backup run to restore "
           "from\nTry 'tonvara-cli venue restore --help'.";
    QTest::newRow("restore of two rooms")
        << QStringList{"venue", "restore", a, "--room", "Bar", "--room", "Side", "--from", "r"}
        << "tonvara-cli venue restore: restore takes one --room, 2 given\n"
           "Try 'tonvara-cli venue restore --help'.";
    QTest::newRow("force for apply") << QStringList{"venue", "apply", a, "--force"}
                                     << "tonvara-cli venue apply: unknown option '--force'\n"
                                        "Try 'tonvara-cli venue apply --help'.";
    QTest::newRow("metrics for backup") << QStringList{"venue", "backup", a, "--metrics", a}
                                        << "tonvara-cli venue backup: unknown option '--metrics'\n"
                                           "Try 'tonvara-cli venue backup --help'.";
    QTest::newRow("venue file missing")
        << QStringList{"venue", "check", m_dir.filePath("none.venue")}
        << m_dir.filePath("none.venue") + ": cannot be read: it does not exist";
}

void TestCliE2e::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // The one-entry port table makes COM1 stand for /dev/null in every row.
    const CliRun run = runCli(arguments, {"/dev/null"});
    // Every usage error exits 2 with nothing on standard output.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QStringList());
    QCOMPARE(run.err.trimmed(), message);
}

void TestCliE2e::helpOfEveryCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("program") << QStringList{"--help"} << "Usage: tonvara-cli COMMAND [OPTIONS]";
    QTest::newRow("ports") << QStringList{"ports", "-h"} << "Usage: tonvara-cli ports [--json]";
    QTest::newRow("read") << QStringList{"read", "--help"}
                          << "Usage: tonvara-cli read --port PORT --output FILE.Lumaroch [--json]";
    // --help wins over the bad port value, so help is printed instead of an error.
    QTest::newRow("upload, even with a bad port")
        << QStringList{"upload", "--port", "nonsense", "--help"}
        << "Usage: tonvara-cli upload [--verify] [--json] --port PORT [--port PORT ...]";
    QTest::newRow("diff") << QStringList{"diff", "--help"}
                          << "Usage: tonvara-cli diff FILE_A FILE_B";
    QTest::newRow("venue") << QStringList{"venue", "--help"}
                           << "Usage: tonvara-cli venue check|backup|apply|accept|restore VENUE "
                              "[OPTIONS]";
    QTest::newRow("venue restore")
        << QStringList{"venue", "restore", "--help"}
        << "Usage: tonvara-cli venue restore VENUE --room NAME --from RUN [--json]";
    // A venue file argument before --help does not stop the help.
    QTest::newRow("venue apply")
        << QStringList{"venue", "apply", "x.venue", "--help"}
        << "Usage: tonvara-cli venue apply VENUE [--room NAME]... [--dry-run] [--json]";
}

void TestCliE2e::helpOfEveryCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    // No port table, since help touches no port.
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.out.isEmpty());
    // Only the first line of the help is compared; standard error must stay empty.
    QCOMPARE(run.out.first(), firstLine);
    QCOMPARE(run.err, QString());
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, so the tests need no display. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCliE2e)
#include "tst_clie2e.moc"
