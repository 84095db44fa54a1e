// SPDX-License-Identifier: GPL-3.0-or-later
// Save and Import through the window's buttons: what a user saves comes back exactly, and a
// refused profile changes nothing on screen or in the store.
#include "FactoryValues.h"
#include "ParameterStore.h"
#include "SettingsCatalog.h"

#include "C_Button.h"
#include "C_Option.h"
#include "C_ScrollBar.h"
#include "MainPages.h"
#include "PagesWindow.h"
#include "VirtualWindowServices.h"
#include "VolSetPanel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tonvara;

namespace {

// Wires command 2 to import and command 3 to save before loading and showing. The window holds a
// temporary directory that is removed together with the window.
struct Window : PagesWindow
{
    QTemporaryDir dir;

    Window()
    {
        pages.setCommandAction(2, [this] { pages.importProfile(); });
        pages.setCommandAction(3, [this] { pages.saveProfile(); });
        load();
        host.show();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Queues the path as the save dialog's answer, then clicks command 3 as a user would.
    void save(const QString &path)
    {
        services.saveDialogAnswers.push_back(path);
        QTest::mouseClick(pages.commandButton(3), Qt::LeftButton, {}, QPoint(10, 10));
    }
    void import(const QString &path)
    {
        // Queues the path as the open dialog's answer before clicking command 2.
        services.openDialogAnswers.push_back(path);
        QTest::mouseClick(pages.commandButton(2), Qt::LeftButton, {}, QPoint(10, 10));
    }
    void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Every value a profile holds, and what the screen shows of the current modes.
    QList<int> screen() const
    {
        // The order is fixed: 16 MUSIC, 9 MIC and 8 KTV sliders, 9 VOL(SET) spin values, then
        // input, mute, lock and exciter. That makes 46 entries, compared as one list; the EFF
        // sliders are not read.
        QList<int> values;
        for (int i = 0; i < 16; ++i)
            values << pages.musicSlider(i)->value();
        for (int i = 0; i < 9; ++i)
            values << pages.micSlider(i)->value();
        for (int i = 0; i < 8; ++i)
            values << pages.ktvSlider(i)->value();
        for (int k = 0; k < 9; ++k)
            values << pages.volSet().spinValue(k);
        values << pages.selectedInput() << pages.muteOn() << pages.lockOn() << pages.exciterOn();
        return values;
    }
};

QByteArray factoryProfileWith(const QByteArray &key, const QByteArray &value)
{
    // Only the Type header and the one given key are written; every other key is left out of the
    // file.
    QByteArray text = "[Main]\r\nType=ORB-350TZ\r\n";
    text += key + "=" + value + "\r\n";
    return text;
}

} // namespace

class TestProfileUi : public QObject
{
    Q_OBJECT
private slots:
    void saveThenImportGivesBackWhatWasSaved();
    void refusedProfilesChangeNothing_data();
    void refusedProfilesChangeNothing();
    void volSetGroupsImportExactlyWhateverTheyHeld();
    void importDropsAPendingEditInTheGroup_data();
    void importDropsAPendingEditInTheGroup();
    void noInputSelectedRoundTrips();
    void profileNamedOnTheCommandLineIsImported_data();
    void profileNamedOnTheCommandLineIsImported();
    void profileNamedOnTheCommandLineThatDoesNotExist();
};

void TestProfileUi::saveThenImportGivesBackWhatWasSaved()
{
    Window w;
    // A store unlike the factory one: every cell, the switches, the VOL(SET) groups.
    for (TableId table : kAllTables)
        for (int row = 0; row < rowCount(table); ++row)
            for (int slot = 0; slot < slotCount(table); ++slot)
                w.store.cellAt(table, row, slot).value =
                    std::uint8_t((row * 7 + slot * 3) % (slotSpec(table, slot).maximum + 1));
    // The sliders reread the store so that screen() sees the new cells.
    w.pages.showCurrentModes();
    w.pages.setExciter(true);
    w.pages.setMute(true);
    w.pages.clearInputs();
    w.pages.selectInput(2);
    w.pages.applyVolSetGroup(0, 11, 22, 5);
    w.pages.applyVolSetGroup(2, 70, 75, 6);
    const ProfileData saved = w.pages.currentProfile();
    const QList<int> savedScreen = w.screen();

    // Saved without an extension; the file on disk gets .Lumaroch added.
    w.save(w.path(QStringLiteral("live")));
    QVERIFY(QFile::exists(w.path(QStringLiteral("live.Lumaroch"))));
    QVERIFY(w.services.messages.isEmpty());

    // Reset runs in between, so that the import has something to restore.
    QTest::mouseClick(w.pages.switchButton(2), Qt::LeftButton, {}, QPoint(5, 5)); // Reset
    QVERIFY(w.pages.currentProfile() != saved);

    w.import(w.path(QStringLiteral("live.Lumaroch")));
    // A successful import reports this single text.
    QCOMPARE(w.services.messageTexts(), QStringList{"All settings have been reset. "});
    QVERIFY(w.pages.currentProfile() == saved);
    QCOMPARE(w.screen(), savedScreen);
}

void TestProfileUi::refusedProfilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");
    const QString dataError = QStringLiteral("The imported data errors.");
    // Refused are 300, an empty value, a VOL start mode of 6, and a Type that differs only in
    // letter case.
    QTest::newRow("Mic2.4=300") << factoryProfileWith("Mic2.4", "300") << dataError;
    QTest::newRow("Mic2.4 empty") << factoryProfileWith("Mic2.4", "") << dataError;
    QTest::newRow("start mode out of range") << factoryProfileWith("VOL0.2", "6") << dataError;
    QTest::newRow("another model")
        << QByteArray("[Main]\r\nType=orb-350tz\r\nMusic0.0=3\r\n")
        << QStringLiteral("You import the files are not ORB-350TZ profile");
}

void TestProfileUi::refusedProfilesChangeNothing()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    Window w;
    // A full copy of the store, compared by == after the refusal.
    const ParameterStore before = w.store;
    const QList<int> screenBefore = w.screen();
    const QString path = w.path(QStringLiteral("bad.Lumaroch"));
    w.writeFile(path, contents);
    w.import(path);
    QCOMPARE(w.services.messageTexts(), QStringList{message});
    QCOMPARE(w.services.messages[0].icon, MessageIcon::Critical);
    QVERIFY(w.store == before);
    QCOMPARE(w.screen(), screenBefore);
}

void TestProfileUi::volSetGroupsImportExactlyWhateverTheyHeld()
{
    Window w;
    // The old groups' ranges exclude the incoming pairs, so any clamping against them would show
    // in the spin values.
    w.pages.applyVolSetGroup(0, 10, 40, 0); // maximum 40 below the profile's minimum
    w.pages.applyVolSetGroup(1, 60, 80, 0); // minimum 60 above the profile's maximum
    const QString path = w.path(QStringLiteral("vol.Lumaroch"));
    // Group 0 gets 50 and 70, group 1 gets 5 and 20, and the keys for group 2 are missing.
    w.writeFile(path, "[Main]\r\nType=ORB-350TZ\r\nVOL0.0=50\r\nVOL0.1=70\r\nVOL1.0=5\r\nVOL1.1=20\r\n");
    w.import(path);
    QVERIFY(w.services.messages.isEmpty());
    QCOMPARE(w.pages.spinValue(0), 50);
    QCOMPARE(w.pages.spinValue(1), 70);
    QCOMPARE(w.pages.spinValue(3), 5);
    QCOMPARE(w.pages.spinValue(4), 20);
    QCOMPARE(w.pages.volSet().startLevel(1), 20); // followed the maximum down from 30
    // Missing VOL keys take minimum 0, maximum 80, start mode 0.
    QCOMPARE(w.pages.spinValue(6), 0);
    QCOMPARE(w.pages.spinValue(7), 80);
}

void TestProfileUi::importDropsAPendingEditInTheGroup_data()
{
    QTest::addColumn<int>("index"); // entry typed into without Enter (group 0)
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("minLevel"); // the profile's pair
    QTest::addColumn<int>("maxLevel");
    QTest::newRow("pending Min 79, incoming 10/30") << 0 << "79" << 10 << 30;
    QTest::newRow("pending Max 05, incoming 10/15") << 1 << "05" << 10 << 15;
}

void TestProfileUi::importDropsAPendingEditInTheGroup()
{
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(int, minLevel);
    QFETCH(int, maxLevel);
    Window w;
    w.pages.applyVolSetGroup(0, 20, 80, 0);
    VolEntry *entry = w.pages.volSet().entry(index);
    // The entry is given focus and its text selected, then typed into without Enter, so the edit
    // is still pending when the import runs.
    entry->setFocus();
    entry->selectAll();
    QTest::keyClicks(entry, typed);
    QCOMPARE(entry->text(), typed);

    const QString path = w.path(QStringLiteral("pair.Lumaroch"));
    w.writeFile(path, QStringLiteral("[Main]\r\nType=ORB-350TZ\r\nVOL0.0=%1\r\nVOL0.1=%2\r\n")
                          .arg(minLevel)
                          .arg(maxLevel)
                          .toLatin1());
    w.import(path);
    QVERIFY(w.services.messages.isEmpty());
    QCOMPARE(w.pages.spinValue(0), minLevel);
    QCOMPARE(w.pages.spinValue(1), maxLevel);
    QCOMPARE(int(w.store.volSet[0].minLevel), minLevel);
    QCOMPARE(int(w.store.volSet[0].maxLevel), maxLevel);
    for (int i : {0, 1}) {
        VolEntry *e = w.pages.volSet().entry(i);
        QCOMPARE(e->text(), QString::number(i == 0 ? minLevel : maxLevel));
        // Both entries show the imported pair in black.
        QVERIFY(e->styleSheet().contains(QStringLiteral("color: #000000")));
    }
    // The Upload sends the spin bars: the pair as imported.
    const ProfileData profile = w.pages.currentProfile();
    QCOMPARE(int(profile.vol[0].minLevel), minLevel);
    QCOMPARE(int(profile.vol[0].maxLevel), maxLevel);
}

void TestProfileUi::noInputSelectedRoundTrips()
{
    Window w;
    // With no input selected, the save writes INPUTSELECT=3.
    w.pages.clearInputs();
    w.save(w.path(QStringLiteral("none.Lumaroch")));
    QFile file(w.path(QStringLiteral("none.Lumaroch")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\r\nINPUTSELECT=3\r\n"));
    // Another input is selected first, so the import has to change it back.
    w.pages.selectInput(1);
    w.import(w.path(QStringLiteral("none.Lumaroch")));
    QVERIFY(w.services.messages.isEmpty());
    QCOMPARE(w.pages.selectedInput(), int(kNoInput));
}

void TestProfileUi::profileNamedOnTheCommandLineIsImported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message"); // empty: taken in
    QTest::newRow("profile with a non-ASCII name")
        << u"Café 2.Lumaroch"_qs << factoryProfileWith("Music0.0", "3") << QString();
    QTest::newRow("name without the extension") << u"stage"_qs
                                                << factoryProfileWith("VOL0.1", "44") << QString();
    QTest::newRow("another model")
        << u"other.Lumaroch"_qs << QByteArray("[Main]\r\nType=orb-350t\r\nMusic0.0=3\r\n")
        << u"You import the files are not ORB-350TZ profile"_qs;
    QTest::newRow("bad value") << u"bad.Lumaroch"_qs << factoryProfileWith("Mic2.4", "300")
                               << u"The imported data errors."_qs;
}

// The name given to the editor is taken in exactly as Import takes the same file: the same
// values, the same one undo step, the same messages, and a refused file changes nothing.
void TestProfileUi::profileNamedOnTheCommandLineIsImported()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    // Two windows take the same file, one by name and one through the button, and must end alike.
    Window byName;
    const ParameterStore before = byName.store;
    const QString path = byName.path(name);
    byName.writeFile(path, contents);
    byName.pages.importProfileFile(path);

    Window byButton;
    byButton.import(path);

    QCOMPARE(byName.services.messageTexts(), byButton.services.messageTexts());
    QCOMPARE(byName.services.messageTexts(),
             message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(byName.store == byButton.store);
    QCOMPARE(byName.screen(), byButton.screen());
    // The store is unchanged exactly when a message is expected.
    QCOMPARE(byName.store == before, !message.isEmpty());
    // Both paths leave the same undo text.
    QCOMPARE(byName.pages.editor().undoText(), byButton.pages.editor().undoText());
}

void TestProfileUi::profileNamedOnTheCommandLineThatDoesNotExist()
{
    Window w;
    const ParameterStore before = w.store;
    const QString path = w.path(u"missing.Lumaroch"_qs);
    w.pages.importProfileFile(path);
    // The missing path appears with native separators in a critical message, and the store stays
    // as it was.
    QCOMPARE(w.services.messageTexts(),
             QStringList{QStringLiteral("The profile %1 does not exist.")
                             .arg(QDir::toNativeSeparators(path))});
    QCOMPARE(w.services.messages[0].icon, MessageIcon::Critical);
    QVERIFY(w.store == before);
}

QTEST_MAIN(TestProfileUi)
#include "tst_profileui.moc"
