// SPDX-License-Identifier: GPL-3.0-or-later
// Bulk Read and Upload on virtual time: the link joined to a simulated target over the
// in-memory line, a recording view, and once the real main-window pages.
#include "FactoryValues.h"
#include "ParameterStore.h"

#include "BulkTransfer.h"
#include "C_FlagBar.h"
#include "C_Option.h"
#include "C_ScrollBar.h"
#include "InMemoryLine.h"
#include "LinkView.h"
#include "MainPages.h"
#include "TargetCore.h"
#include "TargetLink.h"
#include "VirtualWindowServices.h"
#include "VolSetPanel.h"

#include <QWidget>
#include <QtTest>

#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace tonvara;

// Lets a test column carry Bytes, which interruptedRead_data uses for the setting the target holds
// instead of its pattern.
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

namespace {

using Bytes = std::vector<std::uint8_t>;
// The only device in the line's table, and the one the simulated target is attached to.
const QString kDevice = QStringLiteral("/dev/ttyT0");
// The message expected once the target stops answering in the middle of a Read, a comparison or an
// Upload.
const QString kTimeoutText =
    QStringLiteral("Target communication and connection timeout, disconnected.");
// Shown when an answer is beyond what the window's control can hold, or breaks the min/max rule;
// the rows in interruptedRead_data name each case.
const QString kReadErrorText = QStringLiteral("An error occurred while reading data from target.");
// Shown when a bulk operation is started with no connection; nothing is written in that case.
const QString kNotConnectedText = QStringLiteral("Is not connected to the target.");

// The tables as the target knows them: group, rows, mode of row 0, addresses slot by slot.
struct TableRule
{
    std::uint8_t group;
    int rows;
    std::uint8_t modeBase;
    // One address per slot; the slot number is the position in this list, and it is the same index
    // the store's cellAt and cellPattern use.
    std::vector<std::uint8_t> addresses;
};
// 6×18 + 6×9 + 2×8 + 2×10 = 198 cell frames. The last two rules share group 2 and differ only in
// their row modes (0.. and 20..). The 4 switch frames and 9 VOL(SET) frames bring a Read to 211.
// Adding the end frame brings an Upload to 212.
const std::vector<TableRule> kTableRules = {
    {0, 6, 0, {0, 1, 2, 3, 4, 5, 6, 29, 17, 18, 24, 23, 22, 27, 25, 26, 21, 28}},
    {1, 6, 0, {0, 1, 2, 3, 4, 5, 6, 8, 7}},
    {2, 2, 0, {82, 80, 98, 99, 10, 85, 83, 81}},
    {2, 2, 20, {82, 80, 98, 199, 130, 131, 132, 181, 110, 111}},
};
// kTableOrder[t] is the store's table for kTableRules[t]; the two lists must stay in the same
// order, or the store checks look at the wrong table.
const std::vector<TableId> kTableOrder = {TableId::Music, TableId::Mic, TableId::Ktv, TableId::Eff};

// A distinct value per cell, within the smallest slider range (0 to 3) plus a seed.
std::uint8_t cellPattern(std::size_t table, int row, int slot, int seed)
{
    // Always 0 to 3. Example: table 0, row 1, slot 2, seed 1 gives (0 + 5 + 1) % 4 = 2.
    return static_cast<std::uint8_t>(
        (table * 5 + static_cast<std::size_t>(row * 3 + slot) + static_cast<std::size_t>(seed)) %
        4);
}

// What a read keeps of the pattern: the music toggles read any answer but 0 as on, kept as 1.
std::uint8_t readPattern(std::size_t table, int row, int slot, int seed)
{
    const std::uint8_t answer = cellPattern(table, row, slot, seed);
    // Slots 16 and 17 of the music table are the two toggles. Example: row 0, slot 17, seed 1
    // answers 18 % 4 = 2, which is kept as 1.
    if (kTableOrder[table] == TableId::Music && slot >= 16)
        return answer != 0 ? 1 : 0;
    return answer;
}

// Unlike the link rig's view, this one records only what the bulk tests compare. Its link and
// store pointers must be set before the first progress or showCurrentModes call, since both
// dereference them.
struct RecordingView : LinkView
{
    const TargetLink *link = nullptr;
    const ParameterStore *store = nullptr;
    std::vector<bool> enabledCalls;
    // Keyed by the frames sent at the time of the call, so a second call at the same count
    // replaces the first.
    std::map<int, int> progressAt; // frames sent -> bar value
    int mute = -1, lock = -1, exciter = -1, input = -1;
    // Every call that would change what the window shows adds one; the tests expect 0 for
    // operations that must leave the editor alone.
    int applyCalls = 0; // anything a Read applies
    bool storeFilledBeforeShow = false;
    // Three per VOL(SET) group in the order min, max, start mode; expectedUpload reads spins[3k],
    // spins[3k + 1] and spins[3k + 2].
    std::array<int, 9> spins{10, 60, 1, 11, 61, 2, 12, 62, 3};
    std::map<int, VolSet> applied;
    // A copy of the store taken when the modes are shown; it lets a test prove the store was
    // filled before anything was displayed.
    ParameterStore storeAtShow;

    void setStatusCaption(const QString &) override {}
    void setStatusHint(const QString &) override {}
    void setMainWindowEnabled(bool enabled) override { enabledCalls.push_back(enabled); }
    void setProgressValue(int percent) override { progressAt[link->framesSent()] = percent; }
    void showNaturalKey() override {}
    void setStartLevel(int, int) override {}
    int startLevel(int) const override { return 0; }
    int maxEntryNumber(int) const override { return 80; }
    // The comma joins the recorded value and the count in one statement; the switch and input
    // setters below do the same.
    void setMute(bool on) override { mute = on, ++applyCalls; }
    void setLock(bool on) override { lock = on, ++applyCalls; }
    void setExciter(bool on) override { exciter = on, ++applyCalls; }
    void clearInputs() override { input = -1, ++applyCalls; }
    void selectInput(int index) override { input = index, ++applyCalls; }
    void showCurrentModes() override
    {
        storeAtShow = *store;
        ++applyCalls;
    }
    bool muteOn() const override { return mute == 1; }
    bool lockOn() const override { return lock == 1; }
    bool exciterOn() const override { return exciter == 1; }
    int selectedInput() const override { return input < 0 ? kNoInput : input; }
    int spinValue(int index) const override { return spins[static_cast<std::size_t>(index)]; }
    void applyVolSetGroup(int k, int minLevel, int maxLevel, int startMode) override
    {
        // The first VolSet field is left 0; only min, max and start mode are compared.
        applied[k] =
            VolSet{0, static_cast<std::uint8_t>(minLevel), static_cast<std::uint8_t>(maxLevel),
                   static_cast<std::uint8_t>(startMode)};
        ++applyCalls;
    }
};

// The link, a simulated target and the bulk operations; the view is a recording double or
// the real pages.
struct Rig
{
    // With pages, the real main-window pages are built on a fixed-size host, their set-up calls
    // run in this order, and they become the link's view; otherwise the recording double is.
    explicit Rig(bool withPages = false)
    {
        store = factoryStore();
        if (withPages) {
            host.resize(932, 674);
            pages = std::make_unique<MainPages>(services, store, &host);
            pages->placeTitleStrips();
            pages->loadAddresses();
            pages->placeMicRow();
            pages->styleContainers();
            pages->fillModeLists();
            pages->loadDefaults();
        }
        auto owned = std::make_unique<InMemoryLine>(services);
        line = owned.get();
        line->table = {kDevice};
        line->attachTarget(kDevice, target);
        // The link and the bulk operations get this same view, so what one shows the other reads
        // back.
        LinkView &view = pages ? static_cast<LinkView &>(*pages) : recorder;
        link = std::make_unique<TargetLink>(services, store, view, std::move(owned));
        // The pages need the link for their own sends; the destructor clears this again because
        // the link member is destroyed before the pages.
        if (pages)
            pages->setLink(link.get());
        // The recorder gets its pointers even when the pages are the view; connect sets them again
        // after it resets the recorder.
        recorder.link = link.get();
        recorder.store = &store;
        // Built last, so it is destroyed before the link it refers to.
        bulk = std::make_unique<BulkTransfer>(services, *link, store, view);
    }
    ~Rig()
    {
        if (pages)
            pages->setLink(nullptr);
    }

    bool connect()
    {
        link->start();
        // Up to 3 s of virtual time for the scan and synchronisation.
        const bool ok = services.runUntil([this] { return link->connected(); }, Millis{3000});
        // What the connection did is not the subject here.
        recorder = RecordingView{};
        recorder.link = link.get();
        recorder.store = &store;
        // Writes before this index belong to the connection; frames() and the timing checks start
        // here.
        mark = line->writes.size();
        return ok;
    }
    void read()
    {
        // The bar is measured against this total. The progress test expects 211 for a Read and 212
        // for an Upload, so it must be set before each operation.
        link->setFramesTotal(BulkTransfer::kReadFrames);
        bulk->readAllFromTarget();
    }
    // The read of a comparison: the same frames, the answers into a copy.
    void readCopy()
    {
        link->setFramesTotal(BulkTransfer::kReadFrames);
        // Stays empty when the read fails, which interruptedRead checks for both kinds of read.
        copy = bulk->readTargetSettings();
    }
    void upload()
    {
        link->setFramesTotal(BulkTransfer::kUploadFrames);
        bulk->uploadAllToTarget();
    }
    std::vector<Bytes> frames() const
    {
        // Only six-byte writes count as frames; single-byte writes are left out.
        std::vector<Bytes> result;
        for (std::size_t i = mark; i < line->writes.size(); ++i)
            if (line->writes[i].bytes.size() == 6)
                result.push_back(line->writes[i].bytes);
        return result;
    }
    // Every table cell, VOL(SET) number and switch of the target set to a pattern.
    void patternTarget(int seed)
    {
        // The target's cells get the same pattern that expectedUpload and readPattern compute,
        // keyed by rule index, row and slot.
        for (std::size_t t = 0; t < kTableRules.size(); ++t) {
            const TableRule &rule = kTableRules[t];
            for (int row = 0; row < rule.rows; ++row)
                for (std::size_t slot = 0; slot < rule.addresses.size(); ++slot)
                    target.setSetting(rule.group, static_cast<std::uint8_t>(rule.modeBase + row),
                                      rule.addresses[slot],
                                      cellPattern(t, row, static_cast<int>(slot), seed));
        }
        // Min 40 + k stays below max 70 + k, so a complete Read passes the min-above-max check.
        // The start modes are 5, 5 and 7.
        for (std::uint8_t k = 0; k < 3; ++k) {
            target.setSetting(Group::MinLevel, 0, k, static_cast<std::uint8_t>(40 + k));
            target.setSetting(Group::MaxLevel, 0, k, static_cast<std::uint8_t>(70 + k));
            target.setSetting(Group::StartMode, 0, k, k == 2 ? 7 : 5);
        }
    }

    VirtualWindowServices services;
    ParameterStore store;
    QWidget host;
    std::unique_ptr<MainPages> pages;
    RecordingView recorder;
    sim::TargetCore target;
    InMemoryLine *line = nullptr;
    std::unique_ptr<TargetLink> link;
    std::unique_ptr<BulkTransfer> bulk;
    std::size_t mark = 0;
    std::optional<ProfileData> copy;
};

Bytes frame(std::uint8_t command, std::uint8_t group, std::uint8_t mode, std::uint8_t address,
            std::uint8_t value)
{
    // Six bytes: a fixed first byte, then the command and the four fields. The expectations use
    // 0x01 for a read, 0x00 for a write and 0xEF for the upload's end.
    return {0xCD, command, group, mode, address, value};
}

// The Read: every cell table by table and row by row, the switches, then min, max and mode
// of each VOL(SET) group.
std::vector<Bytes> expectedRead()
{
    // Read frames carry value 0; only the answer brings the setting.
    std::vector<Bytes> frames;
    for (const TableRule &rule : kTableRules)
        for (int row = 0; row < rule.rows; ++row)
            for (std::uint8_t address : rule.addresses)
                frames.push_back(frame(0x01, rule.group,
                                       static_cast<std::uint8_t>(rule.modeBase + row), address, 0));
    // Mute, lock, exciter and input, as the rows of switchAnswers_data pair them.
    for (std::uint8_t group : {7, 8, 10, 12})
        frames.push_back(frame(0x01, group, 0, 0, 0));
    // Per VOL(SET) group: min (4), max (5), then start mode (3). A min is therefore only checked
    // against its max one frame after it arrives.
    for (std::uint8_t k = 0; k < 3; ++k)
        for (std::uint8_t group : {4, 5, 3})
            frames.push_back(frame(0x01, group, 0, k, 0));
    return frames;
}

// The Upload: every cell with its value, VOL(SET) groups before the switches, then the end.
std::vector<Bytes> expectedUpload(int seed, const std::array<int, 9> &spins, int mute, int lock,
                                  int exciter, int input)
{
    // The same cell order as the Read, each frame now carrying the pattern value of that cell.
    std::vector<Bytes> frames;
    for (std::size_t t = 0; t < kTableRules.size(); ++t) {
        const TableRule &rule = kTableRules[t];
        for (int row = 0; row < rule.rows; ++row)
            for (std::size_t slot = 0; slot < rule.addresses.size(); ++slot)
                frames.push_back(
                    frame(0x00, rule.group, static_cast<std::uint8_t>(rule.modeBase + row),
                          rule.addresses[slot], cellPattern(t, row, static_cast<int>(slot), seed)));
    }
    // The VOL(SET) values come from the view's spins, not from the store.
    for (std::uint8_t k = 0; k < 3; ++k) {
        frames.push_back(frame(0x00, 4, 0, k, static_cast<std::uint8_t>(spins[3 * k])));
        frames.push_back(frame(0x00, 5, 0, k, static_cast<std::uint8_t>(spins[3 * k + 1])));
        frames.push_back(frame(0x00, 3, 0, k, static_cast<std::uint8_t>(spins[3 * k + 2])));
    }
    // In an Upload the switches follow the VOL(SET) groups; in a Read they come before them. The
    // mute frame is therefore the 208th.
    frames.push_back(frame(0x00, 7, 0, 0, static_cast<std::uint8_t>(mute)));
    frames.push_back(frame(0x00, 8, 0, 0, static_cast<std::uint8_t>(lock)));
    frames.push_back(frame(0x00, 10, 0, 0, static_cast<std::uint8_t>(exciter)));
    frames.push_back(frame(0x00, 12, 0, 0, static_cast<std::uint8_t>(input)));
    // The last frame; the target's uploadEnded() turns true only once it has received this.
    frames.push_back(frame(0xEF, 0, 0, 0, 0));
    return frames;
}

} // namespace

class TestBulk : public QObject
{
    Q_OBJECT

  private slots:
    void readTakesEverySetting();
    void readIntoACopyLeavesTheEditor();
    void uploadSendsEverySetting_data();
    void uploadSendsEverySetting();
    void progress_data();
    void progress();
    void switchAnswers_data();
    void switchAnswers();
    void interruptedRead_data();
    void interruptedRead();
    void interruptedUpload();
    void rawReadKeepsAnswersBeyondTheirMaximum();
    void notConnected_data();
    void notConnected();
    void mutePause_data();
    void mutePause();
    void readOnTheRealWindow_data();
    void readOnTheRealWindow();
};

void TestBulk::readTakesEverySetting()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.patternTarget(1);
    rig.read();

    const std::vector<Bytes> frames = rig.frames();
    // 198 cells, 4 switches and 9 VOL(SET) frames.
    QCOMPARE(frames.size(), std::size_t{211});
    QVERIFY(frames == expectedRead());
    QVERIFY(rig.services.messages.isEmpty());
    // The window is disabled once for the whole Read and enabled once at its end.
    QCOMPARE(rig.recorder.enabledCalls, (std::vector<bool>{false, true}));
    QVERIFY(!rig.link->progressActive());

    // The tables were in the store before they were shown.
    for (std::size_t t = 0; t < kTableOrder.size(); ++t) {
        const TableRule &rule = kTableRules[t];
        for (int row = 0; row < rule.rows; ++row)
            for (int slot = 0; slot < static_cast<int>(rule.addresses.size()); ++slot) {
                const std::uint8_t want = readPattern(t, row, slot, 1);
                QCOMPARE(rig.store.cellAt(kTableOrder[t], row, slot).value, want);
                // Equal values in storeAtShow show that the store held the answers when
                // showCurrentModes ran.
                QCOMPARE(rig.recorder.storeAtShow.cellAt(kTableOrder[t], row, slot).value, want);
            }
    }
    for (int k = 0; k < 3; ++k) {
        QVERIFY(rig.recorder.applied.contains(k));
        const VolSet &v = rig.recorder.applied[k];
        QCOMPARE(int(v.minLevel), 40 + k);
        QCOMPARE(int(v.maxLevel), 70 + k);
        QCOMPARE(int(v.startMode), k == 2 ? 7 : 5);
    }
}

void TestBulk::readIntoACopyLeavesTheEditor()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.patternTarget(1);
    rig.target.setSetting(Group::Mute, 0, 0, 1);
    // Any answer but 0 reads as on, so 4 gives an exciter that is on.
    rig.target.setSetting(Group::Exciter, 0, 0, 4);
    rig.target.setSetting(Group::InputSelect, 0, 0, 2);
    const ParameterStore before = rig.store;
    rig.readCopy();

    QVERIFY(rig.frames() == expectedRead());
    QVERIFY(rig.services.messages.isEmpty());
    QCOMPARE(rig.recorder.enabledCalls, (std::vector<bool>{false, true}));
    // The last bar value is taken at the highest frame count.
    QCOMPARE(rig.recorder.progressAt.rbegin()->second, 100);
    QVERIFY(!rig.link->progressActive());
    // The editor is as it was: nothing stored, nothing shown.
    QVERIFY(rig.store == before);
    // Nothing was applied to the view, besides the store comparison above.
    QCOMPARE(rig.recorder.applyCalls, 0);

    QVERIFY(rig.copy.has_value());
    const ProfileData &copy = *rig.copy;
    for (std::size_t t = 0; t < kTableOrder.size(); ++t)
        for (int row = 0; row < kTableRules[t].rows; ++row)
            for (int slot = 0; slot < int(kTableRules[t].addresses.size()); ++slot)
                QCOMPARE(copy.value(kTableOrder[t], row, slot), readPattern(t, row, slot, 1));
    QVERIFY(copy.mute);
    QVERIFY(!copy.lock);
    QVERIFY(copy.exciter);
    QCOMPARE(int(copy.inputSelect), 2);
    for (int k = 0; k < 3; ++k) {
        const ProfileVolGroup &v = copy.vol[std::size_t(k)];
        QCOMPARE(int(v.minLevel), 40 + k);
        QCOMPARE(int(v.maxLevel), 70 + k);
        QCOMPARE(int(v.startMode), k == 2 ? 7 : 5);
    }
}

void TestBulk::uploadSendsEverySetting_data()
{
    QTest::addColumn<int>("lock");
    QTest::addColumn<int>("exciter");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("wireInput");

    // Columns: lock, exciter, the view's input, and the value expected on the line.
    QTest::newRow("BGM selected, lock on") << 1 << 0 << 1 << 1;
    // With no input selected (-1) the frame carries 3.
    QTest::newRow("no input selected sends 3") << 0 << 1 << -1 << 3;
}

void TestBulk::uploadSendsEverySetting()
{
    QFETCH(int, lock);
    QFETCH(int, exciter);
    QFETCH(int, input);
    QFETCH(int, wireInput);

    Rig rig;
    QVERIFY(rig.connect());
    // The store holds the seed-2 pattern, which the expected frames below rebuild independently.
    for (std::size_t t = 0; t < kTableOrder.size(); ++t)
        for (int row = 0; row < kTableRules[t].rows; ++row)
            for (int slot = 0; slot < static_cast<int>(kTableRules[t].addresses.size()); ++slot)
                rig.store.cellAt(kTableOrder[t], row, slot).value = cellPattern(t, row, slot, 2);
    // Mute on avoids the 1.5 s pause after a mute-off frame (see mutePause).
    rig.recorder.mute = 1;
    rig.recorder.lock = lock;
    rig.recorder.exciter = exciter;
    rig.recorder.input = input;
    const ParameterStore before = rig.store;
    rig.upload();

    QVERIFY(rig.frames() == expectedUpload(2, rig.recorder.spins, 1, lock, exciter, wireInput));
    QVERIFY(rig.target.uploadEnded());
    // An Upload only reads the store and the view; it must not change the store.
    QVERIFY(rig.store == before);
    QVERIFY(rig.services.messages.isEmpty());
    QCOMPARE(rig.recorder.enabledCalls, (std::vector<bool>{false, true}));
    // Nothing is applied to the view either.
    QCOMPARE(rig.recorder.applyCalls, 0);
}

void TestBulk::progress_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QList<int>>("expected"); // frame, value pairs

    // The bar is truncated: 5/211 gives 2, 10/211 gives 4, 210/211 gives 99, and the last frame
    // gives 100.
    QTest::newRow("Read of 211") << false << QList<int>{5, 2, 10, 4, 210, 99, 211, 100};
    // The same for 212 frames: 5/212 gives 2 and 210/212 gives 99.06, truncated to 99.
    QTest::newRow("Upload of 212") << true << QList<int>{5, 2, 10, 4, 210, 99, 212, 100};
}

void TestBulk::progress()
{
    QFETCH(bool, upload);
    QFETCH(QList<int>, expected);

    Rig rig;
    QVERIFY(rig.connect());
    // Mute on keeps the upload free of its pause; the Read ignores this.
    rig.recorder.mute = 1;
    upload ? rig.upload() : rig.read();

    const std::map<int, int> &bar = rig.recorder.progressAt;
    for (qsizetype i = 0; i < expected.size(); i += 2) {
        QVERIFY2(bar.contains(expected[i]), qPrintable(QString::number(expected[i])));
        QCOMPARE(bar.at(expected[i]), expected[i + 1]);
    }
    // Only every fifth frame and the last move the bar.
    const int total = upload ? 212 : 211;
    // Every key in the map is a frame count at which the bar was set.
    for (const auto &[framesSent, value] : bar)
        QVERIFY2(framesSent % 5 == 0 || framesSent == total,
                 qPrintable(QString::number(framesSent)));
    QVERIFY(!rig.link->progressActive());
}

void TestBulk::switchAnswers_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("answer");
    // For the switch rows, shown is the expected 0 or 1.
    QTest::addColumn<int>("shown"); // -1: no input option selected

    // Input answers outside the three options (5, 3) leave no option selected and store kNoInput.
    QTest::newRow("input 5 selects none") << 12 << 5 << -1;
    QTest::newRow("input 3 selects none") << 12 << 3 << -1;
    QTest::newRow("input 2 selects AUX") << 12 << 2 << 2;
    QTest::newRow("mute 0 clears") << 7 << 0 << 0;
    QTest::newRow("mute 1 selects") << 7 << 1 << 1;
    QTest::newRow("lock 0 clears") << 8 << 0 << 0;
    QTest::newRow("exciter 9 is on") << 10 << 9 << 1;
}

void TestBulk::switchAnswers()
{
    QFETCH(int, group);
    QFETCH(int, answer);
    QFETCH(int, shown);

    Rig rig;
    QVERIFY(rig.connect());
    // The opposite of what the answer should bring, so a change shows.
    rig.store.mute = rig.store.lock = rig.store.exciter = (shown != 1);
    // Mode 0, address 0 is what the switch read frames ask for.
    rig.target.setSetting(static_cast<std::uint8_t>(group), 0, 0,
                          static_cast<std::uint8_t>(answer));
    rig.read();

    QVERIFY(rig.services.messages.isEmpty());
    const RecordingView &v = rig.recorder;
    switch (group) {
    case 7:
        QCOMPARE(v.mute, shown);
        QCOMPARE(int(rig.store.mute), shown);
        break;
    case 8:
        QCOMPARE(v.lock, shown);
        QCOMPARE(int(rig.store.lock), shown);
        break;
    case 10:
        QCOMPARE(v.exciter, shown);
        QCOMPARE(int(rig.store.exciter), shown);
        break;
    default:
        QCOMPARE(v.input, shown);
        // With no option shown, the store holds kNoInput instead of -1.
        QCOMPARE(int(rig.store.inputSelect), shown < 0 ? int(kNoInput) : shown);
        break;
    }
}

void TestBulk::interruptedRead_data()
{
    QTest::addColumn<bool>("intoCopy");   // the read of a comparison, not the Read
    QTest::addColumn<int>("silentAfter"); // frames of the Read answered, -1: all
    QTest::addColumn<Bytes>("answers");   // group, mode, address, value the target holds instead
    QTest::addColumn<int>("framesSent");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("refusal"); // the answer named on standard error and refusal()

    // The icons as ints, so the column compares with the icon cast below.
    const int warning = int(MessageIcon::Warning);
    const int critical = int(MessageIcon::Critical);
    for (const bool intoCopy : {false, true}) {
        const char *read = intoCopy ? "comparison" : "Read";
        // 100 frames sent, the 100th unanswered; the bar was last set at 100, and 100/211
        // truncates to 47.
        QTest::addRow("%s: 100th frame unanswered", read)
            << intoCopy << 99 << Bytes{} << 100 << 47 << kTimeoutText << warning << QString();
        // The bar reaches 100 when the 211th frame is sent, even though no answer comes.
        QTest::addRow("%s: last frame unanswered", read)
            << intoCopy << 210 << Bytes{} << 211 << 100 << kTimeoutText << warning << QString();
        // An answer the control or spin bar cannot hold ends the read where it arrives with the
        // window's own message; refusal() names it.
        QTest::addRow("%s: MUSIC2 1KHz 200 above its slider", read)
            << intoCopy << -1 << Bytes{0, 1, 3, 200} << 22 << 9
            << kReadErrorText << critical << QStringLiteral("Music1.3=200 is beyond the setting's maximum 20");
        // EFF row 1, slot 7 comes after 178 frames of earlier tables and 10 of EFF row 0: frame
        // 196, bar from 195 = 92.
        QTest::addRow("%s: EFF2 REV DLY 41 above its slider", read)
            << intoCopy << -1 << Bytes{2, 21, 181, 41} << 196 << 92
            << kReadErrorText << critical << QStringLiteral("Eff1.7=41 is beyond the setting's maximum 40");
        // The VOL(SET) frames start after 202 frames; the second group's min is frame 206, and the
        // bar from 205 gives 97.
        QTest::addRow("%s: MIC min 81 above the spin bar", read)
            << intoCopy << -1 << Bytes{4, 0, 1, 81} << 206 << 97
            << kReadErrorText << critical << QStringLiteral("VOL1.0=81 is beyond the setting's maximum 80");
        // The third group's max is frame 210, and 210/211 gives 99.
        QTest::addRow("%s: EFF max 81 above the spin bar", read)
            << intoCopy << -1 << Bytes{5, 0, 2, 81} << 210 << 99
            << kReadErrorText << critical << QStringLiteral("VOL2.1=81 is beyond the setting's maximum 80");
        // The min, frame 203, is in range on its own; the refusal comes only with its max at frame
        // 204, and the bar was last set at 200 (94).
        QTest::addRow("%s: MUSIC min 71 above max 70", read)
            << intoCopy << -1 << Bytes{4, 0, 0, 71} << 204 << 94
            << kReadErrorText << critical << QStringLiteral("VOL0.0=71 is above the maximum VOL0.1=70");
        // The first group's start mode is frame 205; its maximum is 5.
        QTest::addRow("%s: MUSIC start mode 6 is above the spin bar", read)
            << intoCopy << -1 << Bytes{3, 0, 0, 6} << 205 << 97
            << kReadErrorText << critical << QStringLiteral("VOL0.2=6 is beyond the setting's maximum 5");
        // The third group's start mode is the last frame, 211; its maximum is 7.
        QTest::addRow("%s: EFF start mode 8 is above the spin bar", read)
            << intoCopy << -1 << Bytes{3, 0, 2, 8} << 211 << 100
            << kReadErrorText << critical << QStringLiteral("VOL2.2=8 is beyond the setting's maximum 7");
    }
}

void TestBulk::interruptedRead()
{
    QFETCH(bool, intoCopy);
    QFETCH(int, silentAfter);
    QFETCH(Bytes, answers);
    QFETCH(int, framesSent);
    QFETCH(int, bar);
    QFETCH(QString, message);
    QFETCH(int, icon);
    QFETCH(QString, refusal);

    Rig rig;
    QVERIFY(rig.connect());
    rig.patternTarget(3);
    if (!answers.empty())
        rig.target.setSetting(answers[0], answers[1], answers[2], answers[3]);
    if (silentAfter >= 0)
        rig.target.options().silentAfter = rig.target.framesReceivedCount() + silentAfter;
    const ParameterStore before = rig.store;
    intoCopy ? rig.readCopy() : rig.read();

    // Neither kind of read may leave a copy behind after a failure.
    QVERIFY(!rig.copy.has_value());
    QCOMPARE(int(rig.frames().size()), framesSent);
    QCOMPARE(rig.recorder.progressAt.rbegin()->second, bar);
    // Exactly one message, however the read ended.
    QCOMPARE(rig.services.messageTexts(), QStringList{message});
    QCOMPARE(int(rig.services.messages.first().icon), icon);
    QCOMPARE(rig.bulk->refusal(), refusal);
    // Nothing of the partial answers reaches the editor.
    QVERIFY(rig.store == before);
    QCOMPARE(rig.recorder.applyCalls, 0);
    QCOMPARE(rig.recorder.enabledCalls, (std::vector<bool>{false, true}));
    QVERIFY(!rig.link->progressActive());
}

void TestBulk::rawReadKeepsAnswersBeyondTheirMaximum()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.patternTarget(3);
    // What the window refuses, each kept as the target answered it.
    rig.target.setSetting(0, 1, 3, 200); // Music1.3, slider top 20
    rig.target.setSetting(4, 0, 0, 71);  // MUSIC minimum above its maximum 70
    rig.target.setSetting(5, 0, 1, 95);  // MIC maximum, spin bar top 80
    rig.target.setSetting(3, 0, 2, 8);   // EFF start mode, spin bar top 7
    // Group 0, mode 0, address 28 is music row 0, slot 17.
    rig.target.setSetting(0, 0, 28, 9);  // SUB Invert, a toggle: read as on, as the window does
    const ParameterStore before = rig.store;
    rig.link->setFramesTotal(BulkTransfer::kReadFrames);
    ProfileData held;
    // The raw read completes with no message and no refusal, keeping each answer as the target
    // gave it.
    QCOMPARE(rig.bulk->readRawSettings(held), BulkTransfer::Result::Done);

    QCOMPARE(rig.frames(), expectedRead());
    QVERIFY(rig.services.messages.isEmpty());
    QCOMPARE(int(held.value(TableId::Music, 1, 3)), 200);
    QCOMPARE(int(held.vol[0].minLevel), 71);
    QCOMPARE(int(held.vol[0].maxLevel), 70);
    QCOMPARE(int(held.vol[1].maxLevel), 95);
    QCOMPARE(int(held.vol[2].startMode), 8);
    QCOMPARE(int(held.value(TableId::Music, 0, 17)), 1);
    // A cell with no special value, still read with its pattern.
    QCOMPARE(int(held.value(TableId::Mic, 2, 4)), int(readPattern(1, 2, 4, 3)));
    // The editor is left as it was.
    QVERIFY(rig.store == before);
    QCOMPARE(rig.recorder.applyCalls, 0);
    QVERIFY(rig.bulk->refusal().isEmpty());
}

void TestBulk::interruptedUpload()
{
    Rig rig;
    QVERIFY(rig.connect());
    // Mute on, so no pause shifts the timing.
    rig.recorder.mute = 1;
    // 149 frames are answered; the 150th goes out and times out.
    rig.target.options().silentAfter = rig.target.framesReceivedCount() + 149;
    rig.upload();

    const std::vector<Bytes> frames = rig.frames();
    QCOMPARE(frames.size(), std::size_t{150});
    QVERIFY(frames.back() != frame(0xEF, 0, 0, 0, 0));
    QVERIFY(!rig.target.uploadEnded());
    QCOMPARE(rig.services.messageTexts(), QStringList{kTimeoutText});
    QCOMPARE(rig.recorder.enabledCalls, (std::vector<bool>{false, true}));
    QVERIFY(!rig.link->progressActive());
    // Nothing of the upload follows later either (the scan probes again meanwhile).
    rig.services.advance(Millis{10000});
    std::size_t uploadFrames = 0;
    for (const Bytes &f : rig.frames())
        uploadFrames += f[1] == 0x00 || f[1] == 0xEF;
    QCOMPARE(uploadFrames, std::size_t{150});
}

void TestBulk::notConnected_data()
{
    QTest::addColumn<int>("operation"); // 0 Read, 1 Upload, 2 the read of a comparison
    QTest::newRow("Read") << 0;
    QTest::newRow("Upload") << 1;
    QTest::newRow("comparison") << 2;
}

void TestBulk::notConnected()
{
    QFETCH(int, operation);

    Rig rig;
    // With no devices and no connect call, the link never connects.
    rig.line->table.clear(); // nothing to connect to
    const ParameterStore before = rig.store;
    operation == 0 ? rig.read() : (operation == 1 ? rig.upload() : rig.readCopy());

    // A single warning is the only effect; the checks that follow confirm nothing was written,
    // shown or stored.
    QCOMPARE(rig.services.messageTexts(), QStringList{kNotConnectedText});
    QCOMPARE(rig.services.messages.first().icon, MessageIcon::Warning);
    QVERIFY(rig.line->writes.empty());
    QVERIFY(rig.recorder.progressAt.empty());
    QVERIFY(rig.recorder.enabledCalls.empty());
    QVERIFY(rig.store == before);
    QVERIFY(!rig.copy.has_value());
    QVERIFY(!rig.link->progressActive());
}

void TestBulk::mutePause_data()
{
    QTest::addColumn<int>("mute");
    QTest::addColumn<bool>("paused");
    QTest::newRow("mute off waits 1.5 s") << 0 << true;
    QTest::newRow("mute on does not wait") << 1 << false;
}

void TestBulk::mutePause()
{
    QFETCH(int, mute);
    QFETCH(bool, paused);

    Rig rig;
    QVERIFY(rig.connect());
    rig.recorder.mute = mute;
    // The pauses of the connection are discarded, so only the upload's count.
    rig.services.pauses.clear();
    rig.upload();

    // The pause follows only a mute frame carrying 0, and only once.
    QCOMPARE(rig.services.pauses, paused ? QList<Millis>{Millis{1500}} : QList<Millis>{});
    // The mute frame is the 208th; the next one goes out once it is acknowledged.
    std::vector<Millis> at;
    for (std::size_t i = rig.mark; i < rig.line->writes.size(); ++i)
        if (rig.line->writes[i].bytes.size() == 6)
            at.push_back(rig.line->writes[i].at);
    QCOMPARE(at.size(), std::size_t{212});
    // Index 207: 198 cell frames and 9 VOL(SET) frames come before it.
    QCOMPARE(rig.frames()[207], frame(0x00, 7, 0, 0, static_cast<std::uint8_t>(mute)));
    // The gap between the mute frame and the next one holds the 1.5 s pause when mute is off;
    // otherwise it is only the answer time.
    const Millis gap = at[208] - at[207];
    QVERIFY2(paused ? gap >= Millis{1500} : gap < Millis{100},
             qPrintable(QString::number(gap.count())));
}

// One screen state of everything a Read may change, besides the bar and the status label.
struct Screen
{
    std::vector<int> values;
    QStringList entries;
    bool operator==(const Screen &) const = default;
};

// Sixteen music sliders (the music table's other two slots are flag bars), 9 mic, 8 KTV and 10
// EFF. Also the three flag bars, the input and switch buttons, the start levels, and the nine
// VOL(SET) spins with their entry texts.
static Screen screenOf(const MainPages &pages)
{
    Screen s;
    for (int i = 0; i < 16; ++i)
        s.values.push_back(pages.musicSlider(i)->value());
    for (int i = 0; i < 9; ++i)
        s.values.push_back(pages.micSlider(i)->value());
    for (int i = 0; i < 8; ++i)
        s.values.push_back(pages.ktvSlider(i)->value());
    for (int i = 0; i < 10; ++i)
        s.values.push_back(pages.effSlider(i)->value());
    for (int n = 1; n <= 3; ++n)
        s.values.push_back(pages.flagBar(n)->value());
    for (int k = 0; k < 3; ++k) {
        s.values.push_back(pages.inputButton(k)->value());
        s.values.push_back(pages.switchButton(k)->value());
        s.values.push_back(pages.startLevel(k));
    }
    for (int i = 0; i < 9; ++i) {
        s.values.push_back(pages.spinValue(i));
        s.entries.append(pages.volSet().entry(i)->text());
    }
    return s;
}

void TestBulk::readOnTheRealWindow_data()
{
    QTest::addColumn<int>("silentAfter"); // -1: every frame answered
    QTest::newRow("complete read shows the target") << -1;
    QTest::newRow("100th frame unanswered leaves the screen") << 99;
}

void TestBulk::readOnTheRealWindow()
{
    QFETCH(int, silentAfter);

    Rig rig(/*withPages=*/true);
    QVERIFY(rig.connect());
    MainPages &pages = *rig.pages;
    // Levels below the target's: a minimum taken before its maximum would stop at 30.
    for (int k = 0; k < 3; ++k)
        pages.applyVolSetGroup(k, 10, 30, 0);
    rig.patternTarget(4);
    rig.target.setSetting(Group::Mute, 0, 0, 1);
    rig.target.setSetting(Group::Lock, 0, 0, 1);
    rig.target.setSetting(Group::Exciter, 0, 0, 1);
    rig.target.setSetting(Group::InputSelect, 0, 0, 2);
    if (silentAfter >= 0)
        rig.target.options().silentAfter = rig.target.framesReceivedCount() + silentAfter;
    // A pending (uncommitted) Min: the Read overwrites it; an unfinished one leaves it as typed.
    VolEntry *pendingMin = pages.volSet().entry(0);
    // The text "79" is typed but never committed, so only the entry holds it.
    pendingMin->selectAll();
    QTest::keyClicks(pendingMin, "79");
    QCOMPARE(pendingMin->text(), QStringLiteral("79"));
    const ParameterStore storeBefore = rig.store;
    const Screen screenBefore = screenOf(pages);
    rig.read();

    QVERIFY(pages.host()->isEnabled());
    // A silent read must leave every value, and the typed 79, exactly as they were.
    if (silentAfter >= 0) {
        QCOMPARE(rig.services.messageTexts(), QStringList{kTimeoutText});
        QVERIFY(rig.store == storeBefore);
        QVERIFY(screenOf(pages) == screenBefore);
        return;
    }
    QVERIFY(rig.services.messages.isEmpty());
    for (int i = 0; i < 16; ++i)
        QCOMPARE(pages.musicSlider(i)->value(), int(cellPattern(0, 0, i, 4)));
    // The flag bars show the music toggles: on for any pattern but 0.
    QCOMPARE(pages.flagBar(2)->value(), cellPattern(0, 0, 16, 4) != 0);
    QCOMPARE(pages.flagBar(3)->value(), cellPattern(0, 0, 17, 4) != 0);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(pages.micSlider(i)->value(), int(cellPattern(1, 0, i, 4)));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(pages.ktvSlider(i)->value(), int(cellPattern(2, 0, i, 4)));
    QVERIFY(pages.muteOn() && pages.lockOn() && pages.exciterOn());
    QCOMPARE(pages.selectedInput(), 2);
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(pages.spinValue(3 * k), 40 + k);
        QCOMPARE(pages.spinValue(3 * k + 1), 70 + k);
        QCOMPARE(pages.spinValue(3 * k + 2), k == 2 ? 7 : 5);
        const VolSet &v = rig.store.volSet[static_cast<std::size_t>(k)];
        QCOMPARE(int(v.minLevel), 40 + k);
        QCOMPARE(int(v.maxLevel), 70 + k);
        // The typed 79 is replaced by the minimum read from the target.
        QCOMPARE(pages.volSet().entry(3 * k)->text(), QString::number(40 + k));
    }
    QVERIFY(pendingMin->styleSheet().contains(QStringLiteral("color: #000000")));
    // The third group's start mode 7 is shown by name.
    QCOMPARE(pages.volSet().entry(8)->text(), QStringLiteral("EFF4"));
}

QTEST_MAIN(TestBulk)
#include "tst_bulk.moc"
