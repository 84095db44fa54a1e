// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortJobs.h"

#include "PortSession.h"
#include "ProfileFile.h"
#include "RS232Port.h"
#include "SettingsDifference.h"

#include <QElapsedTimer>
#include <QJsonArray>

namespace tonvara::cli {

namespace {

// How many differing settings a verify line names before "and N more".
constexpr int kDifferencesNamed = 5;

using Kind = TargetLink::ProbeResult::Kind;

// Upper-case hex with at least two digits: 10 gives "a", then "A", then "0A", so the result is
// "0x0A".
QString hexByte(std::uint8_t byte)
{
    return QStringLiteral("0x") +
           QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Drops one trailing full stop so that a sentence-style reason can sit inside a longer line or in
// parentheses.
QString withoutFinalStop(QString text)
{
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Why a port that was to carry a transfer did not connect.
QString connectFailure(const QString &device, const TargetLink::ProbeResult &probe)
{
    // Target yields an empty string, since nothing failed; every other kind gives a reason without
    // a final stop.
    switch (probe.kind) {
    case Kind::Target:
        break;
    case Kind::OtherModel:
        return QStringLiteral("another model answered Identify (byte %1)")
            .arg(hexByte(probe.modelByte));
    case Kind::Text:
        return answerTextReason(device, probe.text);
    case Kind::Silent:
        return QStringLiteral("no answer to Identify");
    case Kind::NotConfigured:
        return QStringLiteral("the device refused the line settings (9600 baud, 8N1)");
    case Kind::NotOpened:
        // Any final stop is removed so the reason reads the same as the other cases.
        return withoutFinalStop(openFailureReason(probe.open));
    }
    // Reached for Target, and for any value outside the listed kinds.
    return {};
}

// A read or an upload on one port: its clock, its session and its report, which names the port
// in the text line and the JSON object alike. Lives on the job's thread.
class Transfer
{
  public:
    // The session writes its progress straight into status.percent, which the main thread reads.
    // The clock starts here, so the reported seconds include connecting. m_port is held by
    // reference, so the PortName must outlive the Transfer.
    Transfer(const PortName &port, const char *command, JobStatus &status)
        : m_port(port), m_status(status), m_session(&status.percent)
    {
        m_clock.start();
        m_report.json.insert(QStringLiteral("port"), port.name);
        m_report.json.insert(QStringLiteral("device"), port.device);
        m_report.json.insert(QStringLiteral("command"), QLatin1String(command));
    }
    PortSession &session() { return m_session; }
    QJsonObject &json() { return m_report.json; }
    // Milliseconds to seconds with one decimal: 12345 ms gives "12.3".
    QString seconds() const { return QString::number(double(m_clock.elapsed()) / 1000.0, 'f', 1); }

    // Identify alone; false when no target answered (fail() then tells why).
    bool connect(QString &why)
    {
        // An empty device means resolvePort found nothing for this COMn; the reason is its missing
        // text, and no line is opened.
        if (m_port.device.isEmpty()) {
            why = m_port.missing;
            return false;
        }
        m_status.stage = JobStatus::Connecting;
        const TargetLink::ProbeResult probe = m_session.connect(m_port.device);
        // Set even on success, when connectFailure gives an empty string for Target.
        why = connectFailure(m_port.device, probe);
        return probe.kind == Kind::Target;
    }
    // percent is zeroed before the stage changes. A reader that loads the stage first then sees
    // the new stage with the percent starting at 0, not the last stage's 100.
    void enter(JobStatus::Stage stage)
    {
        m_status.percent = 0;
        m_status.stage = stage;
    }

    PortReport succeed(const QString &text) { return end(true, text); }
    // The JSON "error" holds the bare reason; only the text line carries the "failed: " prefix.
    PortReport fail(const QString &error)
    {
        m_report.json.insert(QStringLiteral("error"), error);
        return end(false, QStringLiteral("failed: ") + error);
    }

  private:
    // failed is stored before Finished, so the main thread never sees Finished with a stale failed
    // flag. The report is returned by value, e.g. with the line "COM3: failed: no answer to
    // Identify".
    PortReport end(bool ok, const QString &text)
    {
        m_report.ok = ok;
        m_report.line = m_port.name + QStringLiteral(": ") + text;
        m_report.json.insert(QStringLiteral("ok"), ok);
        // The number is parsed back from the one-decimal text, so the JSON and the text line show
        // the same seconds.
        m_report.json.insert(QStringLiteral("seconds"), seconds().toDouble());
        m_status.failed = !ok;
        m_status.stage = JobStatus::Finished;
        return m_report;
    }

    const PortName &m_port;
    JobStatus &m_status;
    QElapsedTimer m_clock;
    PortSession m_session;
    PortReport m_report;
};

} // namespace

// Waiting and Connecting count as 0, and Finished as 100 whether or not the job failed. With
// verifies, Uploading at 60 gives 30 and Verifying at 60 gives 80; without it, the stage's percent
// is used as it stands.
int JobStatus::overallPercent() const
{
    const int current = stage.load();
    if (current == Finished)
        return 100;
    if (current < Reading)
        return 0;
    const int p = percent.load();
    if (!verifies)
        return p;
    return current == Verifying ? 50 + p / 2 : p / 2;
}

// ok is always true, because a probe reports what it found rather than failing. "found" is a short
// keyword for scripts, and the text is the readable form, e.g. "COM2 (/dev/ttyUSB1): silent (no
// answer to Identify)".
PortReport describeProbe(int number, const QString &device, const TargetLink::ProbeResult &probe)
{
    const QString name = QStringLiteral("COM%1").arg(number);
    PortReport report;
    report.ok = true;
    report.json.insert(QStringLiteral("port"), name);
    report.json.insert(QStringLiteral("device"), device);
    QString found;
    QString text;
    switch (probe.kind) {
    case Kind::Target:
        found = QStringLiteral("target");
        text = QStringLiteral("target");
        break;
    case Kind::OtherModel:
        found = QStringLiteral("other-model");
        text = QStringLiteral("another model (byte %1)").arg(hexByte(probe.modelByte));
        report.json.insert(QStringLiteral("modelByte"), probe.modelByte);
        break;
    case Kind::Text:
        found = QStringLiteral("text");
        text = connectFailure(device, probe);
        report.json.insert(QStringLiteral("text"), probe.text);
        break;
    case Kind::Silent:
        found = QStringLiteral("silent");
        text = QStringLiteral("silent (no answer to Identify)");
        break;
    case Kind::NotConfigured:
        found = QStringLiteral("error");
        text = connectFailure(device, probe);
        break;
    case Kind::NotOpened:
        // An open failure is split further, so that a script can tell a busy, absent or forbidden
        // port from an unreachable server.
        switch (probe.open.failure) {
        case OpenFailure::NotAllowed:
            found = QStringLiteral("not-allowed");
            text = QStringLiteral("not allowed (%1)").arg(notAllowedAdvice(probe.open));
            if (!probe.open.group.isEmpty())
                report.json.insert(QStringLiteral("group"), probe.open.group);
            if (!probe.open.owner.isEmpty())
                report.json.insert(QStringLiteral("owner"), probe.open.owner);
            break;
        case OpenFailure::Busy:
            found = QStringLiteral("busy");
            // The holder is named only when the open failure found one; the JSON gets "holder"
            // under the same condition.
            text = probe.open.detail.isEmpty()
                       ? QStringLiteral("busy (held by another program)")
                       : QStringLiteral("busy (held by %1)").arg(probe.open.detail);
            if (!probe.open.detail.isEmpty())
                report.json.insert(QStringLiteral("holder"), probe.open.detail);
            break;
        case OpenFailure::Absent:
            found = QStringLiteral("absent");
            text = QStringLiteral("absent");
            break;
        case OpenFailure::Refused:
            found = QStringLiteral("refused");
            text = QStringLiteral("refused (no server listens on that port)");
            break;
        case OpenFailure::HostNotFound:
        // Both kinds share the keyword "unreachable", with the reason from the open failure in
        // parentheses.
        case OpenFailure::NoAnswer:
            found = QStringLiteral("unreachable");
            text = QStringLiteral("unreachable (%1)").arg(connectFailure(device, probe));
            break;
        case OpenFailure::None:
        case OpenFailure::Other:
        case OpenFailure::Cancelled:
            found = QStringLiteral("error");
            text = connectFailure(device, probe);
            break;
        }
        break;
    }
    report.json.insert(QStringLiteral("found"), found);
    // Only the catch-all "error" kinds repeat their text under "error"; the other keywords explain
    // themselves.
    if (found == QLatin1String("error"))
        report.json.insert(QStringLiteral("error"), text);
    // An adapter that holds answers for its latency timer is worth knowing whatever answered.
    const QString slow =
        slowAdapterReason(probe.open.slowAdapterLatency, probe.open.latencyTimerFile);
    // The slow-adapter note is added for any kind, after the text is chosen, together with the
    // timer's value in the JSON.
    if (!slow.isEmpty()) {
        text += QStringLiteral("; ") + slow;
        report.json.insert(QStringLiteral("latencyTimerMs"), probe.open.slowAdapterLatency);
    }
    report.line = QStringLiteral("%1 (%2): %3").arg(name, device, text);
    return report;
}

// Connect-only probe. The session sits in its own scope, so its destructor closes the port before
// the stage turns Finished. It gets no progress pointer, so percent stays 0.
PortReport probeEntry(int number, const QString &device, JobStatus &status)
{
    status.stage = JobStatus::Connecting;
    TargetLink::ProbeResult probe;
    {
        PortSession session;
        probe = session.connect(device);
    }
    status.stage = JobStatus::Finished;
    return describeProbe(number, device, probe);
}

// Runs connect, then Reading, then read, then save. Each step's failure ends the job with its own
// reason, and "file" is put in the JSON first so that every failure names the path as well.
PortReport readTarget(const PortName &port, const QString &path, JobStatus &status)
{
    Transfer transfer(port, "read", status);
    transfer.json().insert(QStringLiteral("file"), path);
    QString why;
    if (!transfer.connect(why))
        return transfer.fail(why);

    transfer.enter(JobStatus::Reading);
    ProfileData profile;
    // interruption() tells where and how the read stopped, e.g. "no answer to frame 17 of 212".
    if (transfer.session().read(profile) != BulkTransfer::Result::Done)
        return transfer.fail(transfer.session().interruption());

    // Reached only after a complete read, so this message says the target was read but the file
    // was not written.
    const SaveResult saved = saveProfileFile(path, profile);
    if (!saved.ok)
        return transfer.fail(
            QStringLiteral("read, but not saved to %1: %2").arg(path, saved.reason));
    return transfer.succeed(
        QStringLiteral("read in %1 s, saved to %2").arg(transfer.seconds(), path));
}

// "uploaded" and "verified" are put in as false up front and turned to true as each step succeeds.
// Whichever failure ends the job, the JSON then shows how far it got.
PortReport uploadProfile(const PortName &port, const ProfileData &profile, bool verify,
                         JobStatus &status)
{
    Transfer transfer(port, "upload", status);
    transfer.json().insert(QStringLiteral("uploaded"), false);
    if (verify)
        transfer.json().insert(QStringLiteral("verified"), false);
    QString why;
    if (!transfer.connect(why))
        return transfer.fail(why);

    transfer.enter(JobStatus::Uploading);
    if (transfer.session().upload(profile) != BulkTransfer::Result::Done)
        return transfer.fail(transfer.session().interruption());
    transfer.json().insert(QStringLiteral("uploaded"), true);

    // The Verifying stage restarts percent at 0; overallPercent maps it onto the second half of
    // the job.
    if (verify) {
        transfer.enter(JobStatus::Verifying);
        ProfileData back;
        // The read starts from factory values, so a value from the upload just sent cannot pass
        // for the target's answer.
        if (transfer.session().read(back) != BulkTransfer::Result::Done)
            return transfer.fail(QStringLiteral("uploaded, but the read-back stopped: %1")
                                     .arg(transfer.session().interruption()));
        const std::vector<SettingDifference> differences = settingDifferences(profile, back);
        if (!differences.empty()) {
            QStringList named;
            QJsonArray list;
            for (const SettingDifference &d : differences) {
                const QString key = QString::fromStdString(d.key);
                const QString title = QString::fromStdString(d.title);
                const QString fileText = QString::fromStdString(d.firstText);
                const QString targetText = QString::fromStdString(d.secondText);
                // The line names only the first kDifferencesNamed differences, while the JSON list
                // holds all of them. With 7 differences, the line names 5 and ends " and 2 more".
                if (named.size() < kDifferencesNamed)
                    named.append(QStringLiteral("%1 %2 (file %3, target %4)")
                                     .arg(key, title, fileText, targetText));
                list.append(QJsonObject{{QStringLiteral("key"), key},
                                        {QStringLiteral("title"), title},
                                        {QStringLiteral("file"), d.firstValue},
                                        {QStringLiteral("target"), d.secondValue},
                                        {QStringLiteral("fileText"), fileText},
                                        {QStringLiteral("targetText"), targetText}});
            }
            transfer.json().insert(QStringLiteral("differences"), list);
            const int count = int(differences.size());
            QString text = QStringLiteral("uploaded, but %1 setting(s) read back differ: %2")
                               .arg(count)
                               .arg(named.join(QStringLiteral(", ")));
            if (count > kDifferencesNamed)
                text += QStringLiteral(" and %1 more").arg(count - kDifferencesNamed);
            return transfer.fail(text);
        }
        transfer.json().insert(QStringLiteral("verified"), true);
    }
    // For example "uploaded and verified in 41.2 s", or "uploaded in 20.3 s" without verify.
    return transfer.succeed(
        QStringLiteral("%1 in %2 s")
            .arg(verify ? QStringLiteral("uploaded and verified") : QStringLiteral("uploaded"),
                 transfer.seconds()));
}

// Public form of connectFailure, so other commands word a failed connect the same way.
QString whyNotConnected(const QString &device, const TargetLink::ProbeResult &probe)
{
    return connectFailure(device, probe);
}

} // namespace tonvara::cli
