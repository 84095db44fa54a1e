/*
 * Tests the profile text format: reading single values from text, the exact lines a save writes
 * for the factory settings, that a saved profile reads back and applies unchanged, how reading
 * judges altered or broken files, and the refusal text that names a file line. The helpers build
 * the inputs. profileText serializes a store the way a save does, factoryWith edits the lines of
 * the saved factory profile, and storeOf builds zero, maximum or seeded random stores. Every check
 * parses with IniDocument::parse and reads with readProfile, whose ProfileCheck carries the
 * status, the failed key, the missing keys and the data.
 */
#include "FactoryValues.h"
#include "ProfileData.h"
#include "ProfileFile.h"
#include "ProfileFormat.h"
#include "SettingsCatalog.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace tonvara;

// Registers both types so that QTest data columns and QFETCH can carry them.
Q_DECLARE_METATYPE(tonvara::ParameterStore)
Q_DECLARE_METATYPE(tonvara::ProfileStatus)

namespace {

// Reads a file from the data directory under the path in TONVARA_TEST_DATA. A file that cannot be
// opened ends the whole run through qFatal, not just one test.
QByteArray fixture(const char *name)
{
    QFile file(qEnvironmentVariable("TONVARA_TEST_DATA") + "/data/" + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// Goes store to ProfileData, then into an INI document, then to bytes: the same path a save takes.
QByteArray profileText(const ParameterStore &store)
{
    IniDocument doc;
    writeProfile(profileFromStore(store), doc);
    return doc.serialize();
}

// The factory profile with lines replaced, added at the end (a key not written by the save)
// or, for std::nullopt, removed. Keys are matched as the save writes them.
QByteArray factoryWith(const QList<QPair<QByteArray, std::optional<QByteArray>>> &changes)
{
    // Splitting on '\n' keeps the '\r' on each line and leaves an empty last piece after the final
    // CR LF.
    QList<QByteArray> lines = profileText(factoryStore()).split('\n');
    for (const auto &[key, value] : changes) {
        bool found = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Matching is by exact, case-sensitive prefix "key=", so a key spelled in another case
            // is not found and is appended as a new line.
            if (!lines[i].startsWith(key + '='))
                continue;
            found = true;
            if (value)
                lines[i] = key + '=' + *value + '\r';
            else
                lines.removeAt(i--);
        }
        // The insert goes before the empty last piece, so the added line stays before the file's
        // end. For example, [..., "LOCK=1\r", ""] becomes [..., "LOCK=1\r", "Extra=x\r", ""], and
        // the joined text still ends in "\r\n".
        if (!found && value)
            lines.insert(lines.size() - 1, key + '=' + *value + '\r');
    }
    return lines.join('\n');
}

// Kind 0 gives all zeros, kind 1 puts every cell at its slot maximum, and any other kind gives
// seeded random values in range. The fixed seed makes storeOf(2) return the same store on each
// call, and saveThenReadGivesTheSameData relies on that.
ParameterStore storeOf(int kind)
{
    ParameterStore store = factoryStore();
    QRandomGenerator random(4242);
    for (TableId table : kAllTables) {
        for (int row = 0; row < rowCount(table); ++row)
            for (int slot = 0; slot < slotCount(table); ++slot) {
                std::uint8_t v = 0;
                if (kind == 1)
                    v = slotSpec(table, slot).maximum;
                else if (kind == 2) // any value the setting can hold
                    v = std::uint8_t(random.bounded(int(slotSpec(table, slot).maximum) + 1));
                store.cellAt(table, row, slot).value = v;
            }
    }
    for (int k = 0; k < kVolSetCount; ++k) {
        VolSet &v = store.volSet[std::size_t(k)];
        if (kind == 0) {
            v = VolSet{0, 0, 0, 0};
        } else if (kind == 1) {
            v = VolSet{80, 80, 80, startModeMax(k)};
        } else {
            v.minLevel = std::uint8_t(random.bounded(81));
            // Drawing the maximum from minLevel up to 80 keeps minLevel at or below maxLevel,
            // which reading requires.
            v.maxLevel = std::uint8_t(random.bounded(int(v.minLevel), 81));
            v.startMode = std::uint8_t(random.bounded(startModeMax(k) + 1));
            v.startLevel = std::uint8_t(random.bounded(81));
        }
    }
    store.inputSelect = kind == 0 ? 0 : (kind == 1 ? kNoInput : 2);
    // Chained assignment: kind 0 turns all three switches off, and every other kind turns them on.
    store.exciter = store.mute = store.lock = kind != 0;
    return store;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named X_data supplies the rows for X.
class TestProfileFormat : public QObject
{
    Q_OBJECT
  private slots:
    void conversions_data();
    void conversions();
    void factoryProfileLines();
    void saveThenReadGivesTheSameData_data();
    void saveThenReadGivesTheSameData();
    void importCheck_data();
    void importCheck();
    void keyOrderAndCaseDoNotMatter();
    void beyondMaximumIsNamedWithItsLine_data();
    void beyondMaximumIsNamedWithItsLine();
    void applyKeepsModesAndLowersStartLevels();
};

void TestProfileFormat::conversions_data()
{
    QTest::addColumn<QByteArray>("text");
    // Each column holds the expected result of one converter, with -1 or INT_MIN meaning the text
    // is refused.
    QTest::addColumn<int>("byte");    // -1: fails
    QTest::addColumn<int>("integer"); // INT_MIN: fails
    QTest::addColumn<int>("onOff");   // -1: fails
    const int fail = -1;
    const int intFail = INT_MIN;
    QTest::newRow("blanks around") << QByteArray(" 12 ") << 12 << 12 << 1;
    QTest::newRow("tabs around") << QByteArray("\t7\t") << 7 << 7 << 1;
    // Halves round to even: 12.5 gives 12 and 13.5 gives 14. In the same way 255.5 gives 256,
    // which is too large for a byte.
    QTest::newRow("half rounds down to even") << QByteArray("12.5") << 12 << 12 << 1;
    QTest::newRow("half rounds up to even") << QByteArray("13.5") << 14 << 14 << 1;
    QTest::newRow("fraction below half") << QByteArray("0.4") << 0 << 0 << 1;
    QTest::newRow("256 is not a byte") << QByteArray("256") << fail << 256 << 1;
    QTest::newRow("255.5 rounds out of a byte") << QByteArray("255.5") << fail << 256 << 1;
    QTest::newRow("-1 is not a byte") << QByteArray("-1") << fail << -1 << 1;
    QTest::newRow("-0.4 rounds to zero") << QByteArray("-0.4") << 0 << 0 << 1;
    QTest::newRow("zero") << QByteArray("0") << 0 << 0 << 0;
    // 32767 is the highest integer accepted. 32767.5 rounds to 32768 and is refused, as is -32769.
    QTest::newRow("integer limit") << QByteArray("32767") << fail << 32767 << 1;
    QTest::newRow("past the integer limit") << QByteArray("32767.5") << fail << intFail << 1;
    QTest::newRow("below the integer limit") << QByteArray("-32769") << fail << intFail << 1;
    QTest::newRow("empty") << QByteArray("") << fail << intFail << fail;
    QTest::newRow("blanks only") << QByteArray("   ") << fail << intFail << fail;
    QTest::newRow("abc") << QByteArray("abc") << fail << intFail << fail;
    QTest::newRow("number then text") << QByteArray("12abc") << fail << intFail << fail;
    QTest::newRow("exponent") << QByteArray("1e2") << fail << intFail << fail;
    QTest::newRow("lone sign") << QByteArray("-") << fail << intFail << fail;
    // The switch converter takes any number (nonzero is on) or the words True and False, even with
    // blanks around them. Other words such as yes are refused.
    QTest::newRow("True") << QByteArray("True") << fail << intFail << 1;
    QTest::newRow("False") << QByteArray(" False ") << fail << intFail << 0;
    QTest::newRow("yes is no switch word") << QByteArray("yes") << fail << intFail << fail;
}

void TestProfileFormat::conversions()
{
    QFETCH(QByteArray, text);
    QFETCH(int, byte);
    QFETCH(int, integer);
    QFETCH(int, onOff);
    const auto b = byteFromText(text);
    // An empty result is mapped to the same sentinel the row uses for a refusal.
    QCOMPARE(b ? int(*b) : -1, byte);
    const auto i = integerFromText(text);
    QCOMPARE(i ? *i : INT_MIN, integer);
    const auto o = onOffFromText(text);
    QCOMPARE(o ? int(*o) : -1, onOff);
}

void TestProfileFormat::factoryProfileLines()
{
    const QByteArray text = profileText(factoryStore());
    QVERIFY(text.endsWith("\r\n"));
    QList<QByteArray> lines = text.split('\n');
    // This drops the empty piece that the split leaves after the final "\n".
    lines.removeLast(); // after the last line end
    for (const QByteArray &line : lines)
        QVERIFY2(line.endsWith('\r') && line.count('\r') == 1, line.constData());

    // The excerpt gives lines by number: "@n" starts a block at line n.
    int lineNumber = 0;
    int checked = 0;
    // In the excerpt, lines starting with '#' are skipped, "@total n" checks the line count, and
    // "@n" sets the line number. Each following line is then compared with consecutive saved
    // lines.
    for (const QByteArray &raw : fixture("factory-profile-excerpt.txt").split('\n')) {
        const QByteArray expected = raw.trimmed();
        if (expected.isEmpty() || expected.startsWith('#'))
            continue;
        if (expected.startsWith("@total ")) {
            QCOMPARE(lines.size(), expected.mid(7).toInt());
            continue;
        }
        if (expected.startsWith('@')) {
            lineNumber = expected.mid(1).toInt();
            continue;
        }
        QVERIFY(lineNumber >= 1 && lineNumber <= lines.size());
        // chopped(1) strips the line's '\r' before comparing.
        QCOMPARE(lines[lineNumber - 1].chopped(1), expected);
        ++lineNumber;
        ++checked;
    }
    // This guards against an excerpt that compares almost nothing and passes anyway.
    QVERIFY(checked > 40);

    // Every line after the model is one of the value keys, each once, in order.
    const QList<QByteArray> keys = profileValueKeys();
    // Two lines come before the value keys. Every other line must be a value key, each once and in
    // profileValueKeys order.
    QCOMPARE(lines.size(), keys.size() + 2);
    for (qsizetype i = 0; i < keys.size(); ++i)
        QCOMPARE(lines[i + 2].left(lines[i + 2].indexOf('=')), keys[i]);
}

void TestProfileFormat::saveThenReadGivesTheSameData_data()
{
    QTest::addColumn<ParameterStore>("store");
    QTest::newRow("factory") << factoryStore();
    QTest::newRow("all zeros, every INPUT") << storeOf(0);
    QTest::newRow("all maxima, no INPUT option on") << storeOf(1);
    QTest::newRow("random values from a fixed seed") << storeOf(2);
}

void TestProfileFormat::saveThenReadGivesTheSameData()
{
    QFETCH(ParameterStore, store);
    const ProfileData saved = profileFromStore(store);
    // The text is parsed back and must give exactly the ProfileData that was saved.
    const ProfileCheck read = readProfile(IniDocument::parse(profileText(store)));
    QCOMPARE(read.status, ProfileStatus::Ok);
    QVERIFY(read.data == saved);

    // Applied to a store in another state, it gives back what was saved.
    ParameterStore other = storeOf(store == storeOf(2) ? 1 : 2);
    applyProfileToStore(read.data, other);
    // Reading back the whole target shows that apply overwrote every saved field.
    QVERIFY(profileFromStore(other) == saved);
}

void TestProfileFormat::importCheck_data()
{
    using Change = QPair<QByteArray, std::optional<QByteArray>>;
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ProfileStatus>("status");
    QTest::addColumn<QByteArray>("failedKey");

    // Without a failedKey, the row expects an empty failed key, as for an Ok or a model mismatch.
    const auto row = [](const char *name, const QList<Change> &changes, ProfileStatus status,
                        const char *failedKey = "") {
        QTest::newRow(name) << factoryWith(changes) << status << QByteArray(failedKey);
    };
    const ProfileStatus ok = ProfileStatus::Ok;
    const ProfileStatus bad = ProfileStatus::DataError;
    const ProfileStatus model = ProfileStatus::ModelMismatch;
    row("unchanged factory profile", {}, ok);
    // 300 is not a byte, so reading fails and names that key.
    row("Mic2.4 out of range", {{"Mic2.4", "300"}}, bad, "Mic2.4");
    row("Mic2.4 empty", {{"Mic2.4", ""}}, bad, "Mic2.4");
    row("missing cell takes 0", {{"Music3.3", std::nullopt}}, ok);
    // The model value is compared with case, and a wrong, missing or differently cased model gives
    // ModelMismatch with no failed key.
    row("model in other letter case", {{"Type", "orb-350tz"}}, model);
    row("model missing", {{"Type", std::nullopt}}, model);
    row("another model", {{"Type", "ORB-350"}}, model);
    // INPUTSELECT accepts 0 to 3 and refuses 4 and -1.
    row("no INPUT option on", {{"INPUTSELECT", "3"}}, ok);
    row("INPUT index 4", {{"INPUTSELECT", "4"}}, bad, "INPUTSELECT");
    row("INPUT index -1", {{"INPUTSELECT", "-1"}}, bad, "INPUTSELECT");
    row("switch as word", {{"EX", "True"}, {"LOCK", "False"}}, ok);
    row("switch as any number", {{"MUTE", "-7"}}, ok);
    row("switch empty", {{"MUTE", ""}}, bad, "MUTE");
    // The start-mode limit differs per VOL set: 7 passes for set 2, 6 fails for set 0, and 5.5
    // rounds to 6 and fails for set 1.
    row("EFF start mode 7", {{"VOL2.2", "7"}}, ok);
    row("MUSIC start mode 6", {{"VOL0.2", "6"}}, bad, "VOL0.2");
    row("MIC start mode 5.5 rounds to 6", {{"VOL1.2", "5.5"}}, bad, "VOL1.2");
    row("maximum 81", {{"VOL0.1", "81"}}, bad, "VOL0.1");
    row("minimum text", {{"VOL1.0", "ten"}}, bad, "VOL1.0");
    // A minimum above the maximum is charged to the minimum's key. Equal values pass.
    row("minimum above maximum", {{"VOL2.0", "50"}, {"VOL2.1", "40"}}, bad, "VOL2.0");
    row("minimum equal to maximum", {{"VOL2.0", "40"}, {"VOL2.1", "40"}}, ok);
    row("cell 12.5 rounds to 12", {{"Eff1.9", "12.5"}}, ok);
    // The reader matches keys regardless of case, so the later KTV0.0 line duplicates Ktv0.0 and
    // its 300 is never judged.
    row("first of duplicate keys wins", {{"Ktv0.0", "9"}, {"KTV0.0", "300"}}, ok);

    // With every VOL key gone the file is still Ok. importCheck then expects the defaults: minimum
    // 0, maximum 80 and start mode 0.
    QTest::newRow("no VOL keys") << factoryWith({{"VOL0.0", std::nullopt},
                                                 {"VOL0.1", std::nullopt},
                                                 {"VOL0.2", std::nullopt},
                                                 {"VOL1.0", std::nullopt},
                                                 {"VOL1.1", std::nullopt},
                                                 {"VOL1.2", std::nullopt},
                                                 {"VOL2.0", std::nullopt},
                                                 {"VOL2.1", std::nullopt},
                                                 {"VOL2.2", std::nullopt}})
                                 << ok << QByteArray();
    // With no keys there is no model, so an empty file is a model mismatch.
    QTest::newRow("empty file") << QByteArray() << model << QByteArray();
    // Renaming the section hides every key, the model included, because only Main is read.
    QTest::newRow("keys outside the Main section")
        << profileText(factoryStore()).replace("[Main]", "[Other]") << model << QByteArray();
}

void TestProfileFormat::importCheck()
{
    QFETCH(QByteArray, text);
    QFETCH(ProfileStatus, status);
    QFETCH(QByteArray, failedKey);
    const IniDocument doc = IniDocument::parse(text);
    const ProfileCheck check = readProfile(doc);
    QCOMPARE(check.status, status);
    QCOMPARE(check.failedKey, failedKey);
    // A refused profile must come back with default data and no missing keys.
    if (status != ProfileStatus::Ok) {
        // Nothing of a refused profile comes back.
        QVERIFY(check.data == ProfileData());
        QVERIFY(check.missingKeys.isEmpty());
        return;
    }
    // The keys the file lacks, in key order, for the command line to warn about.
    QList<QByteArray> missing;
    // The expected missing keys are derived from the parsed document in profileValueKeys order.
    for (const QByteArray &key : profileValueKeys()) {
        if (!doc.value("Main", key))
            missing.append(key);
    }
    QCOMPARE(check.missingKeys, missing);
    // What came back is what the file says, key by key, with the defaults for missing keys.
    const ProfileData &data = check.data;
    // Gives the file's raw text for a key, or the default that reading should use when the key is
    // absent.
    const auto expect = [&](const QByteArray &key, QByteArrayView fallback) {
        return doc.value("Main", key).value_or(fallback.toByteArray());
    };
    for (TableId table : kAllTables)
        for (int row = 0; row < rowCount(table); ++row)
            for (int slot = 0; slot < slotCount(table); ++slot)
                QCOMPARE(data.value(table, row, slot),
                         *byteFromText(expect(cellKey(table, row, slot), "0")));
    // toInt suffices here because the Ok rows give only whole numbers for INPUTSELECT and the VOL
    // keys.
    QCOMPARE(int(data.inputSelect), expect("INPUTSELECT", "0").toInt());
    // Switches go through onOffFromText, so "-7" expects on and "False" expects off.
    QCOMPARE(data.exciter, *onOffFromText(expect("EX", "0")));
    QCOMPARE(data.mute, *onOffFromText(expect("MUTE", "0")));
    QCOMPARE(data.lock, *onOffFromText(expect("LOCK", "0")));
    for (int k = 0; k < kVolSetCount; ++k) {
        const QByteArray prefix = "VOL" + QByteArray::number(k) + '.';
        QCOMPARE(int(data.vol[std::size_t(k)].minLevel), expect(prefix + '0', "0").toInt());
        QCOMPARE(int(data.vol[std::size_t(k)].maxLevel), expect(prefix + '1', "80").toInt());
        QCOMPARE(int(data.vol[std::size_t(k)].startMode), expect(prefix + '2', "0").toInt());
    }
}

void TestProfileFormat::keyOrderAndCaseDoNotMatter()
{
    const ParameterStore store = storeOf(2);
    QList<QByteArray> lines = profileText(store).split('\n');
    lines.removeLast(); // after the last CR LF
    // The first line is lower-cased, then an unknown Extra key follows, then all other lines in
    // reverse order, lower-cased.
    QList<QByteArray> shuffled{lines.takeFirst().toLower(), "Extra=kept\r"};
    while (!lines.isEmpty())
        shuffled.append(lines.takeLast().toLower());
    // A comment line in the middle must be skipped by the parser.
    shuffled.insert(5, "; a comment\r");
    const ProfileCheck check = readProfile(IniDocument::parse(shuffled.join('\n')));
    // The model value is compared exactly, so restore it after lower-casing.
    QCOMPARE(check.status, ProfileStatus::ModelMismatch);
    const qsizetype typeLine = shuffled.indexOf("type=orb-350tz\r");
    QVERIFY(typeLine > 0);
    // The model value is restored with the key upper-cased and no '\r', so this line ends in a
    // bare LF.
    shuffled[typeLine] = "TYPE=ORB-350TZ";
    const ProfileCheck fixed = readProfile(IniDocument::parse(shuffled.join('\n')));
    QCOMPARE(fixed.status, ProfileStatus::Ok);
    // The Extra key and the comment leave the data unchanged.
    QVERIFY(fixed.data == profileFromStore(store));
}

void TestProfileFormat::beyondMaximumIsNamedWithItsLine_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    // What upload, diff and the venue file print; LINE stands for the key's line.
    QTest::addColumn<QString>("refusal");

    const auto row = [](const char *name, const char *key, const char *value,
                        const QString &refusal) {
        QTest::newRow(name) << QByteArray(key) << QByteArray(value) << refusal;
    };
    row("MUSIC1 57Hz 21, one above its maximum", "Music0.0", "21",
        "x.Lumaroch:LINE: Music0.0=21 is beyond the setting's maximum 20");
    row("MUSIC1 57Hz 20, at its maximum", "Music0.0", "20", "");
    // The message shows the value trimmed of its blanks.
    row("MUSIC1 57Hz 99 written with blanks", "Music0.0", "  99 ",
        "x.Lumaroch:LINE: Music0.0=99 is beyond the setting's maximum 20");
    row("SUB Invert toggle 2", "Music0.17", "2",
        "x.Lumaroch:LINE: Music0.17=2 is beyond the setting's maximum 1");
    // 6.5 rounds to the even 6, which is within Out Limit's maximum. 6.6 rounds to 7 and is
    // refused, yet the message quotes the text "6.6".
    row("Out Limit 6.5 rounds to 6", "Music0.7", "6.5", "");
    row("Out Limit 6.6 rounds to 7", "Music0.7", "6.6",
        "x.Lumaroch:LINE: Music0.7=6.6 is beyond the setting's maximum 6");
    row("EFF2 REV H_Cut2 255", "Eff1.9", "255",
        "x.Lumaroch:LINE: Eff1.9=255 is beyond the setting's maximum 100");
    row("MIC VOL(SET) maximum 81", "VOL1.1", "81",
        "x.Lumaroch:LINE: VOL1.1=81 is beyond the setting's maximum 80");
    row("EFF start mode 8", "VOL2.2", "8",
        "x.Lumaroch:LINE: VOL2.2=8 is beyond the setting's maximum 7");
    row("INPUT index 4", "INPUTSELECT", "4",
        "x.Lumaroch:LINE: INPUTSELECT=4 is beyond the setting's maximum 3");
    // Not a byte at all: Import's own words, as before.
    row("Mic2.4 300 is no byte", "Mic2.4", "300",
        "x.Lumaroch: The imported data errors. (the value of Mic2.4)");
    // -1 is refused as no valid value, not as beyond the maximum, so it gets the general message
    // too.
    row("INPUT index -1 is below, not beyond", "INPUTSELECT", "-1",
        "x.Lumaroch: The imported data errors. (the value of INPUTSELECT)");
}

void TestProfileFormat::beyondMaximumIsNamedWithItsLine()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, refusal);
    // Comments above the keys, so that the line is not the key's place among the keys.
    const QByteArray text =
        factoryWith({{key, value}}).replace("[Main]", "; kept by hand\r\n;\r\n[Main]");
    const QList<QByteArray> lines = text.split('\n');
    int line = 0;
    // This finds the 1-based file line of the first line starting with "key=" and stops there.
    for (int i = 0; i < lines.size() && line == 0; ++i)
        line = lines[i].startsWith(key + '=') ? i + 1 : 0;
    // The line must come after the two comment lines and the section header.
    QVERIFY(line > 3);

    const ProfileCheck check = readProfile(IniDocument::parse(text));
    QCOMPARE(check.status, refusal.isEmpty() ? ProfileStatus::Ok : ProfileStatus::DataError);
    // An accepted profile gives an empty refusal. Otherwise LINE is replaced by the key's file
    // line.
    QCOMPARE(profileRefusalAt("x.Lumaroch", check),
             QString(refusal).replace("LINE", QString::number(line)));
}

// Applying a profile changes neither the modes nor the key index. A start level above the new
// maximum is lowered to it, and one below the new minimum is left as it is.
void TestProfileFormat::applyKeepsModesAndLowersStartLevels()
{
    ParameterStore store = factoryStore();
    store.musicMode = 4;
    store.micMode = 2;
    store.effMode = 21;
    store.keyIndex = 7;
    store.volSet[0].startLevel = 60; // above the new maximum 50: comes down
    store.volSet[1].startLevel = 10; // below the new minimum 20: stays
    // The profile is built from the random store so that it differs from the factory store it is
    // applied to.
    ProfileData profile = profileFromStore(storeOf(2));
    // Set 0 gets minimum 10, maximum 50 and start mode 3. The start level 60 in the store is above
    // 50.
    profile.vol[0] = {10, 50, 3};
    profile.vol[1] = {20, 70, 1};
    const ParameterStore before = store;
    applyProfileToStore(profile, store);
    QCOMPARE(int(store.musicMode), 4);
    QCOMPARE(int(store.micMode), 2);
    QCOMPARE(int(store.effMode), 21);
    QCOMPARE(int(store.keyIndex), 7);
    QCOMPARE(int(store.volSet[0].startLevel), 50);
    QCOMPARE(int(store.volSet[1].startLevel), 10);
    QCOMPARE(int(store.volSet[2].startLevel), int(before.volSet[2].startLevel));
    // Apply writes values only, so each cell's address stays as it was.
    QCOMPARE(store.cellAt(TableId::Eff, 1, 3).address, before.cellAt(TableId::Eff, 1, 3).address);
    // Apart from the preserved parts, the store now reads back as exactly the applied profile.
    QVERIFY(profileFromStore(store) == profile);
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestProfileFormat)
#include "tst_profileformat.moc"
