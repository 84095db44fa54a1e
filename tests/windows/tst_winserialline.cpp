// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 serial line on COM ports of a Wine prefix linked to the simulator's pseudo-terminals:
// the table Windows lists, open failures in Windows' terms, an exchange with the target, the
// purge of configure, and a line whose other end closes. Each wait is bounded, so a broken line
// fails the test rather than hanging it; nothing is timed.
#include "RS232Port.h"
#include "SystemSerialLine.h"
#include "WinPortTable.h"
#include "WinSerialLine.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <array>

using namespace tonvara;

Q_DECLARE_METATYPE(tonvara::OpenFailure)

namespace {

constexpr int kWaitMs = 5000;
constexpr std::array<std::uint8_t, 6> kIdentify{0xCD, 0xE2, 0x00, 0x00, 0x00, 0x6E};

// The port the script prepared for this role, e.g. COM15.
QString port(const char *role)
{
    return qEnvironmentVariable(role);
}

// Waits (bounded) until the line holds count bytes, reading none of them.
bool waitForBytes(WinSerialLine &line, qint64 count)
{
    QSignalSpy ready(&line, &SerialLine::readyRead);
    while (line.bytesAvailable() < count) {
        if (!ready.wait(kWaitMs))
            return line.bytesAvailable() >= count;
    }
    return true;
}

} // namespace

class TestWinSerialLine : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void tableListsThePortsWindowsLists();
    void openFailures_data();
    void openFailures();
    void identifyIsAnsweredWithTheModelByte();
    void configureDropsWhatCameBefore();
    void closedOtherEndIsOneLostLine();
};

void TestWinSerialLine::initTestCase()
{
    for (const char *role : {"TONVARA_TEST_TARGET_PORT", "TONVARA_TEST_CLOSING_PORT",
                             "TONVARA_TEST_HELD_PORT", "TONVARA_TEST_ABSENT_PORT"}) {
        QVERIFY2(!port(role).isEmpty(),
                 qPrintable(QStringLiteral("%1 is not set: run scripts/windows-acceptance")
                                .arg(QLatin1String(role))));
    }
    qunsetenv("TONVARA_PORTS");
}

void TestWinSerialLine::tableListsThePortsWindowsLists()
{
    // The script lists the target's port in SERIALCOMM; it lies past COM12.
    const int number = windowsComNumber(port("TONVARA_TEST_TARGET_PORT"));
    QVERIFY(number > RS232Port::kMaxPortNumber);
    WinSerialLine line;
    const QStringList table = line.portTable();
    QVERIFY(table.size() >= number);
    QCOMPARE(table.at(number - 1), QStringLiteral("\\\\.\\COM%1").arg(number));
    QCOMPARE(highestPortNumber(table), int(table.size()));
    QVERIFY(line.tableNamesAbsentPorts());
}

void TestWinSerialLine::openFailures_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<OpenFailure>("failure");
    QTest::addColumn<QString>("reason");
    QTest::newRow("absent port") << "TONVARA_TEST_ABSENT_PORT" << OpenFailure::Absent
                                 << "not present.";
    QTest::newRow("port Windows refuses") << "TONVARA_TEST_HELD_PORT" << OpenFailure::Busy
                                          << "in use by another program.";
}

void TestWinSerialLine::openFailures()
{
    QFETCH(QString, role);
    QFETCH(OpenFailure, failure);
    QFETCH(QString, reason);
    WinSerialLine line;
    const OpenOutcome outcome = line.open(port(role.toLatin1().constData()));
    QCOMPARE(outcome.failure, failure);
    QCOMPARE(openFailureReason(outcome), reason);
    QVERIFY(!line.isOpen());
    QVERIFY(!line.configure(9600, 8));
    QCOMPARE(line.bytesAvailable(), 0);
    line.close(); // harmless when nothing is open
}

void TestWinSerialLine::identifyIsAnsweredWithTheModelByte()
{
    WinSerialLine line;
    QVERIFY(line.open(port("TONVARA_TEST_TARGET_PORT")).ok());
    QVERIFY(line.isOpen());
    QVERIFY(line.configure(9600, 8));
    std::uint8_t byte = 0;
    QCOMPARE(line.read(&byte, 1), 0); // nothing yet, and no wait for it
    line.write(kIdentify.data(), qint64(kIdentify.size()));
    QVERIFY(waitForBytes(line, 1));
    QCOMPARE(line.read(&byte, 1), 1);
    QCOMPARE(int(byte), 0x6E);
    line.close();
    line.close();
    QVERIFY(!line.isOpen());
    QCOMPARE(line.read(&byte, 1), 0);
}

void TestWinSerialLine::configureDropsWhatCameBefore()
{
    WinSerialLine line;
    QVERIFY(line.open(port("TONVARA_TEST_TARGET_PORT")).ok());
    QVERIFY(line.configure(9600, 8));
    line.write(kIdentify.data(), qint64(kIdentify.size()));
    QVERIFY(waitForBytes(line, 1));
    QVERIFY(line.configure(9600, 8));
    QCOMPARE(line.bytesAvailable(), 0);
    // The line still works after the purge.
    line.write(kIdentify.data(), qint64(kIdentify.size()));
    QVERIFY(waitForBytes(line, 1));
    std::uint8_t byte = 0;
    QCOMPARE(line.read(&byte, 1), 1);
    QCOMPARE(int(byte), 0x6E);
}

// The simulator on this port closes its line after the first frame, as an adapter pulled out.
void TestWinSerialLine::closedOtherEndIsOneLostLine()
{
    WinSerialLine line;
    QSignalSpy lost(&line, &SerialLine::lineLost);
    QVERIFY(line.open(port("TONVARA_TEST_CLOSING_PORT")).ok());
    QVERIFY(line.configure(9600, 8));
    line.write(kIdentify.data(), qint64(kIdentify.size()));
    QVERIFY(lost.wait(kWaitMs));
    QVERIFY(!line.isOpen());
    // Writes after the loss go nowhere and report nothing more: the reader has stopped, and
    // whatever it queued has been delivered by now.
    line.write(kIdentify.data(), qint64(kIdentify.size()));
    QCoreApplication::processEvents();
    QCOMPARE(lost.count(), 1);
}

QTEST_GUILESS_MAIN(TestWinSerialLine)
#include "tst_winserialline.moc"
