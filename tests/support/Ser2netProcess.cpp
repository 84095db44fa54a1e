// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ser2netProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

namespace tonvara {

Ser2netProcess::Ser2netProcess() = default;

Ser2netProcess::~Ser2netProcess()
{
    // Stopping in the destructor keeps the server from outliving the test that owns it.
    stop();
}

QString Ser2netProcess::programPath()
{
    // Looks on PATH first, then in the sbin directories, which an ordinary user's PATH often
    // leaves out.
    QString path = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                               QStringLiteral("/usr/local/sbin")});
    return path;
}

bool Ser2netProcess::start(const QString &device)
{
    m_error.clear();
    const QString program = programPath();
    if (program.isEmpty()) {
        m_error = QStringLiteral("ser2net is not installed (scripts/setup installs it)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory: %1").arg(m_dir.errorString());
        return false;
    }
    // The port is chosen on the first start only. Later starts reuse it, so a restarted server
    // answers at the same entry().
    if (m_port == 0) {
        // Other test programs run at the same time: take a port the system says is free.
        QTcpServer probe;
        // Port 0 lets the system choose a free port. The probe stops listening when it goes out of
        // scope, which leaves the port for ser2net.
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            m_error = QStringLiteral("no free loopback port: %1").arg(probe.errorString());
            return false;
        }
        m_port = probe.serverPort();
    }
    // The configuration file is rewritten on every start, so each start uses the device passed in.
    const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    // kickolduser lets a new TCP connection take the device over from an older one. For example,
    // an editor that reconnects is not refused while its stale session is still being torn down.
    const QByteArray yaml = QStringLiteral("connection: &target\n"
                                           "  accepter: tcp,127.0.0.1,%1\n"
                                           "  connector: serialdev,%2,9600n81,local\n"
                                           "  options:\n"
                                           "    chardelay: false\n"
                                           "    kickolduser: true\n")
                                .arg(m_port)
                                .arg(device)
                                .toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(yaml) != yaml.size()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(config, file.errorString());
        return false;
    }
    file.close();
    // Output from every start is appended to one log. The listening check quotes that log when the
    // server fails to come up.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("ser2net.log")),
                                    QIODevice::Append);
    // -n keeps ser2net in the foreground as a child of this process, so stop() can end it through
    // QProcess.
    m_process.start(program, {QStringLiteral("-n"), QStringLiteral("-c"), config,
                              QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid"))});
    if (!m_process.waitForStarted(static_cast<int>(kStartTimeout.count()))) {
        m_error = QStringLiteral("%1 did not start: %2").arg(program, m_process.errorString());
        return false;
    }
    // A started process is not yet listening. This polls every 10 ms, up to kStartTimeout from
    // this point.
    const QDeadlineTimer deadline(kStartTimeout);
    while (!listening()) {
        // Stops waiting early when ser2net has already exited, for example because it rejected the
        // configuration.
        if (!isRunning() || deadline.hasExpired()) {
            QFile log(m_dir.filePath(QStringLiteral("ser2net.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("ser2net is not listening on port %1: %2")
                          .arg(m_port)
                          .arg(QString::fromLocal8Bit(log.readAll()).trimmed());
            // A server that failed to come up is ended, so it cannot take the port later.
            stop();
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

void Ser2netProcess::stop()
{
    if (!isRunning())
        return;
    // SIGTERM first, then SIGKILL if the process has not ended within kStartTimeout.
    m_process.terminate();
    if (!m_process.waitForFinished(static_cast<int>(kStartTimeout.count()))) {
        m_process.kill();
        m_process.waitForFinished(static_cast<int>(kStartTimeout.count()));
    }
}

bool Ser2netProcess::listening() const
{
    // The system's table of TCP sockets, rather than a trial connection, which would make the
    // server open the device.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // Builds the local-address field the way the table writes it: the port in four upper-case hex
    // digits, for example 40000 gives 9C40 and 80 gives 0050.
    const QByteArray local =
        QByteArray("0100007F:") + QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // simplified() trims the leading spaces and collapses runs of spaces, so field 0 is the
        // slot number and field 1 is the local address.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st: 0A is LISTEN.
        if (fields.size() > 3 && fields.at(1) == local && fields.at(3) == "0A")
            return true;
    }
    return false;
}

} // namespace tonvara
