// The venue's pure parts: every fault of a hand-written venue file found before any port is
// touched, with its line and reason; a good file read into rooms with absolute paths; the
// metrics file in the Prometheus text format; one folder per run.
#include "ProfileFile.h"
#include "PromText.h"
#include "VenueCommands.h"
#include "VenueFile.h"
#include "VenueMetrics.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tonvara;
using namespace tonvara::cli;

namespace {

// COM1 stands for this device in every case here.
const QStringList kTable{QStringLiteral("/dev/ttyUSB0")};

// Writes the bytes as given, with no line-end translation, so the CRLF fixtures stay CRLF;
// WriteOnly truncates an earlier file of the same name. A failed QVERIFY here only returns from
// this helper: the test is marked failed but the caller goes on.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

} // namespace

// QTest runs the private slots in the order they are declared, with initTestCase first, so every
// later test can use the baselines it puts in m_dir.
class TestVenueUnits : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void refusesABadFile_data();
    void refusesABadFile();
    void readsAGoodFile();
    void valuesMayHoldCommentSignsWithoutABlank();
    void baselineBeyondItsMaximumIsToldWhereItStands();
    void runManifestReadsBackWhatItWrote();
    void restoreFindsItsRun();
    void sharedBaselinesAreFoundUnderAnySpelling();
    void restoreCommandsSurviveTheShell_data();
    void restoreCommandsSurviveTheShell();
    void metricsKeepTheTextFormat();
    void eachRunGetsAFolderOfItsOwn();
    void roomNamesMakeFileNamesThatCanBeCreated_data();
    void roomNamesMakeFileNamesThatCanBeCreated();

  private:
    QString writeVenue(const QByteArray &text);
    // Shared by every test and removed with the test object. Relative Baseline and Backups values
    // in the venue texts resolve against this folder, because the venue file is written here.
    QTemporaryDir m_dir;
};

// Builds the baselines that the venue texts name: a good one saved from a default ProfileData, one
// of another model, one with an out-of-range value, and one cut short.
void TestVenueUnits::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The rooms folder also serves as the Baseline in the "baseline a folder" row.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("rooms")));
    QVERIFY(
        saveProfileFile(m_dir.filePath(QStringLiteral("rooms/good.Lumaroch")), ProfileData()).ok);
    writeText(m_dir.filePath(QStringLiteral("other.Lumaroch")), "[Main]\r\nType=ORB-999\r\n");
    writeText(m_dir.filePath(QStringLiteral("bad.Lumaroch")),
              "[Main]\r\nType=ORB-350TZ\r\nMusic0.0=300\r\n");
    // Cut short: Import takes the missing keys as 0 and so does the venue, with a warning.
    writeText(m_dir.filePath(QStringLiteral("cut.Lumaroch")),
              "[Main]\r\nType=ORB-350TZ\r\nMusic0.0=4\r\n");
}

// Every call overwrites the same harbour.venue. That is why a venue with no Name gets "harbour",
// its base name.
QString TestVenueUnits::writeVenue(const QByteArray &text)
{
    const QString path = m_dir.filePath(QStringLiteral("harbour.venue"));
    writeText(path, text);
    return path;
}

// Each row gives the venue text, the line the fault is reported at (0 for a fault of the whole
// file) and the exact reason.
void TestVenueUnits::refusesABadFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const QByteArray bar = "[Room Bar]\nPort=tcp://10.0.0.12:4001\nBaseline=rooms/good.Lumaroch\n";
    QTest::newRow("room without Port")
        << QByteArray("[Venue]\nName=Harbour\n\n[Room Bar]\nBaseline=rooms/good.Lumaroch\n") << 4
        << "room \"Bar\" has no Port";
    QTest::newRow("room without Baseline")
        << QByteArray("[Room Bar]\nPort=/dev/ttyUSB3\n") << 1 << "room \"Bar\" has no Baseline";
    QTest::newRow("two rooms with one name, another case")
        << bar + "[room BAR]\nPort=/dev/ttyUSB3\nBaseline=rooms/good.Lumaroch\n"
        << 4 << "a second room named \"BAR\" (the first is at line 1)";
    QTest::newRow("two rooms with one port, COM1 and its device")
        << QByteArray("[Room Bar]\nPort=COM1\nBaseline=rooms/good.Lumaroch\n"
                      "[Room Side]\nPort=/dev/ttyUSB0\nBaseline=rooms/good.Lumaroch\n")
        << 5
        << "rooms \"Bar\" and \"Side\" are on one port: " +
               sameDeviceTwice({resolvePort(QStringLiteral("COM1"), kTable),
                                resolvePort(QStringLiteral("/dev/ttyUSB0"), kTable)});
    // Side puts Baseline before Port: header 4, Baseline 5, Port 6. The fault goes to the Port
    // line, 6, not to the header.
    QTest::newRow("two rooms with one device server")
        << bar + "[Room Side]\nBaseline=rooms/good.Lumaroch\nPort=tcp://10.0.0.12:4001\n"
        << 6
        << "rooms \"Bar\" and \"Side\" are on one port: " +
               sameDeviceTwice({resolvePort(QStringLiteral("tcp://10.0.0.12:4001"), kTable),
                                resolvePort(QStringLiteral("tcp://10.0.0.12:4001"), kTable)});
    // kTable has one entry, so com5 is not looked up. The two spellings still clash without regard
    // to case. Lines: Bar 1 to 3, Side 4 to 6, Back's header 7, its Port 8.
    QTest::newRow("two rooms on one COM port beyond the table")
        << bar + "[Room Side]\nPort=com5\nBaseline=rooms/good.Lumaroch\n"
                 "[Room Back]\nPort=COM5\nBaseline=rooms/good.Lumaroch\n"
        << 8 << "rooms \"Side\" and \"Back\" are on one port: com5 and COM5 are the same port";
    // The path is quoted as written in the file, not as resolved.
    QTest::newRow("baseline missing")
        << QByteArray("[Room Bar]\nPort=/dev/ttyUSB3\nBaseline=rooms/none.Lumaroch\n") << 3
        << "the baseline rooms/none.Lumaroch does not exist";
    // The profile importer's own message follows the baseline's path word for word.
    QTest::newRow("baseline of another model")
        << QByteArray("[Room Bar]\nPort=/dev/ttyUSB3\nBaseline=other.Lumaroch\n") << 3
        << "the baseline other.Lumaroch: You import the files are not ORB-350TZ profile";
    QTest::newRow("baseline with a bad value")
        << QByteArray("[Room Bar]\nPort=/dev/ttyUSB3\nBaseline=bad.Lumaroch\n") << 3
        << "the baseline bad.Lumaroch: The imported data errors. (the value of Music0.0)";
    QTest::newRow("baseline a folder")
        << QByteArray("[Room Bar]\nPort=/dev/ttyUSB3\nBaseline=rooms\n") << 3
        << "the baseline rooms: The imported data errors. (it is a folder)";
    // Keys other than Port and Baseline are refused, even when they look plausible.
    QTest::newRow("unknown key in a room")
        << QByteArray("[Room Bar]\nPort=/dev/ttyUSB3\nBaud=9600\n") << 3
        << "unknown key Baud in room \"Bar\": a room takes Port and Baseline";
    QTest::newRow("unknown key in [Venue]")
        << "[Venue]\nName=Harbour\nBackup=old\n" + bar << 3
        << "unknown key Backup in [Venue]: it takes Name and Backups";
    QTest::newRow("unknown section")
        << bar + "; rooms to come\n[Rooms]\n"
        << 5 << "unknown section [Rooms]: a venue file has [Venue] and [Room NAME] sections";
    // The lower-case [venue] still counts as a second [Venue].
    QTest::newRow("a second [Venue]") << "[Venue]\n" + bar + "[venue]\n"
                                      << 5 << "a second [Venue] section (the first is at line 1)";
    // A name of blanks only counts as no name.
    QTest::newRow("room without a name")
        << QByteArray("[Room  ]\nPort=/dev/ttyUSB3\n") << 1 << "a room needs a name: [Room NAME]";
    QTest::newRow("key before any section")
        << "Name=Harbour\n" + bar << 1
        << "a key before any section: put it under [Venue] or a [Room NAME]";
    // Key names are compared without regard to case, so port repeats Port.
    QTest::newRow("Port given twice")
        << QByteArray("[Room Bar]\nPort=/dev/ttyUSB3\nport=/dev/ttyUSB4\n") << 3
        << "Port given twice (the first is at line 2)";
    QTest::newRow("Port without a value")
        << QByteArray("[Room Bar]\nPort=\nBaseline=rooms/good.Lumaroch\n") << 2
        << "Port needs a value";
    // The reason is resolvePort's own error text, so this row follows whatever that function says.
    QTest::newRow("not a port") << QByteArray(
                                       "[Room Bar]\nPort=ttyUSB3\nBaseline=rooms/good.Lumaroch\n")
                                << 2 << resolvePort(QStringLiteral("ttyUSB3"), kTable).error;
    // Comments are whole lines: text after a value would otherwise become part of it (a port
    // named "/dev/ttyUSB3  # room 3", a folder named "backups  ; the default").
    const QString comment = QStringLiteral("a comment must stand on a line of its own");
    QTest::newRow("a comment after a section")
        << QByteArray("[Room Bar] ; the bar\nPort=/dev/ttyUSB3\n") << 1 << comment;
    QTest::newRow("a comment after Backups")
        << "[Venue]\nName=Harbour\nBackups=backups            ; optional, the default\n" + bar << 3
        << comment;
    QTest::newRow("a comment after a port, behind a tab")
        << QByteArray("[Room Bar]\nPort=/dev/ttyUSB3\t# room 3\nBaseline=rooms/good.Lumaroch\n")
        << 2 << comment;
    // The comment check wins over the missing-file check: the reason is about the comment, not the
    // absent file.
    QTest::newRow("a comment after a baseline that does not exist")
        << QByteArray("[Room Bar]\nPort=/dev/ttyUSB3\nBaseline=rooms/none.Lumaroch ;old\n") << 3
        << comment;
    // A value that begins with a comment sign is refused as well, not read as empty.
    QTest::newRow("a value that is a comment")
        << "[Venue]\nName= # to come\n" + bar << 2 << comment;
    // The line has neither brackets nor an equals sign.
    QTest::newRow("a line that is nothing")
        << bar + "Port /dev/ttyUSB3\n"
        << 4 << "not a [section], a KEY=value line or a comment";
    QTest::newRow("names that make one backup file")
        << QByteArray("[Room A/B]\nPort=/dev/ttyUSB3\nBaseline=rooms/good.Lumaroch\n"
                      "[Room a_b]\nPort=/dev/ttyUSB4\nBaseline=rooms/good.Lumaroch\n")
        << 4 << "rooms \"A/B\" and \"a_b\" would share the backup file name \"a_b\": rename one";
    QTest::newRow("no rooms") << QByteArray("[Venue]\nName=Harbour\n") << 0
                              << "no rooms: a venue needs at least one [Room NAME] section with "
                                 "Port and Baseline";
    // The length is given because the literal holds a NUL that would otherwise end it: 8 + 5 + 4
    // bytes make 17.
    QTest::newRow("binary bytes") << QByteArray("[Venue]\nName=\x01\0\x02\n", 17) << 0
                                  << "cannot be read: it holds bytes that are not text";
}

// The reason must not be empty, so a row cannot pass just because both sides are empty, for
// example when resolvePort gave no error. text() is checked against both forms, path:line: reason
// and path: reason.
void TestVenueUnits::refusesABadFile()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, reason);
    QVERIFY(!reason.isEmpty());
    const QString path = writeVenue(text);
    const auto result = readVenueFile(path, kTable);
    QVERIFY2(std::holds_alternative<VenueError>(result), "the file was taken");
    const VenueError &error = std::get<VenueError>(result);
    QCOMPARE(error.reason, reason);
    QCOMPARE(error.line, line);
    QCOMPARE(error.text(), line > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(reason)
                                    : QStringLiteral("%1: %2").arg(path, reason));
}

// One file exercises the lenient parts: section and key names in any case, blanks around keys and
// values, # and ; comment lines, a CRLF ending, and an absolute Baseline.
void TestVenueUnits::readsAGoodFile()
{
    const QString path = writeVenue("# Harbour's rooms\n"
                                    "[venue]\n"
                                    "  backups = ../saved  \n"
                                    "\n"
                                    "[Room Bar]\n"
                                    "; behind the ser2net box\n"
                                    "PORT = tcp://10.0.0.12:4001\n"
                                    "baseline=rooms/good.Lumaroch\r\n"
                                    "[Room Side Room]\n"
                                    "Port=COM1\n"
                                    "Baseline=" +
                                    m_dir.filePath(QStringLiteral("cut.Lumaroch")).toUtf8() + "\n");
    const auto result = readVenueFile(path, kTable);
    if (const auto *error = std::get_if<VenueError>(&result))
        QFAIL(qPrintable(error->text()));
    const Venue &venue = std::get<Venue>(result);
    QCOMPARE(venue.name, QStringLiteral("harbour")); // no Name: the file's base name
    QCOMPARE(venue.filePath, path);
    // ../saved is taken from the venue file's folder and cleaned, not from the working directory.
    QCOMPARE(venue.backupsPath, QDir::cleanPath(m_dir.path() + QStringLiteral("/../saved")));
    QCOMPARE(venue.rooms.size(), 2);
    const VenueRoom &bar = venue.rooms.at(0);
    QCOMPARE(bar.name, QStringLiteral("Bar"));
    QCOMPARE(bar.port, QStringLiteral("tcp://10.0.0.12:4001"));
    QCOMPARE(bar.baselinePath, m_dir.filePath(QStringLiteral("rooms/good.Lumaroch")));
    // The line is the room's header: a comment 1, [venue] 2, backups 3, a blank 4, [Room Bar] 5.
    QCOMPARE(bar.line, 5);
    QCOMPARE(bar.baselineWarning, QString());
    const VenueRoom &side = venue.rooms.at(1);
    QCOMPARE(side.name, QStringLiteral("Side Room"));
    // COM1 is kept as written in port, while portName holds the device it resolves to through
    // kTable.
    QCOMPARE(side.portName.device, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(side.baselinePath, m_dir.filePath(QStringLiteral("cut.Lumaroch")));
    // cut.Lumaroch holds only Music0.0, so the first key missing is the next one, Music0.1. The
    // room is still taken, with a warning.
    QVERIFY2(side.baselineWarning.startsWith(QStringLiteral("210 of the 211 setting keys missing, "
                                                            "the first Music0.1")),
             qPrintable(side.baselineWarning));
}

// A # or ; with no blank before it stays part of the value. A blank before # inside a section name
// is fine too, since only text after the closing bracket is refused.
void TestVenueUnits::valuesMayHoldCommentSignsWithoutABlank()
{
    const QString path =
        writeVenue("[Venue]\nName=Bar#2;old\nBackups=saved;2\n"
                   "[Room Bar #1]\nPort=/dev/ttyUSB3\nBaseline=rooms/good.Lumaroch\n");
    const auto result = readVenueFile(path, kTable);
    if (const auto *error = std::get_if<VenueError>(&result))
        QFAIL(qPrintable(error->text()));
    const Venue &venue = std::get<Venue>(result);
    QCOMPARE(venue.name, QStringLiteral("Bar#2;old"));
    QCOMPARE(venue.backupsPath, m_dir.filePath(QStringLiteral("saved;2")));
    QCOMPARE(venue.rooms.first().name, QStringLiteral("Bar #1"));
}

// The error points into the baseline itself: [Main] 1, Type 2, Mic1.1 3, Music0.0 4. It then names
// the room and the venue's Baseline line: [Venue] 1, Name 2, [Room Bar] 3, Port 4, Baseline 5.
void TestVenueUnits::baselineBeyondItsMaximumIsToldWhereItStands()
{
    const QString baseline = m_dir.filePath(QStringLiteral("beyond.Lumaroch"));
    writeText(baseline, "[Main]\r\nType=ORB-350TZ\r\nMic1.1=4\r\nMusic0.0=21\r\n");
    const QString path = writeVenue("[Venue]\nName=Harbour\n"
                                    "[Room Bar]\nPort=/dev/ttyUSB3\nBaseline=beyond.Lumaroch\n");
    const auto result = readVenueFile(path, kTable);
    QVERIFY2(std::holds_alternative<VenueError>(result), "the file was taken");
    QCOMPARE(std::get<VenueError>(result).text(),
             baseline +
                 ":4: Music0.0=21 is beyond the setting's maximum 20 (the baseline of "
                 "room \"Bar\", " +
                 path + ":5)");
}

// Quotes in the venue name and a line feed in a room name check the JSON escaping both ways. The
// time is written in UTC with a Z.
void TestVenueUnits::runManifestReadsBackWhatItWrote()
{
    RunManifest written;
    written.venue = QStringLiteral("Harbour \"Old\"");
    written.venueFile = QStringLiteral("/etc/tonvara/venue.ini");
    written.command = QStringLiteral("restore");
    written.time = QDateTime(QDate(2026, 12, 11), QTime(14, 30, 5), Qt::UTC);
    written.version = QStringLiteral("1.2.3");
    written.from = QStringLiteral("20261211T143000Z");
    written.rooms = {{QStringLiteral("Bar"), QStringLiteral("tcp://10.0.0.12:4001"),
                      QStringLiteral("restored"), QStringLiteral("Bar.Lumaroch")},
                     {QStringLiteral("Side\nRoom"), QStringLiteral("COM2"),
                      QStringLiteral("failed"), QString()}};
    const QByteArray json = runManifestJson(written);
    QVERIFY(json.contains("\"time\": \"2026-12-11T14:30:05Z\""));
    QString why;
    const std::optional<RunManifest> read = parseRunManifest(json, why);
    QVERIFY2(read, qPrintable(why));
    QCOMPARE(read->venue, written.venue);
    QCOMPARE(read->venueFile, written.venueFile);
    QCOMPARE(read->command, written.command);
    QCOMPARE(read->time, written.time);
    QCOMPARE(read->version, written.version);
    QCOMPARE(read->from, written.from);
    QCOMPARE(read->rooms.size(), 2);
    QCOMPARE(read->rooms[1].name, written.rooms[1].name);
    QCOMPARE(read->rooms[0].port, written.rooms[0].port);
    QCOMPARE(read->rooms[0].result, written.rooms[0].result);
    QCOMPARE(read->rooms[0].file, written.rooms[0].file);

    // Three refusals: JSON cut short, an array in place of an object, and an object missing its
    // other fields.
    for (const QByteArray &bad : {QByteArray("{\"venue\": "), QByteArray("[1, 2]"),
                                  QByteArray("{\"venue\": \"Harbour\"}")}) {
        // Cleared each time, so a non-empty why proves that this call set it.
        why.clear();
        QVERIFY2(!parseRunManifest(bad, why), bad.constData());
        QVERIFY(!why.isEmpty());
    }
}

// A run can be named by its folder name under backups, or by an absolute path that is used as it
// is.
void TestVenueUnits::restoreFindsItsRun()
{
    const QString backups = m_dir.filePath(QStringLiteral("find/backups"));
    QVERIFY(QDir().mkpath(backups + QStringLiteral("/20261211T143000Z")));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("find/elsewhere/run"))));
    QString why;
    // A run's name, as the reports print it.
    QCOMPARE(findRunFolder(backups, QStringLiteral("20261211T143000Z"), why),
             std::optional<QString>(backups + QStringLiteral("/20261211T143000Z")));
    // A path of its own, absolute.
    const QString elsewhere = m_dir.filePath(QStringLiteral("find/elsewhere/run"));
    QCOMPARE(findRunFolder(backups, elsewhere, why), std::optional<QString>(elsewhere));
    // Neither: both places are named.
    QVERIFY(!findRunFolder(backups, QStringLiteral("20261211T150000Z"), why));
    // The text names the candidate under backups in full.
    QVERIFY2(why.contains(backups + QStringLiteral("/20261211T150000Z")), qPrintable(why));
    // A file is not a run.
    writeText(m_dir.filePath(QStringLiteral("find/file")), "x");
    QVERIFY(!findRunFolder(backups, m_dir.filePath(QStringLiteral("find/file")), why));
    QVERIFY2(why.endsWith(QStringLiteral("is not a backup run's folder")), qPrintable(why));
}

// Three spellings of one file: plain relative, with ./ and .., and a symbolic link. All are found
// to share it. The list leaves out the asked room and keeps venue order.
void TestVenueUnits::sharedBaselinesAreFoundUnderAnySpelling()
{
    const QString link = m_dir.filePath(QStringLiteral("linked.Lumaroch"));
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("rooms/good.Lumaroch")), link));
    const QString path = writeVenue("[Room Bar]\nPort=/dev/ttyUSB3\nBaseline=rooms/good.Lumaroch\n"
                                    "[Room Side]\nPort=/dev/ttyUSB4\nBaseline=./rooms/../rooms/"
                                    "good.Lumaroch\n"
                                    "[Room Back]\nPort=/dev/ttyUSB5\nBaseline=linked.Lumaroch\n"
                                    "[Room Cellar]\nPort=/dev/ttyUSB6\nBaseline=cut.Lumaroch\n");
    const auto result = readVenueFile(path, kTable);
    if (const auto *error = std::get_if<VenueError>(&result))
        QFAIL(qPrintable(error->text()));
    const Venue &venue = std::get<Venue>(result);
    QCOMPARE(roomsSharingBaseline(venue, venue.rooms[0]), (QStringList{"Side", "Back"}));
    QCOMPARE(roomsSharingBaseline(venue, venue.rooms[2]), (QStringList{"Bar", "Side"}));
    QCOMPARE(roomsSharingBaseline(venue, venue.rooms[3]), QStringList());
}

// The second row holds blanks, a quote, $, backticks, a glob star and an empty word. Each of these
// changes what sh would run if it were not quoted.
void TestVenueUnits::restoreCommandsSurviveTheShell_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList{"tonvara-cli", "venue", "restore", "/etc/v.ini",
                                          "--room",      "Bar",   "--from",  "20261211T143000Z"};
    QTest::newRow("blanks, quotes and dollars") << QStringList{
        "tonvara-cli", "/srv/my venue/v.ini", "Side Room", "Bob's $HOME `x` \"q\"", "*", ""};
}

// shellCommand's output is spliced into a for loop, and sh splits it into words again. Each word
// is printed in brackets, so an empty argument still gives a line "[]", and $HOME or * would show
// up expanded. printf with %s prints each word as it is. This needs /bin/sh.
void TestVenueUnits::restoreCommandsSurviveTheShell()
{
    QFETCH(QStringList, arguments);
    // The shell splits the line back into the same words, expanding nothing.
    QProcess shell;
    shell.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("for a in %1; do printf '%s\\n' \"[$a]\"; done")
                                   .arg(shellCommand(arguments))});
    // Ten seconds, so a hung shell fails the test instead of blocking it.
    QVERIFY(shell.waitForFinished(10000));
    QStringList words;
    for (const QString &argument : arguments)
        words.append(QLatin1Char('[') + argument + QLatin1Char(']'));
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
             words);
}

// The metrics text is parsed back with parsePromText. The check is on the labels and values read
// out again, not on the raw bytes, so escaping faults show up as changed names.
void TestVenueUnits::metricsKeepTheTextFormat()
{
    // Names a careless writer would break the format with: quotes, a backslash before an n,
    // a line feed.
    const QString venue = QStringLiteral("Harbour \"Old\" Town");
    const QList<RoomMetrics> rooms{{QStringLiteral("Bar"), true, 0},
                                   {QStringLiteral("C:\\new\\"), true, 3},
                                   {QStringLiteral("Side\nRoom"), false, 0}};
    // The timestamp sample must equal these seconds exactly.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1796999400, Qt::UTC);
    const QByteArray text = venueCheckMetrics(venue, rooms, at, 1.25);
    const PromParse parsed = parsePromText(QString::fromUtf8(text));
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error + "\n" + text));

    QStringList seen;
    // Every sample carries the venue label. Samples without a room label give an empty room, which
    // leaves two spaces in the line.
    for (const PromSample &s : parsed.samples) {
        QCOMPARE(s.labels.value("venue"), venue);
        // 'g' with 15 significant digits prints 1796999400 whole rather than in exponent form.
        seen.append(QStringLiteral("%1 %2 %3")
                        .arg(s.metric, s.labels.value("room"))
                        .arg(s.value, 0, 'g', 15));
    }
    QCOMPARE(seen, (QStringList{"tonvara_room_up Bar 1", "tonvara_room_up C:\\new\\ 1",
                                "tonvara_room_up Side\nRoom 0", "tonvara_room_drift_settings Bar 0",
                                // absent for the room that could not be read
                                "tonvara_room_drift_settings C:\\new\\ 3",
                                "tonvara_venue_check_timestamp_seconds  1796999400",
                                "tonvara_venue_check_duration_seconds  1.25"}));
    // Each of the four metrics has its own HELP line and a TYPE line declaring it a gauge.
    for (const char *metric :
         {"tonvara_room_up", "tonvara_room_drift_settings", "tonvara_venue_check_timestamp_seconds",
          "tonvara_venue_check_duration_seconds"}) {
        QVERIFY2(text.contains(QByteArray("# HELP ") + metric + ' '), metric);
        QVERIFY2(text.contains(QByteArray("# TYPE ") + metric + " gauge\n"), metric);
    }
}

// The same instant three times gives the plain UTC name, then -2 and -3. runs/backups did not
// exist before, so makeRunFolder also creates missing parents.
void TestVenueUnits::eachRunGetsAFolderOfItsOwn()
{
    const QString backups = m_dir.filePath(QStringLiteral("runs/backups"));
    const QDateTime at = QDateTime(QDate(2026, 12, 11), QTime(14, 30, 0), Qt::UTC);
    QStringList made;
    for (int run = 0; run < 3; ++run) {
        QString why;
        const std::optional<QString> folder = makeRunFolder(backups, at, why);
        QVERIFY2(folder, qPrintable(why));
        QVERIFY(QFileInfo(*folder).isDir());
        made.append(QFileInfo(*folder).fileName());
    }
    QCOMPARE(made, (QStringList{"20261211T143000Z", "20261211T143000Z-2", "20261211T143000Z-3"}));

    // A backups path that is a file cannot hold runs.
    writeText(m_dir.filePath(QStringLiteral("runs/plain")), "x");
    QString why;
    QVERIFY(!makeRunFolder(m_dir.filePath(QStringLiteral("runs/plain")), at, why));
    QVERIFY(!why.isEmpty());
}

// The rows cover a slash, a name of dots only, a leading dash, and the star, all replaced by
// underscores. Letters of other scripts are kept. Long names are cut at kRoomFileNameBytes bytes.
void TestVenueUnits::roomNamesMakeFileNamesThatCanBeCreated_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("file");
    QTest::newRow("slash") << "Bar/1"
                           << "Bar_1";
    QTest::newRow("dots only") << ".."
                               << "_.";
    QTest::newRow("leading dash") << "-rf *"
                                  << "_rf _";
    QTest::newRow("letters of other scripts") << u"Zimmer ä 房间"_qs << u"Zimmer ä 房间"_qs;
    QTest::newRow("a long name") << QString(300, QLatin1Char('L'))
                                 << QString(kRoomFileNameBytes, QLatin1Char('L'));
    // Three UTF-8 bytes each: cut on a whole character.
    QTest::newRow("a long name in three-byte letters")
        << QString(100, QChar(0x623F)) << QString(kRoomFileNameBytes / 3, QChar(0x623F));
}

// The name is checked, then a file with the longest suffix a room's file gets is really created,
// to show the name fits the file system's limit.
void TestVenueUnits::roomNamesMakeFileNamesThatCanBeCreated()
{
    QFETCH(QString, room);
    QFETCH(QString, file);
    const QString name = roomFileName(room);
    QCOMPARE(name, file);
    // The longest file a room gets, the old baseline accept keeps, with a save's temporary
    // suffix, can be made in a folder.
    QFile made(m_dir.filePath(name + QStringLiteral(" baseline.Lumaroch.XXXXXX")));
    QVERIFY2(made.open(QIODevice::WriteOnly), qPrintable(made.errorString()));
    made.close();
    // Removed, so later rows and tests see the folder as it was.
    QVERIFY(made.remove());
}

// Runs under a QCoreApplication with no GUI. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestVenueUnits)
#include "tst_venueunits.moc"
