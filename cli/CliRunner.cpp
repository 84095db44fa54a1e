// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliRunner.h"

#include "CliOptions.h"
#include "ParallelJobs.h"
#include "PortJobs.h"
#include "PortName.h"
#include "Print.h"
#include "ProfileCommands.h"
#include "ProfileFile.h"
#include "SystemSerialLine.h"
#include "RS232Port.h"
#include "SettingsDifference.h"
#include "VenueCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <cstdio>
#include <functional>
#include <vector>

namespace tonvara::cli {

namespace {

// Native separators make every path in a message read as the platform writes it, e.g. with
// backslashes on Windows.
QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The profile at path checked whole, as Import checks it; the reason on standard error when it
// is refused.
std::optional<ProfileData> checkedProfile(const QString &path)
{
    // A missing file is reported in plain words before any load is tried.
    if (!QFileInfo::exists(path)) {
        printErr(QStringLiteral("%1: it does not exist").arg(shownPath(path)));
        return std::nullopt;
    }
    const ProfileCheck check = loadProfileFile(path);
    // An empty refusal means the file is accepted; any other text stops the command, and the
    // caller exits with kExitUsage.
    const QString refusal = profileRefusalAt(shownPath(path), check);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return std::nullopt;
    }
    // Import's rule stands (a missing key is taken as 0), but a cut file is worth a word.
    const QString missing = missingKeysWarning(check);
    if (!missing.isEmpty())
        printErr(QStringLiteral("warning: %1: %2").arg(shownPath(path), missing));
    // Missing keys only warn, so the data goes back even when the warning was printed.
    return check.data;
}

using Job = std::function<PortReport(JobStatus &)>;

// Starts every job in a thread of its own and prints the reports in the order of the jobs.
// The exit status: kExitFailed when any report failed.
int runJobs(const QStringList &names, const QList<Job> &work, bool json, bool verifies = false)
{
    // One slot per job, indexed like work, so each thread writes only its own report; ended is
    // written only from onDone, on this thread.
    std::vector<PortReport> reports(std::size_t(work.size()));
    std::vector<bool> ended(reports.size(), false);
    QList<JobTask> tasks;
    for (qsizetype i = 0; i < work.size(); ++i) {
        // The task holds reports by reference; runInParallel waits on every thread before it
        // returns, so the vector outlives all writers.
        tasks.append([&reports, i, job = work.at(i)](JobStatus &status) {
            reports[std::size_t(i)] = job(status);
        });
    }
    // onDone comes in job order, after that job's thread has ended, so the lines keep the order of
    // the jobs even when a later port finishes first.
    runInParallel(names, tasks, QStringLiteral("ports"), verifies, [&](qsizetype i) {
        ended[std::size_t(i)] = true;
        const PortReport &report = reports[std::size_t(i)];
        printOut(json ? QString::fromUtf8(QJsonDocument(report.json).toJson(QJsonDocument::Compact))
                      : report.line);
    });
    bool allOk = true;
    // A job never marked ended counts as failed whatever its slot holds; with three ports and the
    // second not ok, the status is kExitFailed.
    for (std::size_t i = 0; i < reports.size(); ++i)
        allOk = allOk && ended[i] && reports[i].ok;
    return allOk ? kExitOk : kExitFailed;
}

QStringList portTable()
{
    // The table is read afresh on each call.
    return makeSystemSerialLine()->portTable();
}

// The --port names resolved against the port table, or a usage error.
std::optional<QList<PortName>> resolvePorts(const Options &options)
{
    const QStringList table = portTable();
    QList<PortName> ports;
    for (const QString &text : options.ports) {
        // Each name is resolved on its own against the table; the first one that fails stops the
        // command with a usage error under the verb.
        PortName port = resolvePort(text, table);
        if (!port.error.isEmpty()) {
            printErr(usageErrorText(options.verb, port.error));
            return std::nullopt;
        }
        ports.append(port);
    }
    // Duplicates can only be judged once every name is resolved, so this check runs over the whole
    // list afterwards.
    const QString twice = sameDeviceTwice(ports);
    if (!twice.isEmpty()) {
        printErr(usageErrorText(options.verb, twice));
        return std::nullopt;
    }
    return ports;
}

int runPorts(const Options &options)
{
    QStringList table = portTable();
    // Only the first highestPortNumber(table) entries are kept; an empty result means there is
    // nothing to list.
    table = table.mid(0, highestPortNumber(table));
    if (table.isEmpty()) {
        printErr(QStringLiteral("No serial port found. Set TONVARA_PORTS to list devices the "
                                "system does not (pseudo-terminals, network ports)."));
        // An empty listing is still a successful command.
        return kExitOk;
    }
    QStringList names;
    QList<Job> work;
    for (qsizetype i = 0; i < table.size(); ++i) {
        // Numbers start at 1, so entry 0 is shown as COM1 and entry 2 as COM3.
        const int number = int(i) + 1;
        const QString device = table.at(i);
        names.append(QStringLiteral("COM%1").arg(number));
        work.append(
            [number, device](JobStatus &status) { return probeEntry(number, device, status); });
    }
    runJobs(names, work, options.json);
    // The listing itself is the result: what a port holds is no failure of the command.
    return kExitOk;
}

int runRead(const Options &options)
{
    const std::optional<QList<PortName>> ports = resolvePorts(options);
    if (!ports)
        return kExitUsage;
    // The extension is added first so every check below concerns the path that will actually be
    // written.
    const QString path = withProfileExtension(options.output);
    // Everything that can be known about the file is checked before the target is asked.
    const QFileInfo info(path);
    // absoluteDir resolves a relative path against the current folder, so "out/x" needs out to
    // exist there.
    if (!info.absoluteDir().exists()) {
        printErr(QStringLiteral("%1: cannot be saved: the folder %2 does not exist")
                     .arg(shownPath(path), shownPath(info.absolutePath())));
        return kExitUsage;
    }
    // An existing file that cannot be taken in its place stops the command before the target is
    // asked.
    const ExistingDocument existing = readExistingDocument(path);
    if (!existing.ok) {
        printErr(QStringLiteral("%1: cannot be saved: %2").arg(shownPath(path), existing.reason));
        return kExitUsage;
    }
    // A place the file cannot be created in (a read-only folder, /proc) would waste the read.
    if (const SaveResult writable = checkDocumentWritable(path); !writable.ok) {
        printErr(QStringLiteral("%1: cannot be saved: the file cannot be created or replaced "
                                "there (%2)")
                     .arg(shownPath(path), writable.reason));
        return kExitUsage;
    }
    // read works on the first port given.
    const PortName port = ports->first();
    return runJobs({port.name},
                   {[port, path](JobStatus &status) { return readTarget(port, path, status); }},
                   options.json);
}

int runUpload(const Options &options)
{
    const std::optional<QList<PortName>> ports = resolvePorts(options);
    if (!ports)
        return kExitUsage;
    // Checked whole before any port is opened: a bad file sends nothing anywhere.
    const std::optional<ProfileData> profile = checkedProfile(options.files.first());
    if (!profile)
        return kExitUsage;
    QStringList names;
    QList<Job> work;
    const bool verify = options.verify;
    for (const PortName &port : *ports) {
        names.append(port.name);
        // Each job gets its own copy of the profile, so no two threads share the data.
        const ProfileData data = *profile;
        work.append([port, data, verify](JobStatus &status) {
            return uploadProfile(port, data, verify, status);
        });
    }
    // verify is passed on so each job's status knows that a verify stage follows the upload.
    return runJobs(names, work, options.json, verify);
}

int runDiff(const Options &options)
{
    const std::optional<ProfileData> a = checkedProfile(options.files.at(0));
    if (!a)
        return kExitUsage;
    const std::optional<ProfileData> b = checkedProfile(options.files.at(1));
    if (!b)
        return kExitUsage;
    // The lines the compare window shows, each value named after its file.
    QString nameA = QFileInfo(options.files.at(0)).fileName();
    QString nameB = QFileInfo(options.files.at(1)).fileName();
    if (nameA == nameB) {
        nameA = options.files.at(0);
        nameB = options.files.at(1);
    }
    const std::vector<SettingDifference> differences = settingDifferences(*a, *b);
    for (const std::string &line :
         differenceLines(differences, nameA.toStdString(), nameB.toStdString()))
        printOut(QString::fromStdString(line));
    // Any difference gives kExitFailed, so scripts can test the status alone.
    return differences.empty() ? kExitOk : kExitFailed;
}

int runVenue(const Options &options, VenueRequest::Action action)
{
    VenueRequest request;
    request.action = action;
    request.venueFile = options.files.first();
    request.json = options.json;
    request.metrics = options.metrics;
    request.rooms = options.rooms;
    request.dryRun = options.dryRun;
    request.from = options.from;
    request.force = options.force;
    // Errors the venue command calls usage errors are printed with this verb's name and the
    // pointer to help.
    return runVenueCommand(request, [&options](const QString &error) {
        printErr(usageErrorText(options.verb, error));
    });
}

} // namespace

int runCommandLine(const QStringList &arguments)
{
    const ParseResult parsed = parseArguments(arguments);
    const Options &options = parsed.options;
    // The error is printed under whatever verb the parser had reached, so the help hint can point
    // at that command.
    if (!parsed.ok()) {
        printErr(usageErrorText(options.verb, parsed.error));
        return kExitUsage;
    }
    // --version is tested before --help, so when both are given only the version is printed.
    if (options.version) {
        printOut(QStringLiteral("%1 %2").arg(QLatin1String(kProgramName),
                                             QCoreApplication::applicationVersion()));
        return kExitOk;
    }
    if (options.help) {
        // The help text is written as it stands, without going through printOut.
        std::fputs(helpText(options.verb).toUtf8().constData(), stdout);
        return kExitOk;
    }
    switch (options.verb) {
    case Verb::Ports:
        return runPorts(options);
    case Verb::Read:
        return runRead(options);
    case Verb::Upload:
        return runUpload(options);
    case Verb::Diff:
        return runDiff(options);
    case Verb::VenueCheck:
        return runVenue(options, VenueRequest::Action::Check);
    case Verb::VenueBackup:
        return runVenue(options, VenueRequest::Action::Backup);
    case Verb::VenueApply:
        return runVenue(options, VenueRequest::Action::Apply);
    case Verb::VenueAccept:
        return runVenue(options, VenueRequest::Action::Accept);
    case Verb::VenueRestore:
        return runVenue(options, VenueRequest::Action::Restore);
    // Bare "venue" and no verb end here only without --help or --version; both give kExitUsage.
    case Verb::Venue:
    case Verb::None:
        break;
    }
    return kExitUsage;
}

} // namespace tonvara::cli
