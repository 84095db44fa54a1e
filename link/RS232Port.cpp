// SPDX-License-Identifier: GPL-3.0-or-later
#include "RS232Port.h"

#include "SystemSerialLine.h"
#include "TcpLine.h"
#include "WinPortTable.h"

#include <cstdio>

namespace tonvara {

QStringList portTableFrom(bool envSet, const QString &envValue, const QStringList &systemPorts)
{
    // Unset: the system's list, in its order, untouched.
    if (!envSet)
        return systemPorts;
    QStringList table;
    const qsizetype n = envValue.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = envValue.indexOf(QLatin1Char(':'), i);
        if (isTcpEntry(envValue.mid(i, 6))) {
            // tcp://HOST:PORT: the host (bracketed when it is an IPv6 address) and the colon
            // before the port belong to the entry, which ends at the colon after the port.
            qsizetype hostEnd = i + 6;
            if (hostEnd < n && envValue.at(hostEnd) == QLatin1Char('[')) {
                const qsizetype bracket = envValue.indexOf(QLatin1Char(']'), hostEnd);
                // Without a closing bracket the host runs to the end, so the whole rest of the
                // value becomes one entry.
                hostEnd = bracket < 0 ? n : bracket;
            }
            const qsizetype portColon = envValue.indexOf(QLatin1Char(':'), hostEnd);
            // No colon after the host, or none after the port, also lets the entry run to the end.
            end = portColon < 0 ? -1 : envValue.indexOf(QLatin1Char(':'), portColon + 1);
        }
        if (end < 0)
            end = n;
        // Empty entries, from a leading, trailing or doubled colon, are dropped.
        if (end > i)
            table.append(envValue.mid(i, end - i));
        i = end + 1;
    }
    return table;
}

QString openFailureReason(const OpenOutcome &outcome)
{
    switch (outcome.failure) {
    case OpenFailure::None:
        return {};
    case OpenFailure::NotAllowed: {
        QString advice = notAllowedAdvice(outcome);
        // notAllowedAdvice gives non-empty text in lower case; its first letter is raised here to
        // start a sentence.
        advice[0] = advice[0].toUpper();
        return QStringLiteral("not allowed to open it. %1.").arg(advice);
    }
    case OpenFailure::Busy:
        // detail is empty when no holder was found.
        if (!outcome.detail.isEmpty())
            return QStringLiteral("in use by %1.").arg(outcome.detail);
        return QStringLiteral("in use by another program.");
    case OpenFailure::Absent:
        return QStringLiteral("not present.");
    case OpenFailure::Other:
        // For Other, detail holds the port's own error text.
        return QStringLiteral("cannot open it: %1.").arg(outcome.detail);
    case OpenFailure::Refused:
        return QStringLiteral("connection refused: no server listens on that port.");
    case OpenFailure::HostNotFound:
        return QStringLiteral("host not found.");
    case OpenFailure::NoAnswer:
        return QStringLiteral("no answer within %1 ms.").arg(TcpLine::kConnectTimeout.count());
    case OpenFailure::Cancelled:
        // Like None, a cancelled open gives empty text, so openFailureText gives none and openPort
        // reports nothing.
        return {};
    }
    return {};
}

QString notAllowedAdvice(const OpenOutcome &outcome)
{
    // group is set only when the device's group may read and write it and is not root (see
    // notAllowedOutcome).
    if (!outcome.group.isEmpty())
        return QStringLiteral("join the group %1: sudo usermod -aG %1 $USER, then log in again")
            .arg(outcome.group);
    // Joining the owner's group would not help, or would hand out far more than this port.
    const QString owner = outcome.owner.isEmpty() ? QStringLiteral("owner")
                                                  : QStringLiteral("owner %1").arg(outcome.owner);
    // An empty owner gives "only its owner may open it".
    return QStringLiteral("only its %1 may open it; a udev rule can give it to the dialout "
                          "group: see Troubleshooting in the README")
        .arg(owner);
}

QString answerTextReason(const QString &device, const QString &text)
{
    return QStringLiteral("the %1 answered with text: \"%2\"")
        .arg(isTcpEntry(device) ? QStringLiteral("device server") : QStringLiteral("device"), text);
}

QString openFailureText(int portNumber, const QString &device, const OpenOutcome &outcome)
{
    const QString reason = openFailureReason(outcome);
    if (reason.isEmpty())
        return {};
    // E.g. COM3, /dev/ttyUSB0 and Absent give "COM3 (/dev/ttyUSB0): not present."
    return QStringLiteral("COM%1 (%2): %3").arg(portNumber).arg(device, reason);
}

QString slowAdapterReason(int latencyTimerMs, const QString &timerFile)
{
    // Zero or less means no slow timer was noted at the open.
    if (latencyTimerMs <= 0)
        return {};
    // Windows keeps the timer in the registry, where a user sets it through Device Manager.
    if (timerFile.startsWith(QLatin1String(kRegistryMachineRoot)))
        return QStringLiteral("the USB adapter holds received bytes for %1 ms, so Read and "
                              "Upload will be slower. Fix: Device Manager > the port's "
                              "Properties > Port Settings > Advanced > Latency Timer (msec): 1.")
            .arg(latencyTimerMs);
    return QStringLiteral("the USB adapter holds received bytes for %1 ms, so Read and Upload "
                          "will be slower. Fix: echo 1 | sudo tee %2 (lasting: see "
                          "Troubleshooting in the README).")
        .arg(latencyTimerMs)
        .arg(timerFile);
}

QString slowAdapterText(int portNumber, const QString &device, int latencyTimerMs,
                        const QString &timerFile)
{
    const QString reason = slowAdapterReason(latencyTimerMs, timerFile);
    if (reason.isEmpty())
        return {};
    return QStringLiteral("COM%1 (%2): %3").arg(portNumber).arg(device, reason);
}

// m_active starts on the device-path line.
RS232Port::RS232Port(std::unique_ptr<SerialLine> line, std::unique_ptr<SerialLine> networkLine,
                     QObject *parent)
    : QObject(parent), m_line(std::move(line)), m_networkLine(std::move(networkLine)),
      m_active(m_line.get()),
      m_sink([](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); })
{
    // The network line may be absent; both lines forward their signals, so this port's readyRead
    // and lineLost come from whichever is open.
    for (SerialLine *each : {m_line.get(), m_networkLine.get()}) {
        if (!each)
            continue;
        connect(each, &SerialLine::readyRead, this, &RS232Port::readyRead);
        connect(each, &SerialLine::lineLost, this, &RS232Port::lineLost);
    }
}

RS232Port::~RS232Port()
{
    // m_line is dereferenced without a check here and throughout, so a port needs a line.
    m_line->close();
    if (m_networkLine)
        m_networkLine->close();
}

void RS232Port::rebuildPortTable()
{
    m_table = m_line->portTable();
    m_highestPortNumber = tonvara::highestPortNumber(m_table);
    // Only the scan's list is cleared: m_reported keeps every cause already told, so a later scan
    // does not print it again.
    m_scanFailures.clear();
}

QString RS232Port::deviceOf(int portNumber) const
{
    // Numbers are 1-based: with three entries, COM3 is the third and COM4 gives empty, as does any
    // number past the highest.
    if (portNumber < 1 || portNumber > m_highestPortNumber || portNumber > m_table.size())
        return {};
    return m_table.at(portNumber - 1);
}

bool RS232Port::openPort(const QString &portNumberText)
{
    bool isNumber = false;
    // Text that is not a number gives no device.
    const int number = portNumberText.toInt(&isNumber);
    const QString device = isNumber ? deviceOf(number) : QString();
    if (device.isEmpty()) {
        // No device stands for this number: nothing to tell the user about.
        m_portHandle = kInvalidHandle;
        return false;
    }
    const OpenOutcome outcome = openEntry(device);
    if (!outcome.ok()) {
        m_portHandle = kInvalidHandle;
        const QString text = openFailureText(number, device, outcome);
        // An absent device goes unreported when tableNamesAbsentPorts() holds for the line.
        const bool expected =
            outcome.failure == OpenFailure::Absent && m_line->tableNamesAbsentPorts();
        if (!text.isEmpty() && !expected) {
            m_scanFailures.append(text);
            // The cause is the failure's number, so one device failing in two ways is told twice.
            report(device, QString::number(int(outcome.failure)), text);
        }
        return false;
    }
    m_portHandle = number;
    // openEntry cleared the note, so it speaks of this open only.
    m_openNote =
        slowAdapterText(number, device, outcome.slowAdapterLatency, outcome.latencyTimerFile);
    if (!m_openNote.isEmpty()) {
        m_scanFailures.append(m_openNote);
        report(device, QStringLiteral("slow"), m_openNote);
    }
    return true;
}

OpenOutcome RS232Port::openDevice(const QString &device)
{
    const OpenOutcome outcome = openEntry(device);
    m_portHandle = outcome.ok() ? kDeviceHandle : kInvalidHandle;
    return outcome;
}

OpenOutcome RS232Port::openEntry(const QString &device)
{
    // Only one entry is open at a time: the one opened last.
    m_active->close();
    m_active = m_networkLine && isTcpEntry(device) ? m_networkLine.get() : m_line.get();
    m_openNote.clear();
    return m_active->open(device);
}

bool RS232Port::configurePort(int baudRate, int byteSize)
{
    return m_active->configure(baudRate, byteSize);
}

void RS232Port::updateBytesWaiting()
{
    const qint64 n = m_active->bytesAvailable();
    // Clamped to 0..100: 250 waiting gives 100, a negative count gives 0.
    m_bytesWaiting = n >= kBytesWaitingCap ? kBytesWaitingCap : static_cast<int>(n < 0 ? 0 : n);
}

int RS232Port::read(std::uint8_t *buffer, int count)
{
    if (count <= 0)
        return 0;
    if (count > kBytesWaitingCap)
        count = kBytesWaitingCap;
    const qint64 n = m_active->read(buffer, count);
    // Negative results become 0, and a count above the request is cut to it.
    return n < 0 ? 0 : static_cast<int>(n > count ? count : n);
}

void RS232Port::write(const std::uint8_t *data, int count)
{
    m_active->write(data, count);
}

void RS232Port::closePort()
{
    // Only the active line is closed; the handle keeps its value.
    m_active->close();
}

void RS232Port::reportAnswerText(int portNumber, const QString &text)
{
    const QString device = deviceOf(portNumber);
    const QString line = QStringLiteral("COM%1 (%2): %3.")
                             .arg(portNumber)
                             .arg(device, answerTextReason(device, text));
    m_scanFailures.append(line);
    // A server that says something else this time is worth telling again.
    report(device, QStringLiteral("text ") + text, line);
}

void RS232Port::report(const QString &device, const QString &cause, const QString &text)
{
    // Scans repeat every two seconds; tell each device's cause once, not every time.
    const QString key = device + QLatin1Char('\n') + cause;
    if (!m_reported.contains(key)) {
        m_reported.insert(key);
        // An empty sink, as setDiagnosticSink may set, silences the stderr line only.
        if (m_sink)
            m_sink(text);
    }
    // The signal follows every change of text, even when the stderr line was held back as already
    // told; a later successful open does not clear the text.
    if (text != m_lastFailureText) {
        m_lastFailureText = text;
        Q_EMIT failureTextChanged(text);
    }
}

} // namespace tonvara
