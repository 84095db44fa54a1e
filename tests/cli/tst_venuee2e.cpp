// The venue commands end to end, in real time: tonvara-cli against three simulator programs at
// once, one room matching its baseline, one drifted from it and one silent. Each simulator
// traces the frames it receives, so the tests see whether anything was written to a room.
#include "CliRun.h"
#include "FactoryValues.h"
#include "ProfileData.h"
#include "ProfileFile.h"
#include "PromText.h"
#include "SettingsCatalog.h"
#include "SimProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace tonvara;

namespace {

// The drifted room's baseline says MUSIC2 1KHz is 7; the simulator holds the factory value.
constexpr int kDriftRow = 1;
// Together with kDriftRow this forms the setting key Music1.3, which check, apply and accept
// report.
constexpr int kDriftSlot = 3;
// The test below shows the simulator holds 10 at this setting, so the room and this baseline
// differ from the start.
constexpr int kDriftBaseline = 7;

// Frames that change a target (command 0x00), as the simulator traced them.
int writesReceived(const SimProcess &sim)
{
    // Identify and Read frames leave this count at zero, so a test can tell reading a room from
    // writing to it; framesReceived counts every frame instead.
    int writes = 0;
    for (const QString &line : sim.trace())
        writes += line.startsWith(QLatin1String("rx CD,00,")) ? 1 : 0;
    return writes;
}

QByteArray fileBytes(const QString &path)
{
    // A file that cannot be opened reads as empty bytes, so a comparison against it fails through
    // QCOMPARE.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ProfileData factoryProfile()
{
    // This profile is the Bar's baseline, the basis of the drifted baseline, and the value that
    // apply must put back.
    return profileFromStore(factoryStore());
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Truncate drops the tail of an older, longer file. QVERIFY and QCOMPARE here return only from
    // this helper: the test is marked failed, but its caller goes on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The metrics file's samples of each room, as "metric room value"; the parse error instead
// when the file breaks the text format.
QStringList roomSamples(const QString &metrics)
{
    const PromParse parsed = parsePromText(QString::fromUtf8(fileBytes(metrics)));
    // Samples without a room label are skipped, and the rest keep the file's order.
    if (!parsed.error.isEmpty())
        return {parsed.error};
    QStringList samples;
    for (const PromSample &s : parsed.samples) {
        if (s.labels.contains("room"))
            samples.append(QStringLiteral("%1 %2 %3").arg(s.metric, s.labels["room"]).arg(s.value));
    }
    return samples;
}

QJsonObject jsonOf(const CliRun &run)
{
    // Only the first output line is parsed. With no output, value(0) is empty and the result is an
    // empty object.
    return QJsonDocument::fromJson(run.out.value(0).toUtf8()).object();
}

// MUSIC1 57Hz, Music0.0: its slider goes from 0 to 20.
constexpr int kBeyondGroup = 0;
// These are the simulator's group, mode and address of Music0.0, used with setSetting to write a
// value the tools would not send.
constexpr int kBeyondMode = 0;
constexpr int kBeyondAddress = 0;

} // namespace

class TestVenueE2e : public QObject
{
    Q_OBJECT
  private slots:
    // init runs before each test function, so every test gets a new temporary folder and runs()
    // never sees another test's backups.
    void init();
    void cleanup();
    void checkTellsMatchDriftAndSilenceAndWritesMetrics();
    void dryRunWritesNothing();
    void applyBacksUpFirstAndWritesOnlyWhereNeeded();
    void applyStoppedMidUploadKeepsTheBackup();
    void backupThenAcceptTheDriftedRoom();
    void badVenueFileTouchesNoPort();
    void metricsFileThatCannotBeWrittenTouchesNoPort();
    void roomHoldingAValueBeyondItsMaximumIsDrift();
    void baselineBeyondItsMaximumSendsNothing();
    void restorePutsARunBackAndChecksWhoseItIs();
    void applyCutShortNamesTheRestoreThatPutsItBack();
    void acceptRefusesABaselineOtherRoomsShare();
    void backupsFolderThatCannotBeMadeIsAJsonError();
    void checkReadsOnlyTheRoomsNamed();
    void trailingCommentInTheVenueFileCreatesNothing();

  private:
    // Starts the three rooms' simulators (the silent one with extra options) and writes the
    // venue file and baselines; false when a simulator did not start.
    bool startVenue(const QStringList &driftedOptions = {});
    QString path(const QString &name) const { return m_dir->filePath(name); }
    int settingOfDriftedRoom();
    int framesReceivedByAll();
    // The runs in the backups folder, oldest first ("X", "X-2" ... within one second).
    QStringList runs() const
    {
        // Run folders are named after their UTC start time, with -2 and up added within one
        // second, so sorting by name puts them oldest first.
        return QDir(path("backups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The temporary folder holds the venue file, baselines and backups; init makes it and cleanup
    // removes it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimProcess> m_bar;    // matches its baseline
    std::unique_ptr<SimProcess> m_side;   // drifted from its baseline
    std::unique_ptr<SimProcess> m_cellar; // silent
    // Path of the venue file that startVenue writes.
    QString m_venue;
};

void TestVenueE2e::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestVenueE2e::cleanup()
{
    // A test that failed before or inside startVenue leaves some pointers empty. Each simulator is
    // stopped and dropped before the folder holding the venue and baselines goes.
    for (auto *sim : {&m_bar, &m_side, &m_cellar}) {
        if (*sim)
            (*sim)->stop();
        sim->reset();
    }
    m_dir.reset();
}

bool TestVenueE2e::startVenue(const QStringList &driftedOptions)
{
    // Every simulator traces its frames so writesReceived can count them. The cellar's
    // --silent-after 0 keeps it from answering at all, and driftedOptions go to the drifted room
    // only.
    m_bar = std::make_unique<SimProcess>();
    m_side = std::make_unique<SimProcess>();
    m_cellar = std::make_unique<SimProcess>();
    if (!m_bar->start({"--trace"}) || !m_side->start(QStringList{"--trace"} + driftedOptions) ||
        !m_cellar->start({"--trace", "--silent-after", "0"}))
        return false;
    // Bar's baseline is the factory profile, which its simulator holds, so it matches; Side Room's
    // baseline differs in one setting.
    QDir(m_dir->path()).mkdir("rooms");
    ProfileData drifted = factoryProfile();
    drifted.setValue(TableId::Music, kDriftRow, kDriftSlot, kDriftBaseline);
    if (!saveProfileFile(path("rooms/bar.Lumaroch"), factoryProfile()).ok ||
        !saveProfileFile(path("rooms/side.Lumaroch"), drifted).ok)
        return false;
    // The silent room's baseline was cut short: taken as Import takes it, with a warning.
    QFile cut(path("rooms/cellar.Lumaroch"));
    // Only a [Main] section and a Type line are written, so the cellar's baseline lacks every
    // setting key.
    if (!cut.open(QIODevice::WriteOnly) || cut.write("[Main]\r\nType=ORB-350TZ\r\n") <= 0)
        return false;
    cut.close();
    m_venue = path("harbour.venue");
    QFile file(m_venue);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Ports are the simulators' devices, and baselines are relative to the venue file's folder.
    // The file has fourteen lines, so a room appended after it starts on the fifteenth.
    file.write("[Venue]\nName=Harbour\n\n"
               "[Room Bar]\nPort=" +
               m_bar->device().toUtf8() +
               "\nBaseline=rooms/bar.Lumaroch\n\n"
               "[Room Side Room]\nPort=" +
               m_side->device().toUtf8() +
               "\nBaseline=rooms/side.Lumaroch\n\n"
               "[Room Cellar]\nPort=" +
               m_cellar->device().toUtf8() + "\nBaseline=rooms/cellar.Lumaroch\n");
    return true;
}

int TestVenueE2e::settingOfDriftedRoom()
{
    // The table's shape maps a row and slot to simulator coordinates: the mode is modeBase plus
    // the row, and the address comes from the slot. The result is -1 when the simulator has no
    // value there.
    const TableShape shape = shapeOf(TableId::Music);
    return m_side
        ->setting(shape.group, shape.modeBase + kDriftRow,
                  slotSpec(TableId::Music, kDriftSlot).address)
        .value_or(-1);
}

int TestVenueE2e::framesReceivedByAll()
{
    // This sums every frame the three rooms received, reads included; a test compares it before
    // and after to show that no port was touched.
    return m_bar->framesReceived() + m_side->framesReceived() + m_cellar->framesReceived();
}

void TestVenueE2e::checkTellsMatchDriftAndSilenceAndWritesMetrics()
{
    QVERIFY(startVenue());
    // The room must start off its baseline, or the drift below could not show.
    const int held = settingOfDriftedRoom();
    QVERIFY(held != kDriftBaseline);

    const QString metrics = path("tonvara.prom");
    const CliRun json = runCli({"venue", "check", m_venue, "--json", "--metrics", metrics});
    // Exit code 1 comes from a room that drifts or cannot be reached; later tests show that
    // refusals before any port is opened give 2.
    QCOMPARE(json.exitCode, 1);
    QCOMPARE(json.out.size(), 1);
    const QJsonObject document = QJsonDocument::fromJson(json.out[0].toUtf8()).object();
    QCOMPARE(document.value("venue").toString(), QStringLiteral("Harbour"));
    const QJsonArray rooms = document.value("rooms").toArray();
    QCOMPARE(rooms.size(), 3);
    QCOMPARE(rooms[0]["name"].toString(), QStringLiteral("Bar"));
    QCOMPARE(rooms[0]["status"].toString(), QStringLiteral("match"));
    QCOMPARE(rooms[0]["differences"].toArray().size(), 0);
    QCOMPARE(rooms[1]["name"].toString(), QStringLiteral("Side Room"));
    QCOMPARE(rooms[1]["port"].toString(), m_side->device());
    QCOMPARE(rooms[1]["status"].toString(), QStringLiteral("drift"));
    // Both values also in diff's words: the equaliser's 7 is -3dB, its factory 10 is 0dB.
    QCOMPARE(held, 10);
    // Each difference holds the key, the setting's title, both numbers, and both numbers as diff
    // prints them.
    QCOMPARE(rooms[1]["differences"].toArray(),
             QJsonArray({QJsonObject{{"key", "Music1.3"},
                                     {"title", "MUSIC2 1KHz"},
                                     {"baseline", kDriftBaseline},
                                     {"target", held},
                                     {"baselineText", "-3dB"},
                                     {"targetText", "0dB"}}}));
    QCOMPARE(rooms[2]["status"].toString(), QStringLiteral("unreachable"));
    QCOMPARE(rooms[2]["error"].toString(), "no answer on " + m_cellar->device());

    const QStringList samples = roomSamples(metrics);
    // room_up comes first for every room, then drift_settings for the reachable rooms only, so the
    // cellar has none.
    QCOMPARE(samples, (QStringList{"tonvara_room_up Bar 1", "tonvara_room_up Side Room 1",
                                   "tonvara_room_up Cellar 0", "tonvara_room_drift_settings Bar 0",
                                   "tonvara_room_drift_settings Side Room 1"}));

    const CliRun text = runCli({"venue", "check", m_venue});
    QCOMPARE(text.exitCode, 1);
    // The four lines are Bar, Side Room's heading, its one indented difference, and the cellar.
    QCOMPARE(text.out.size(), 4);
    QCOMPARE(text.out[0], QStringLiteral("Bar: matches its baseline"));
    QCOMPARE(text.out[1], QStringLiteral("Side Room: 1 setting differs"));
    // Worded as diff words it: key, title, both read-outs.
    QVERIFY2(text.out[2].startsWith("  Music1.3   MUSIC2 1KHz      baseline "),
             qPrintable(text.out[2]));
    QCOMPARE(text.out[3], "Cellar: no answer on " + m_cellar->device());
    // The cut baseline is still used; stderr warns with its path and how many of the 211 keys are
    // missing.
    QCOMPARE(text.err.trimmed(), "warning: Cellar: the baseline " + path("rooms/cellar.Lumaroch") +
                                     ": 211 of the 211 setting keys missing, the first Music0.0; "
                                     "Import takes a missing key as 0 (a maximum as 80)");

    // --room checks the rooms named (without regard to case) and reads no other: the silent
    // Cellar would make it fail.
    const CliRun one = runCli({"venue", "check", m_venue, "--room", "side room"});
    // The drift alone gives exit 1, and the two lines are Side Room's heading and its difference.
    QCOMPARE(one.exitCode, 1);
    QCOMPARE(one.out.first(), QStringLiteral("Side Room: 1 setting differs"));
    QCOMPARE(one.out.size(), 2);

    // A check only reads.
    QCOMPARE(writesReceived(*m_bar), 0);
    QCOMPARE(writesReceived(*m_side), 0);
    QCOMPARE(settingOfDriftedRoom(), held);
}

void TestVenueE2e::dryRunWritesNothing()
{
    QVERIFY(startVenue());
    const CliRun run = runCli({"venue", "apply", m_venue, "--dry-run"});
    // A dry run still reads every room and fails at connect for the cellar, but no write reaches a
    // room and no backups folder is made.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.size(), 4);
    QCOMPARE(run.out[0], QStringLiteral("Bar: unchanged: it matches its baseline"));
    QCOMPARE(run.out[1], QStringLiteral("Side Room: would change 1 setting"));
    QVERIFY2(run.out[2].startsWith("  Music1.3 "), qPrintable(run.out[2]));
    QCOMPARE(run.out[3], "Cellar: failed at connect: no answer on " + m_cellar->device());
    QCOMPARE(writesReceived(*m_bar), 0);
    QCOMPARE(writesReceived(*m_side), 0);
    QVERIFY(!QFileInfo::exists(path("backups")));
}

void TestVenueE2e::applyBacksUpFirstAndWritesOnlyWhereNeeded()
{
    QVERIFY(startVenue());
    const int held = settingOfDriftedRoom();
    const CliRun run = runCli({"venue", "apply", m_venue, "--json"});
    QCOMPARE(run.exitCode, 1); // the silent room does not end matching
    QCOMPARE(run.out.size(), 1);
    const QJsonObject document = QJsonDocument::fromJson(run.out[0].toUtf8()).object();
    const QJsonArray rooms = document.value("rooms").toArray();
    QCOMPARE(rooms.size(), 3);
    // All backups of one apply go into one run folder directly inside backups.
    const QString folder = document.value("folder").toString();
    QCOMPARE(QFileInfo(folder).absolutePath(), path("backups"));

    QCOMPARE(rooms[0]["status"].toString(), QStringLiteral("unchanged"));
    // Bar is backed up even though it needs no write.
    QCOMPARE(rooms[0]["backup"].toString(), folder + "/Bar.Lumaroch");
    QCOMPARE(writesReceived(*m_bar), 0);

    QCOMPARE(rooms[1]["status"].toString(), QStringLiteral("applied"));
    // Side Room is written and read back, and now holds the baseline's value.
    QCOMPARE(rooms[1]["verified"].toBool(), true);
    QCOMPARE(settingOfDriftedRoom(), kDriftBaseline);
    // The whole Upload went out, end frame and all.
    QVERIFY(m_side->uploadEnded());
    // The backup holds what the room held before the upload.
    const ProfileCheck backup = loadProfileFile(rooms[1]["backup"].toString());
    QCOMPARE(backup.status, ProfileStatus::Ok);
    QCOMPARE(int(backup.data.value(TableId::Music, kDriftRow, kDriftSlot)), held);

    QCOMPARE(rooms[2]["status"].toString(), QStringLiteral("failed"));
    QCOMPARE(rooms[2]["step"].toString(), QStringLiteral("connect"));
    // A room that could not be reached gets no backup file.
    QVERIFY(!rooms[2].toObject().contains("backup"));
    // QDir sorts by name without regard to case by default, so run.json falls between the two room
    // files.
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             (QStringList{"Bar.Lumaroch", "run.json", "Side Room.Lumaroch"}));
}

void TestVenueE2e::applyStoppedMidUploadKeepsTheBackup()
{
    // Answers Identify, the 211 frames of the Read and 30 of the Upload, then nothing.
    QVERIFY(startVenue({"--silent-after", "242"}));
    const CliRun run = runCli({"venue", "apply", m_venue, "--room", "side room"});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.size(), 3);
    const QString backup = path("backups");
    // With 30 Upload frames answered, the message names frame 31 of 212, says the room is partly
    // written, and ends with the backup file's path.
    QVERIFY2(run.out[0].startsWith("Side Room: failed at upload: the upload stopped on " +
                                   m_side->device() +
                                   ": no answer to frame 31 of 212; the room is now partly "
                                   "written; the backup is " +
                                   backup),
             qPrintable(run.out[0]));
    QVERIFY(!m_side->uploadEnded());
    // "the backup is " is 14 characters long, so the rest of the line is the path, and that file
    // must load as a valid profile.
    const QString file = run.out[0].mid(run.out[0].indexOf("the backup is ") + 14);
    QCOMPARE(loadProfileFile(file).status, ProfileStatus::Ok);
    // Only the room named was touched.
    QCOMPARE(m_bar->framesReceived(), 0);
}

void TestVenueE2e::backupThenAcceptTheDriftedRoom()
{
    QVERIFY(startVenue());
    const int held = settingOfDriftedRoom();
    // Exit 1 comes from the silent cellar; the two reachable rooms are saved into one run folder.
    const CliRun backup = runCli({"venue", "backup", m_venue});
    QCOMPARE(backup.exitCode, 1);
    QCOMPARE(backup.out.size(), 3);
    QVERIFY2(backup.out[0].startsWith("Bar: saved to " + path("backups/")),
             qPrintable(backup.out[0]));
    QCOMPARE(backup.out[2], "Cellar: failed at connect: no answer on " + m_cellar->device());
    const QStringList runs = QDir(path("backups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(QDir(path("backups/" + runs[0])).entryList(QDir::Files),
             (QStringList{"Bar.Lumaroch", "run.json", "Side Room.Lumaroch"}));

    // The baseline keeps what the installer wrote around the settings.
    const QString baseline = path("rooms/side.Lumaroch");
    // A comment line before the settings and a [Notes] section after them must survive accept.
    QByteArray old = fileBytes(baseline);
    old.prepend("; tuned by hand, spring\r\n");
    old.append("[Notes]\r\nWho=installer\r\n");
    {
        QFile file(baseline);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(old), old.size());
    }
    // Accept reads the room and makes its values the baseline. It exits 0 because only Side Room
    // is named.
    const CliRun accept = runCli({"venue", "accept", m_venue, "--room", "Side Room", "--json"});
    QCOMPARE(accept.exitCode, 0);
    const QJsonObject room = QJsonDocument::fromJson(accept.out.value(0).toUtf8())
                                 .object()
                                 .value("rooms")
                                 .toArray()
                                 .at(0)
                                 .toObject();
    QCOMPARE(room["status"].toString(), QStringLiteral("accepted"));
    // The old baseline is kept byte for byte, under the room's name followed by " baseline".
    const QString kept = room["previousBaseline"].toString();
    QVERIFY2(kept.endsWith("/Side Room baseline.Lumaroch"), qPrintable(kept));
    QCOMPARE(fileBytes(kept), old);
    const QByteArray now = fileBytes(baseline);
    QVERIFY(now.startsWith("; tuned by hand, spring\r\n"));
    QVERIFY(now.contains("[Notes]\r\nWho=installer\r\n"));
    const ProfileCheck accepted = loadProfileFile(baseline);
    // The new baseline holds the room's value, and the room received no write.
    QCOMPARE(int(accepted.data.value(TableId::Music, kDriftRow, kDriftSlot)), held);
    QCOMPARE(writesReceived(*m_side), 0);

    const CliRun check = runCli({"venue", "check", m_venue});
    // The second line is Side Room's, which now matches.
    QCOMPARE(check.out.value(1), QStringLiteral("Side Room: matches its baseline"));
}

void TestVenueE2e::badVenueFileTouchesNoPort()
{
    QVERIFY(startVenue());
    QFile file(m_venue);
    QVERIFY(file.open(QIODevice::Append));
    // Attic reuses Bar's port. The venue file had fourteen lines, so Attic's Port line is its
    // sixteenth, the line the error cites.
    file.write("[Room Attic]\nPort=" + m_bar->device().toUtf8() +
               "\nBaseline=rooms/bar.Lumaroch\n");
    file.close();
    const CliRun run = runCli({"venue", "apply", m_venue});
    // Exit 2 with nothing on stdout: the venue file is refused before any room is read, so no
    // simulator sees a frame.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QStringList());
    QVERIFY2(run.err.startsWith(m_venue + ":16: rooms \"Bar\" and \"Attic\" are on one port"),
             qPrintable(run.err));
    QCOMPARE(m_bar->framesReceived(), 0);
    QCOMPARE(m_side->framesReceived(), 0);
    QCOMPARE(m_cellar->framesReceived(), 0);
}

void TestVenueE2e::metricsFileThatCannotBeWrittenTouchesNoPort()
{
    QVERIFY(startVenue());
    // The folder is there, but no file can be made in it.
    const CliRun run = runCli({"venue", "check", m_venue, "--metrics", "/proc/tonvara.prom"});
    // An unwritable metrics file is refused with exit 2 before any port is opened.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QStringList());
    QVERIFY2(run.err.startsWith("/proc/tonvara.prom: cannot be written: the file cannot be "
                                "created or replaced there ("),
             qPrintable(run.err));
    QCOMPARE(m_bar->framesReceived(), 0);
    QCOMPARE(m_side->framesReceived(), 0);
    QCOMPARE(m_cellar->framesReceived(), 0);
}

void TestVenueE2e::roomHoldingAValueBeyondItsMaximumIsDrift()
{
    QVERIFY(startVenue());
    // Written by something other than our tools: a byte the slider cannot show.
    QVERIFY(m_side->setSetting(kBeyondGroup, kBeyondMode, kBeyondAddress, 99));

    const QString metrics = path("tonvara.prom");
    const CliRun check =
        runCli({"venue", "check", m_venue, "--json", "--metrics", metrics, "--room", "side room"});
    // The out-of-range byte and the drifted Music1.3 both count, giving two differences and a
    // drift_settings of 2.
    QCOMPARE(check.exitCode, 1);
    const QJsonObject room = jsonOf(check).value("rooms").toArray().at(0).toObject();
    QCOMPARE(room["status"].toString(), QStringLiteral("drift"));
    const QJsonArray differences = room["differences"].toArray();
    QCOMPARE(differences.size(), 2);
    // A value beyond the maximum carries beyondMaximum and the maximum beside the usual fields.
    QCOMPARE(differences[0].toObject(),
             (QJsonObject{{"key", "Music0.0"},
                          {"title", "MUSIC1 57Hz"},
                          {"baseline", int(factoryProfile().value(TableId::Music, 0, 0))},
                          {"target", 99},
                          {"baselineText", "0dB"},
                          {"targetText", "+89dB"},
                          {"beyondMaximum", true},
                          {"maximum", 20}}));
    const QStringList samples = roomSamples(metrics);
    QCOMPARE(samples, (QStringList{"tonvara_room_up Side Room 1",
                                   "tonvara_room_drift_settings Side Room 2"}));

    const CliRun text = runCli({"venue", "check", m_venue, "--room", "Side Room"});
    // The text heading says how many of the differences are beyond their maximum.
    QCOMPARE(text.out.value(0),
             QStringLiteral("Side Room: 2 settings differ (1 beyond its maximum)"));
    QVERIFY2(text.out.value(1).startsWith("  Music0.0 ") &&
                 text.out.value(1).endsWith(" room 99 (beyond its maximum 20)"),
             qPrintable(text.out.value(1)));

    // The backup keeps the raw number, so that nothing of the room is lost.
    const CliRun backup = runCli({"venue", "backup", m_venue});
    QCOMPARE(backup.exitCode, 1); // the silent cellar
    // runs() is read after this backup, so its only run is this one.
    const QByteArray saved = fileBytes(path("backups/" + runs().value(0) + "/Side Room.Lumaroch"));
    QVERIFY2(saved.contains("\r\nMusic0.0=99\r\n"), saved.left(60).constData());

    // Accepting it would make a baseline that the venue file then refuses.
    const QByteArray baseline = fileBytes(path("rooms/side.Lumaroch"));
    // Accept refuses with exit 1 and leaves the baseline file's bytes as they were.
    const CliRun accept = runCli({"venue", "accept", m_venue, "--room", "Side Room"});
    QCOMPARE(accept.exitCode, 1);
    QVERIFY2(accept.out.value(0).contains("Music0.0=99 is beyond the setting's maximum 20"),
             qPrintable(accept.out.value(0)));
    QCOMPARE(fileBytes(path("rooms/side.Lumaroch")), baseline);

    // Apply writes the baseline over it and verifies.
    const CliRun apply = runCli({"venue", "apply", m_venue, "--room", "Side Room"});
    QCOMPARE(apply.exitCode, 0);
    QVERIFY2(apply.out.value(0).startsWith("Side Room: applied and verified (2 settings)"),
             qPrintable(apply.out.value(0)));
    // The stray byte is replaced by the factory value, and a later check of the room exits 0.
    QCOMPARE(m_side->setting(kBeyondGroup, kBeyondMode, kBeyondAddress),
             std::optional<int>(factoryProfile().value(TableId::Music, 0, 0)));
    QCOMPARE(runCli({"venue", "check", m_venue, "--room", "Side Room"}).exitCode, 0);
}

void TestVenueE2e::baselineBeyondItsMaximumSendsNothing()
{
    QVERIFY(startVenue());
    const QString baseline = path("rooms/side.Lumaroch");
    QByteArray bytes = fileBytes(baseline);
    // at points to the CRLF before the Music0.0 key. The replaced span runs up to the next CRLF,
    // which is kept, so only the value changes, to 21, one above the maximum of 20.
    const qsizetype at = bytes.indexOf("\r\nMusic0.0=");
    QVERIFY(at > 0);
    bytes.replace(at, bytes.indexOf("\r\n", at + 2) - at, "\r\nMusic0.0=21");
    writeBytes(baseline, bytes);
    // The newlines up to and including the one before the key, plus 1, give the key's 1-based
    // line: a key on the third line has two newlines before it, giving 3.
    const int line = int(bytes.left(at + 2).count('\n')) + 1;
    const QString refusal = QStringLiteral("%1:%2: Music0.0=21 is beyond the setting's maximum 20")
                                .arg(baseline)
                                .arg(line);

    const CliRun apply = runCli({"venue", "apply", m_venue});
    // Apply refuses with exit 2 before any backups folder is made.
    QCOMPARE(apply.exitCode, 2);
    QVERIFY2(apply.err.startsWith(refusal), qPrintable(apply.err));
    QVERIFY(!QFileInfo::exists(path("backups")));

    // Upload and diff refuse the same baseline with the same message, and no simulator received a
    // frame throughout.
    const CliRun upload = runCli({"upload", "--verify", "--port", m_bar->device(), baseline});
    QCOMPARE(upload.exitCode, 2);
    QCOMPARE(upload.err.trimmed(), refusal);
    const CliRun diff = runCli({"diff", path("rooms/bar.Lumaroch"), baseline});
    QCOMPARE(diff.exitCode, 2);
    QCOMPARE(diff.err.trimmed(), refusal);
    QCOMPARE(framesReceivedByAll(), 0);
}

void TestVenueE2e::restorePutsARunBackAndChecksWhoseItIs()
{
    QVERIFY(startVenue());
    const int held = settingOfDriftedRoom();
    // Exit 1 comes from the silent cellar; the backup leaves one run folder.
    QCOMPARE(runCli({"venue", "backup", m_venue}).exitCode, 1);
    QCOMPARE(runs().size(), 1);
    const QString first = runs().first();
    const QString firstFolder = path("backups/" + first);

    // Who the run is: the venue, every room's port and result, the time and the version.
    const QJsonObject manifest =
        QJsonDocument::fromJson(fileBytes(firstFolder + "/run.json")).object();
    QCOMPARE(manifest["venue"].toString(), QStringLiteral("Harbour"));
    QCOMPARE(manifest["venueFile"].toString(), m_venue);
    QCOMPARE(manifest["command"].toString(), QStringLiteral("backup"));
    QVERIFY(!manifest["version"].toString().isEmpty());
    const QDateTime time = QDateTime::fromString(manifest["time"].toString(), Qt::ISODate);
    // The manifest time is in UTC, and formatted to the second it is exactly the run folder's
    // name.
    QCOMPARE(time.timeSpec(), Qt::UTC);
    QCOMPARE(time.toString("yyyyMMdd'T'HHmmss'Z'"), first);
    QStringList rooms;
    for (const QJsonValue &room : manifest["rooms"].toArray())
        rooms.append(QStringLiteral("%1 %2 %3 %4")
                         .arg(room["name"].toString(), room["port"].toString(),
                              room["result"].toString(), room["file"].toString()));
    // The cellar has a failed result and no file, hence the empty last field.
    QCOMPARE(rooms, (QStringList{"Bar " + m_bar->device() + " saved Bar.Lumaroch",
                                 "Side Room " + m_side->device() + " saved Side Room.Lumaroch",
                                 "Cellar " + m_cellar->device() + " failed "}));

    // Applying the baseline makes a second run of its own.
    QCOMPARE(runCli({"venue", "apply", m_venue, "--room", "Side Room"}).exitCode, 0);
    QCOMPARE(settingOfDriftedRoom(), kDriftBaseline);

    // Restoring from the first run by name, with the room named without regard to case, puts the
    // held value back and verifies it.
    const CliRun restore =
        runCli({"venue", "restore", m_venue, "--room", "side room", "--from", first, "--json"});
    QCOMPARE(restore.exitCode, 0);
    const QJsonObject restored = jsonOf(restore).value("rooms").toArray().at(0).toObject();
    QCOMPARE(restored["status"].toString(), QStringLiteral("restored"));
    QCOMPARE(restored["verified"].toBool(), true);
    QCOMPARE(settingOfDriftedRoom(), held);
    // The restore backed the room up first, in a run of its own.
    QCOMPARE(runs().size(), 3);
    // Run names sort oldest first, so the last run is the restore's. Its backup holds the room as
    // it was before the restore, at the baseline value.
    const QString own = path("backups/" + runs().last());
    QCOMPARE(restored["backup"].toString(), own + "/Side Room.Lumaroch");
    QCOMPARE(int(loadProfileFile(own + "/Side Room.Lumaroch")
                     .data.value(TableId::Music, kDriftRow, kDriftSlot)),
             kDriftBaseline);
    const QJsonObject ownManifest = QJsonDocument::fromJson(fileBytes(own + "/run.json")).object();
    QCOMPARE(ownManifest["command"].toString(), QStringLiteral("restore"));
    // The restore's manifest records its command and the run it restored from.
    QCOMPARE(ownManifest["from"].toString(), first);

    // A run given as a path; a room that already matches it gets no write.
    const int barFrames = writesReceived(*m_bar);
    const CliRun byPath =
        runCli({"venue", "restore", m_venue, "--room", "Bar", "--from", firstFolder});
    QCOMPARE(byPath.exitCode, 0);
    QVERIFY2(byPath.out.value(0).startsWith("Bar: unchanged, backup "),
             qPrintable(byPath.out.value(0)));
    // Bar matches what the first run saved, so the restore sends no write.
    QCOMPARE(writesReceived(*m_bar), barFrames);

    // Refused before any room is touched: a room the run could not back up, a run of another
    // venue that shares the backups folder.
    const int before = framesReceivedByAll();
    // The cellar failed in the first run, so that run has no file for it, and the restore exits 2.
    const CliRun cellar =
        runCli({"venue", "restore", m_venue, "--room", "Cellar", "--from", first});
    QCOMPARE(cellar.exitCode, 2);
    QVERIFY2(cellar.err.contains("holds no backup of room \"Cellar\""), qPrintable(cellar.err));
    QByteArray other = fileBytes(firstFolder + "/run.json");
    // The manifest is changed to name another venue and venue file. QByteArray::replace returns
    // the array, so the two replacements chain.
    other.replace("\"Harbour\"", "\"Quay\"").replace(m_venue.toUtf8(), "/srv/quay.venue");
    writeBytes(firstFolder + "/run.json", other);
    const CliRun foreign =
        runCli({"venue", "restore", m_venue, "--room", "Side Room", "--from", first, "--json"});
    // The refusal goes to stderr and also, with --json, into the error field. Neither refusal sent
    // a frame or changed the room.
    QCOMPARE(foreign.exitCode, 2);
    QVERIFY2(foreign.err.contains("is of venue \"Quay\""), qPrintable(foreign.err));
    QVERIFY(jsonOf(foreign).value("error").toString().contains("is of venue \"Quay\""));
    QCOMPARE(framesReceivedByAll(), before);
    QCOMPARE(settingOfDriftedRoom(), held);
}

void TestVenueE2e::applyCutShortNamesTheRestoreThatPutsItBack()
{
    // Answers Identify, the 211 frames of the Read and 30 of the Upload, then nothing.
    QVERIFY(startVenue({"--silent-after", "242"}));
    const int held = settingOfDriftedRoom();
    // With the upload cut short, the JSON names the step, marks the room partly written, and gives
    // the restore command to run.
    const CliRun apply = runCli({"venue", "apply", m_venue, "--room", "Side Room", "--json"});
    QCOMPARE(apply.exitCode, 1);
    const QJsonObject room = jsonOf(apply).value("rooms").toArray().at(0).toObject();
    QCOMPARE(room["step"].toString(), QStringLiteral("upload"));
    QCOMPARE(room["partlyWritten"].toBool(), true);
    const QString command = room["restore"].toString();
    QVERIFY2(command.startsWith("tonvara-cli venue restore "), qPrintable(command));

    // The command as printed, pasted into a shell once the room answers again.
    QVERIFY(m_side->talk());
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    // The printed command begins with the bare program name. That prefix is replaced by
    // TONVARA_CLI_PROGRAM, which the build defines, and the rest runs through sh as printed,
    // quoting included.
    shell.start("/bin/sh", {"-c", QString(command).replace(0, int(strlen("tonvara-cli")),
                                                           QStringLiteral(TONVARA_CLI_PROGRAM))});
    // The restore gets up to 60 seconds, and forwarded channels put its output in the test log.
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 0);
    // The restore puts back the value from before the apply and sends the whole upload.
    QCOMPARE(settingOfDriftedRoom(), held);
    QVERIFY(m_side->uploadEnded());
}

void TestVenueE2e::acceptRefusesABaselineOtherRoomsShare()
{
    QVERIFY(startVenue());
    QByteArray text = fileBytes(m_venue);
    // Bar's baseline line now names Side Room's file, so the two rooms share it.
    text.replace("rooms/bar.Lumaroch", "rooms/side.Lumaroch");
    writeBytes(m_venue, text);
    const QByteArray baseline = fileBytes(path("rooms/side.Lumaroch"));

    const CliRun refused = runCli({"venue", "accept", m_venue, "--room", "Side Room", "--json"});
    // Accept refuses with exit 2, naming the other room on stderr and in the JSON error, before
    // any backup or frame.
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("is also the baseline of room \"Bar\""), qPrintable(refused.err));
    QVERIFY(jsonOf(refused).value("error").toString().contains("room \"Bar\""));
    QCOMPARE(fileBytes(path("rooms/side.Lumaroch")), baseline);
    QVERIFY(!QFileInfo::exists(path("backups")));
    QCOMPARE(framesReceivedByAll(), 0);

    // --force writes the baseline anyway, and it then holds the room's value.
    const CliRun forced = runCli({"venue", "accept", m_venue, "--room", "Side Room", "--force"});
    QCOMPARE(forced.exitCode, 0);
    QCOMPARE(int(loadProfileFile(path("rooms/side.Lumaroch"))
                     .data.value(TableId::Music, kDriftRow, kDriftSlot)),
             settingOfDriftedRoom());
}

void TestVenueE2e::backupsFolderThatCannotBeMadeIsAJsonError()
{
    QVERIFY(startVenue());
    QByteArray text = fileBytes(m_venue);
    // A backups folder under /proc cannot be created. The JSON reply still names the venue, and no
    // room is read.
    text.replace("Name=Harbour\n", "Name=Harbour\nBackups=/proc/tonvara-backups\n");
    writeBytes(m_venue, text);
    const CliRun run = runCli({"venue", "backup", m_venue, "--json"});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out.size(), 1);
    const QJsonObject document = jsonOf(run);
    QCOMPARE(document["venue"].toString(), QStringLiteral("Harbour"));
    QVERIFY2(document["error"].toString().contains("/proc/tonvara-backups cannot be created"),
             qPrintable(run.out[0]));
    QCOMPARE(framesReceivedByAll(), 0);
}

void TestVenueE2e::checkReadsOnlyTheRoomsNamed()
{
    QVERIFY(startVenue());
    // Rooms named in any order and case are reported in venue-file order, Bar before Cellar. Side
    // Room, not named, gets no frame.
    const CliRun run = runCli({"venue", "check", m_venue, "--room", "cellar", "--room", "Bar"});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, (QStringList{"Bar: matches its baseline",
                                   "Cellar: no answer on " + m_cellar->device()}));
    QCOMPARE(m_side->framesReceived(), 0);
    // A room name that the venue file lacks is refused with exit 2.
    const CliRun unknown = runCli({"venue", "check", m_venue, "--room", "Attic"});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(unknown.err.contains("no room named 'Attic'"), qPrintable(unknown.err));
}

void TestVenueE2e::trailingCommentInTheVenueFileCreatesNothing()
{
    QVERIFY(startVenue());
    QByteArray text = fileBytes(m_venue);
    // A comment after the value on the venue file's third line is refused.
    text.replace("Name=Harbour\n",
                 "Name=Harbour\nBackups=backups            ; optional, the default\n");
    writeBytes(m_venue, text);
    const CliRun run = runCli({"venue", "backup", m_venue});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err.trimmed(), m_venue + ":3: a comment must stand on a line of its own");
    // Nothing is made: no default backups folder appears beside rooms, and no room received a
    // frame.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"rooms"});
    QCOMPARE(framesReceivedByAll(), 0);
}

// main runs with a QCoreApplication; the moc include is needed for the Q_OBJECT class declared in
// this file.
QTEST_GUILESS_MAIN(TestVenueE2e)
#include "tst_venuee2e.moc"
