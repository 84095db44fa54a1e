// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' port table and open failures as the editor tells them: the rules are plain
// functions, so they are tested here on every system; the Win32 line itself is tested under Wine.
#include "RS232Port.h"
#include "WinPortTable.h"

#include "InMemoryLine.h"
#include "VirtualWindowServices.h"

#include <QTest>

using namespace tonvara;

namespace {

// A line whose table numbers ports whether or not they are there, as Windows' does.
class NumberedLine : public InMemoryLine
{
  public:
    using InMemoryLine::InMemoryLine;
    // Checks Windows' port rules as plain functions. A list of present names sets how far the COM
    // table reaches, entries map to device names and COM numbers, Win32 error codes become the
    // editor's open-failure reasons, and a latency-timer setting becomes a remedy text tied to
    // where it was read. The last test hands that table to an in-memory line whose table, like the
    // one declared here, names ports whether or not they exist. RS232Port must then try every
    // number, stay silent on absent ports and report the one that exists but refuses.
    bool tableNamesAbsentPorts() const override { return true; }
};

} // namespace

class TestWinPortTable : public QObject
{
    Q_OBJECT
  private slots:
    void tableReachesTheHighestListedPort_data();
    void tableReachesTheHighestListedPort();
    void deviceNames_data();
    void deviceNames();
    void openFailuresInWindowsTerms_data();
    void openFailuresInWindowsTerms();
    void slowAdapterNamesWhereWindowsSetsTheTimer();
    void scanPassesOverAbsentNumberedPortsSilently();
};

// The table always covers COM1 to COM12 and grows to the highest COMn listed, in any letter case
// and order; names of other forms and numbers above 255 are ignored, e.g. {"com20", "COM4"} gives
// 20 and {"COM256"} stays at 12.
void TestWinPortTable::tableReachesTheHighestListedPort_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("size");
    QTest::newRow("nothing listed: COM1 to COM12") << QStringList() << 12;
    QTest::newRow("COM3 only") << QStringList{"COM3"} << 12;
    QTest::newRow("an adapter on COM15") << QStringList{"COM1", "COM15"} << 15;
    QTest::newRow("lower case, unordered") << QStringList{"com20", "COM4"} << 20;
    QTest::newRow("a virtual port of another name") << QStringList{"CNCA0", "COM13"} << 13;
    QTest::newRow("beyond COM255") << QStringList{"COM256"} << 12;
    QTest::newRow("COM255") << QStringList{"COM255"} << 255;
}

void TestWinPortTable::tableReachesTheHighestListedPort()
{
    QFETCH(QStringList, listed);
    QFETCH(int, size);
    const QStringList table = windowsPortTable(listed);
    QCOMPARE(table.size(), size);
    // Entry i stands for COM<i+1>, in the form CreateFile opens past COM9.
    for (int i = 0; i < size; ++i)
        QCOMPARE(table.at(i), QStringLiteral("\\\\.\\COM%1").arg(i + 1));
}

// A number of 0 marks an entry that is not a COM port, and such an entry keeps its text as device
// name: COM0, COM1000, a device server entry, or a trailing colon.
void TestWinPortTable::deviceNames_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("number");
    QTest::newRow("COM3") << "COM3" << "\\\\.\\COM3" << 3;
    QTest::newRow("com15") << "com15" << "\\\\.\\COM15" << 15;
    QTest::newRow("already a device name") << "\\\\.\\COM15" << "\\\\.\\COM15" << 15;
    QTest::newRow("COM0 is no port") << "COM0" << "COM0" << 0;
    QTest::newRow("COM1000 is no port") << "COM1000" << "COM1000" << 0;
    QTest::newRow("device server") << "tcp://rack:4001" << "tcp://rack:4001" << 0;
    QTest::newRow("COM3 with a colon") << "COM3:" << "COM3:" << 0;
}

void TestWinPortTable::deviceNames()
{
    QFETCH(QString, entry);
    QFETCH(QString, device);
    QFETCH(int, number);
    QCOMPARE(windowsDeviceName(entry), device);
    QCOMPARE(windowsComNumber(entry), number);
}

// Codes 2 and 3 read as absent, 5 and 32 as in use; any other code keeps the system text with its
// trailing period and line break removed and the code appended, e.g. 31 gives "cannot open it: A
// device ... functioning (Windows error 31).", or only the code when the text is empty.
void TestWinPortTable::openFailuresInWindowsTerms_data()
{
    QTest::addColumn<qulonglong>("error");
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file not found") << qulonglong(2) << "The system cannot find the file specified."
                                    << "not present.";
    QTest::newRow("path not found") << qulonglong(3) << "" << "not present.";
    QTest::newRow("access denied: another program has it")
        << qulonglong(5) << "Access is denied." << "in use by another program.";
    QTest::newRow("sharing violation (Wine's word for it)")
        << qulonglong(32) << "" << "in use by another program.";
    QTest::newRow("other error with the system's text")
        << qulonglong(31) << "A device attached to the system is not functioning.\r\n"
        << "cannot open it: A device attached to the system is not functioning (Windows error "
           "31).";
    QTest::newRow("other error without text") << qulonglong(1234) << ""
                                              << "cannot open it: Windows error 1234.";
}

void TestWinPortTable::openFailuresInWindowsTerms()
{
    QFETCH(qulonglong, error);
    QFETCH(QString, systemText);
    QFETCH(QString, reason);
    // Every row must be a failure, and openFailureText prefixes the reason with the COM number and
    // the entry.
    const OpenOutcome outcome = windowsOpenFailure(static_cast<unsigned long>(error), systemText);
    QVERIFY(!outcome.ok());
    QCOMPARE(openFailureReason(outcome), reason);
    QCOMPARE(openFailureText(15, "\\\\.\\COM15", outcome), "COM15 (\\\\.\\COM15): " + reason);
}

void TestWinPortTable::slowAdapterNamesWhereWindowsSetsTheTimer()
{
    // A registry key as the timer's source yields the Device Manager remedy, while a sysfs path
    // yields the shell remedy.
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\"
                                       "FTDIBUS\\VID_0403+PID_6001+A1B2C3A\\0000\\Device Parameters");
    QCOMPARE(slowAdapterReason(16, key),
             "the USB adapter holds received bytes for 16 ms, so Read and Upload will be slower. "
             "Fix: Device Manager > the port's Properties > Port Settings > Advanced > Latency "
             "Timer (msec): 1.");
    // Linux's sysfs file keeps its own remedy.
    QVERIFY(slowAdapterReason(16, "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer")
                .contains("echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"));
    // A timer of 0 gives an empty reason, meaning nothing to report.
    QCOMPARE(slowAdapterReason(0, key), QString());
}

// Windows numbers COM1 to COM12 whether or not they are there: the absent ones are passed over
// without a word, while a port that is there and refuses is still told.
void TestWinPortTable::scanPassesOverAbsentNumberedPortsSilently()
{
    VirtualWindowServices services;
    auto line = std::make_unique<NumberedLine>(services);
    // An empty list gives COM1 to COM12, and only COM4 has a scripted device, failing with access
    // denied; every other number has no device.
    line->table = windowsPortTable({});
    line->devices["\\\\.\\COM4"] = {windowsOpenFailure(WinErrorAccessDenied, {}), {}};
    RS232Port port(std::move(line));
    QStringList told;
    port.setDiagnosticSink([&told](const QString &text) { told.append(text); });
    port.rebuildPortTable();
    // Every number up to kMaxPortNumber fails to open, yet only COM4's failure reaches both
    // scanFailureTexts and the sink.
    for (int number = 1; number <= RS232Port::kMaxPortNumber; ++number)
        QVERIFY(!port.openPort(QString::number(number)));
    const QStringList expected{"COM4 (\\\\.\\COM4): in use by another program."};
    QCOMPARE(port.scanFailureTexts(), expected);
    QCOMPARE(told, expected);
}

QTEST_GUILESS_MAIN(TestWinPortTable)
#include "tst_winporttable.moc"
