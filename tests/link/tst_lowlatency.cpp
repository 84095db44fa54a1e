// SPDX-License-Identifier: GPL-3.0-or-later
// USB adapters and latency: the low-latency request (through a recording ioctl, and refused on
// a real pseudo-terminal), the latency timer read from a sysfs tree the test builds, and the
// report of a slow adapter through the serial line and the port, once per device.
#include "LinkRig.h"
#include "LowLatency.h"
#include "QSerialLine.h"
#include "RS232Port.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <linux/serial.h>
#include <sys/ioctl.h>

using namespace tonvara;

namespace {

// Creates the parent folders first, so a deep fake sysfs or /dev path can be written in one call.
// Returns true only when the file opened and every byte was written, which lets callers wrap it in
// QVERIFY.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestLowLatency : public QObject
{
    Q_OBJECT
  private slots:
    void requestSetsTheFlagAndKeepsTheOthers_data();
    void requestSetsTheFlagAndKeepsTheOthers();
    void pseudoTerminalRefusesSilently();
    void latencyTimerFromSysfs_data();
    void latencyTimerFromSysfs();
    void slowAdapterIsToldOncePerDevice();
    void slowAdapterStaysInTheToolTipWhileConnected();
};

// Each row gives the flags the fake driver reports, which of the two ioctls it refuses, the
// expected result of requestLowLatency, and the flag words each set request carried. Example:
// ASYNC_SKIP_TEST alone must lead to one write carrying ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY. That
// shows the existing bits are read back and kept rather than overwritten.
void TestLowLatency::requestSetsTheFlagAndKeepsTheOthers_data()
{
    QTest::addColumn<int>("flagsBefore");
    QTest::addColumn<bool>("getRefused");
    QTest::addColumn<bool>("setRefused");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QList<int>>("setFlags"); // flags each TIOCSSERIAL carried
    const int skipTest = int(ASYNC_SKIP_TEST);
    const int lowLatency = int(ASYNC_LOW_LATENCY);
    QTest::newRow("flag added, others kept")
        << skipTest << false << false << true << QList<int>{skipTest | lowLatency};
    // With the low-latency bit already present, no TIOCSSERIAL may be issued, yet the result is
    // still true.
    QTest::newRow("already set: nothing written")
        << (skipTest | lowLatency) << false << false << true << QList<int>{};
    // A refused TIOCGSERIAL gives false with no write, so the flags are never set from a record
    // that was not read.
    QTest::newRow("driver without the request: nothing written")
        << 0 << true << false << false << QList<int>{};
    // The set request is still attempted once, carrying the low-latency bit, and its refusal turns
    // into false.
    QTest::newRow("setting refused") << 0 << false << true << false << QList<int>{lowLatency};
}

void TestLowLatency::requestSetsTheFlagAndKeepsTheOthers()
{
    QFETCH(int, flagsBefore);
    QFETCH(bool, getRefused);
    QFETCH(bool, setRefused);
    QFETCH(bool, result);
    QFETCH(QList<int>, setFlags);
    QList<int> written;
    // The fake answers only descriptor 7 and the two serial requests; any other descriptor or
    // request fails with -1. It records the flags of every TIOCSSERIAL, so the test can check both
    // how many writes happened and what they carried.
    const IoctlCall fake = [&](int fd, unsigned long request, void *argument) {
        if (fd != 7)
            return -1;
        auto *serial = static_cast<serial_struct *>(argument);
        if (request == TIOCGSERIAL) {
            if (getRefused)
                return -1;
            serial->flags = flagsBefore;
            // The baud_base value marks the record as the one the get request filled in. The set
            // branch rejects any record without it, so the test fails if requestLowLatency writes
            // a freshly built serial_struct instead of the one it read.
            serial->baud_base = 24000000;
            return 0;
        }
        if (request == TIOCSSERIAL) {
            // The rest of the record is what the driver reported.
            if (serial->baud_base != 24000000)
                return -1;
            written.append(serial->flags);
            return setRefused ? -1 : 0;
        }
        return -1;
    };
    QCOMPARE(requestLowLatency(7, fake), result);
    QCOMPARE(written, setFlags);
}

// Uses the real ioctl path on a pseudo-terminal, where requestLowLatency must return false. It
// then checks that this refusal neither makes QSerialLine::open fail nor makes it report a slow
// adapter.
void TestLowLatency::pseudoTerminalRefusesSilently()
{
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    const int fd = ::open(pty.path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    QVERIFY(!requestLowLatency(fd));
    ::close(fd);
    // And the line opens as ever, with nothing to report.
    QTemporaryDir sys;
    // An empty temporary folder serves as the sysfs root, so no latency timer file exists for the
    // pty and slowAdapterLatency must stay 0.
    QSerialLine line(nullptr, sys.path());
    const OpenOutcome outcome = line.open(pty.path);
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.slowAdapterLatency, 0);
    QVERIFY(line.configure(9600, 8));
}

void TestLowLatency::latencyTimerFromSysfs_data()
{
    // The expected timer is whatever usbLatencyTimer returns, or -1 when it returns no value.
    QTest::addColumn<QString>("timerFile"); // under the fake sysfs, "" for none
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("byIdLink"); // open the adapter through a /dev/serial/by-id link
    QTest::addColumn<int>("timer");     // -1: not a USB serial adapter
    QTest::newRow("FTDI default 16 ms") << "ttyUSB3" << QByteArray("16\n") << false << 16;
    QTest::newRow("after the low-latency request") << "ttyUSB3" << QByteArray("1\n") << false << 1;
    QTest::newRow("through a by-id link") << "ttyUSB3" << QByteArray("16\n") << true << 16;
    QTest::newRow("not a USB serial adapter") << "" << QByteArray() << false << -1;
    // Content that does not parse as a number gives no value, the same as a missing file.
    QTest::newRow("unreadable content") << "ttyUSB3" << QByteArray("x\n") << false << -1;
}

void TestLowLatency::latencyTimerFromSysfs()
{
    QFETCH(QString, timerFile);
    QFETCH(QByteArray, content);
    QFETCH(bool, byIdLink);
    QFETCH(int, timer);
    QTemporaryDir root;
    const QString sys = root.filePath("sys");
    const QString device = root.filePath("dev/ttyUSB3");
    QVERIFY(writeFile(device, {}));
    if (!timerFile.isEmpty())
        QVERIFY(writeFile(
            QStringLiteral("%1/bus/usb-serial/devices/%2/latency_timer").arg(sys, timerFile),
            content));
    QString opened = device;
    // The by-id link is relative and points to ../../ttyUSB3. The expected timer path below still
    // ends in ttyUSB3, which shows the link is resolved to the device's own name before the sysfs
    // path is built.
    if (byIdLink) {
        opened = root.filePath("dev/serial/by-id/usb-FTDI_FT232R_A1B2C3-if00-port0");
        QDir().mkpath(QFileInfo(opened).path());
        QVERIFY(QFile::link("../../ttyUSB3", opened));
    }
    const std::optional<int> read = usbLatencyTimer(opened, sys);
    QCOMPARE(read.value_or(-1), timer);
    // latencyTimerFile gives the same path in every row, even where the file is absent or
    // unreadable, so it depends only on the device name and the sysfs root.
    QCOMPARE(latencyTimerFile(opened, sys),
             sys + QStringLiteral("/bus/usb-serial/devices/ttyUSB3/latency_timer"));
}

// Three scans open COM1 on the same slow device. The open note and the scan failure list carry the
// message every time, but the diagnostic sink must receive it only once. A timer rewritten to 1
// then clears both the note and the list.
void TestLowLatency::slowAdapterIsToldOncePerDevice()
{
    // A pseudo-terminal stands in for the adapter; the fake sysfs describes it as one whose
    // timer stays at 16 ms (the low-latency request is refused, as a driver may do).
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    QTemporaryDir root;
    // The fake timer file is placed under the pty's own file name, which is where the line looks
    // for the device it opened.
    const QString timerFile =
        root.path() + QStringLiteral("/bus/usb-serial/devices/%1/latency_timer")
                          .arg(QFileInfo(pty.path).fileName());
    QVERIFY(writeFile(timerFile, "16\n"));
    // The port table is limited to the pty, so number "1" opens it as COM1; the variable is
    // removed again at the end.
    qputenv("TONVARA_PORTS", pty.path.toLocal8Bit());
    // The second constructor argument points the line at the fake sysfs root instead of the system
    // one.
    RS232Port port(std::make_unique<QSerialLine>(nullptr, root.path()));
    QStringList told;
    port.setDiagnosticSink([&](const QString &text) { told.append(text); });
    const QString text =
        QStringLiteral("COM1 (%1): the USB adapter holds received bytes for 16 ms, so Read and "
                       "Upload will be slower. Fix: echo 1 | sudo tee %2 (lasting: see "
                       "Troubleshooting in the README).")
            .arg(pty.path, timerFile);
    for (int scan = 0; scan < 3; ++scan) {
        port.rebuildPortTable();
        QVERIFY(port.openPort("1"));
        QCOMPARE(port.openNoteText(), text);
        QCOMPARE(port.scanFailureTexts(), QStringList{text});
        port.closePort();
    }
    QCOMPARE(told, QStringList{text});

    // A fast timer says nothing.
    QVERIFY(writeFile(timerFile, "1\n"));
    port.rebuildPortTable();
    QVERIFY(port.openPort("1"));
    QCOMPARE(port.openNoteText(), QString());
    QCOMPARE(port.scanFailureTexts(), QStringList{});
    qunsetenv("TONVARA_PORTS");
}

void TestLowLatency::slowAdapterStaysInTheToolTipWhileConnected()
{
    const QString device = QStringLiteral("/dev/ttyUSB0");
    const QString timerFile = QStringLiteral("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
    // The in-memory line's open outcome is set directly here, so no sysfs is read on this path.
    LinkRig rig({device});
    rig.line->devices[device].openOutcome.slowAdapterLatency = 16;
    rig.line->devices[device].openOutcome.latencyTimerFile = timerFile;
    QVERIFY(rig.connect());
    const QString note = slowAdapterText(1, device, 16, timerFile);
    QVERIFY(!note.isEmpty());
    QCOMPARE(rig.view.hint, note);
    // Lost and found again: the tool tip says it again, standard error only the first time.
    rig.line->vanish(device);
    rig.line->table = {device};
    // The outcome is set again after the device is re-listed, so the reconnection reports the same
    // slow timer.
    rig.line->devices[device].openOutcome.slowAdapterLatency = 16;
    rig.line->devices[device].openOutcome.latencyTimerFile = timerFile;
    rig.line->attachTarget(device, rig.target);
    QVERIFY(rig.services.runUntil([&] { return !rig.link->connected(); }, Millis{100}));
    // Clearing the hint between the loss and the reconnection makes the final check prove the note
    // was written again on the new connection, not left over from the first.
    rig.view.hint.clear();
    QVERIFY(rig.services.runUntil([&] { return rig.link->connected(); }, Millis{5000}));
    QCOMPARE(rig.view.hint, note);
    // Diagnostics still hold a single copy, although the tool tip was set twice.
    QCOMPARE(rig.diagnostics, QStringList{note});
}

QTEST_MAIN(TestLowLatency)
#include "tst_lowlatency.moc"
