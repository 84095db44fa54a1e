/*
 * Turns a tonvara-cli argument list into Options, or into an error message. parseArguments reads
 * the command word, and for venue also the action word, then takes the option table that verb
 * allows from rulesOf. It walks the remaining arguments, sorting them into positional files and
 * options, and checks each option against that table with findRule. When every argument is in,
 * missingParts checks the counts and the required options. A help request or --version stops
 * parsing at once; helpText, verbName and usageErrorText turn the outcome into text for the user.
 */
#include "CliOptions.h"

namespace tonvara::cli {

namespace {

// Names the Options field an option fills; parseArguments switches on it once a rule has matched.
enum class Opt
{
    Port,
    Output,
    Verify,
    Json,
    Metrics,
    Room,
    DryRun,
    From,
    Force
};

// One option's spelling and arity: takesValue decides whether a value is taken from "--name=VALUE"
// or from the next argument, or whether any "=VALUE" is refused.
struct OptionRule
{
    Opt id;
    const char *longName;
    char shortName; // 0 when none
    bool takesValue;
};

// Only port and output have a short form. The verb tables below share these constants, so an
// option is spelled the same way under every verb that accepts it.
constexpr OptionRule kPort{Opt::Port, "port", 'p', true};
constexpr OptionRule kOutput{Opt::Output, "output", 'o', true};
constexpr OptionRule kVerify{Opt::Verify, "verify", 0, false};
constexpr OptionRule kJson{Opt::Json, "json", 0, false};
constexpr OptionRule kMetrics{Opt::Metrics, "metrics", 0, true};
constexpr OptionRule kRoom{Opt::Room, "room", 0, true};
constexpr OptionRule kDryRun{Opt::DryRun, "dry-run", 0, false};
constexpr OptionRule kFrom{Opt::From, "from", 0, true};
constexpr OptionRule kForce{Opt::Force, "force", 0, false};

// Lists the options a verb accepts; any other option is reported as unknown, even where another
// verb knows it, so "read --verify" fails. Diff, bare Venue and None get an empty list, so after
// diff only -h/--help, a lone "-" and anything after "--" get through.
QList<OptionRule> rulesOf(Verb verb)
{
    switch (verb) {
    case Verb::Ports:
        return {kJson};
    case Verb::Read:
        return {kPort, kOutput, kJson};
    case Verb::Upload:
        return {kPort, kVerify, kJson};
    case Verb::VenueCheck:
        return {kJson, kMetrics, kRoom};
    case Verb::VenueBackup:
        return {kJson};
    case Verb::VenueApply:
        return {kJson, kRoom, kDryRun};
    case Verb::VenueAccept:
        return {kJson, kRoom, kForce};
    case Verb::VenueRestore:
        return {kJson, kRoom, kFrom};
    case Verb::Diff:
    case Verb::Venue:
    case Verb::None:
        break;
    }
    return {};
}

// Maps the word after "venue" to its action verb by exact, case-sensitive comparison; any other
// word gives None.
Verb venueVerbFrom(const QString &word)
{
    if (word == QLatin1String("check"))
        return Verb::VenueCheck;
    if (word == QLatin1String("backup"))
        return Verb::VenueBackup;
    if (word == QLatin1String("apply"))
        return Verb::VenueApply;
    if (word == QLatin1String("accept"))
        return Verb::VenueAccept;
    if (word == QLatin1String("restore"))
        return Verb::VenueRestore;
    return Verb::None;
}

// Maps the command word by exact, case-sensitive comparison; any word not listed here gives None,
// which parseArguments reports as an unknown command.
Verb verbFrom(const QString &word)
{
    if (word == QLatin1String("ports"))
        return Verb::Ports;
    if (word == QLatin1String("read"))
        return Verb::Read;
    if (word == QLatin1String("upload"))
        return Verb::Upload;
    if (word == QLatin1String("diff"))
        return Verb::Diff;
    if (word == QLatin1String("venue"))
        return Verb::Venue;
    return Verb::None;
}

// Help is recognised in both spellings, both as the command word and among the arguments.
bool isHelp(const QString &argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

// The rule an option argument names ("--port", "--port=X", "-p"), or null.
const OptionRule *findRule(const QList<OptionRule> &rules, const QString &name)
{
    // Matches "--" plus the long name, or "-" plus the short letter. Short options cannot be
    // bundled ("-po" matches nothing), and "-port" and "--p" match nothing either. The returned
    // pointer points into the caller's list, so it is only valid while that list lives.
    for (const OptionRule &rule : rules) {
        if (name == QLatin1String("--") + QLatin1String(rule.longName))
            return &rule;
        // A rule with shortName 0 has no short form, so it is skipped here.
        if (rule.shortName && name == QStringLiteral("-") + QLatin1Char(rule.shortName))
            return &rule;
    }
    return nullptr;
}

// Checks what a command needs once every argument is in.
QString missingParts(const Options &options)
{
    // Runs only after every argument has been read, so counts are judged on the whole command
    // line. It returns the first problem in the order checked, or an empty string when the command
    // is complete; the order of the checks decides which message the user sees.
    switch (options.verb) {
    case Verb::Ports:
        if (!options.files.isEmpty())
            return QStringLiteral("unexpected argument '%1'").arg(options.files.first());
        return {};
    // read needs exactly one port and one output, and takes no positional argument; for example,
    // "read -p COM1 -p COM2 -o x" fails with "read takes one --port, 2 given".
    case Verb::Read:
        if (options.ports.isEmpty())
            return QStringLiteral("no --port given");
        if (options.ports.size() > 1)
            return QStringLiteral("read takes one --port, %1 given").arg(options.ports.size());
        if (options.output.isEmpty())
            return QStringLiteral("no --output file given");
        if (!options.files.isEmpty())
            return QStringLiteral("unexpected argument '%1'").arg(options.files.first());
        return {};
    // upload accepts any number of ports; a port repeated as the same string was already refused
    // while parsing. It needs exactly one profile file.
    case Verb::Upload:
        if (options.ports.isEmpty())
            return QStringLiteral("no --port given");
        if (options.files.isEmpty())
            return QStringLiteral("no profile file given");
        if (options.files.size() > 1)
            return QStringLiteral("one profile file expected, %1 given").arg(options.files.size());
        return {};
    // diff takes nothing but its two files, because its option table is empty.
    case Verb::Diff:
        if (options.files.size() != 2)
            return QStringLiteral("two profile files expected, %1 given").arg(options.files.size());
        return {};
    case Verb::VenueCheck:
    case Verb::VenueBackup:
    case Verb::VenueApply:
    case Verb::VenueAccept:
    case Verb::VenueRestore:
        // Every venue action needs exactly one venue file; the checks after this add the room and
        // --from rules that some actions have.
        if (options.files.isEmpty())
            return QStringLiteral("no venue file given");
        if (options.files.size() > 1)
            return QStringLiteral("one venue file expected, %1 given").arg(options.files.size());
        // accept works on a single room, so zero rooms and two or more rooms get different
        // messages.
        if (options.verb == Verb::VenueAccept && options.rooms.size() != 1)
            return options.rooms.isEmpty()
                       ? QStringLiteral("no --room given: accept takes the room to accept")
                       : QStringLiteral("accept takes one --room, %1 given")
                             .arg(options.rooms.size());
        // restore needs one room and a backup run; with no room, the room message is the one
        // reported first.
        if (options.verb == Verb::VenueRestore) {
            if (options.rooms.size() != 1)
                return options.rooms.isEmpty()
                           ? QStringLiteral("no --room given: restore takes the room to restore")
                           : QStringLiteral("restore takes one --room, %1 given")
                                 .arg(options.rooms.size());
            if (options.from.isEmpty())
                return QStringLiteral("no --from given: restore takes the backup run to restore "
                                      "from");
        }
        return {};
    // parseArguments never reaches this check with these verbs, because it replaces Venue with an
    // action or fails; they pass with no message.
    case Verb::Venue:
    case Verb::None:
        break;
    }
    return {};
}

} // namespace

// Gives the command name for messages; venue actions keep the "venue " prefix, so an error reads
// "… venue check: …". None gives an empty string.
QString verbName(Verb verb)
{
    switch (verb) {
    case Verb::Ports:
        return QStringLiteral("ports");
    case Verb::Read:
        return QStringLiteral("read");
    case Verb::Upload:
        return QStringLiteral("upload");
    case Verb::Diff:
        return QStringLiteral("diff");
    case Verb::Venue:
        return QStringLiteral("venue");
    case Verb::VenueCheck:
        return QStringLiteral("venue check");
    case Verb::VenueBackup:
        return QStringLiteral("venue backup");
    case Verb::VenueApply:
        return QStringLiteral("venue apply");
    case Verb::VenueAccept:
        return QStringLiteral("venue accept");
    case Verb::VenueRestore:
        return QStringLiteral("venue restore");
    case Verb::None:
        break;
    }
    return {};
}

// The list starts at the command word, without the program name. On failure, the result still
// holds the options parsed so far, including the verb, so the caller can name the command in its
// usage message.
ParseResult parseArguments(const QStringList &arguments)
{
    ParseResult result;
    Options &options = result.options;
    // Stores the error and returns a copy of the whole result, so the fields filled before the
    // failure travel with it.
    const auto fail = [&result](const QString &error) {
        result.error = error;
        return result;
    };

    if (arguments.isEmpty())
        return fail(QStringLiteral("no command given"));
    const QString &first = arguments.first();
    // Help given as the first word leaves verb as None, which selects the general help text.
    if (isHelp(first)) {
        options.help = true;
        return result;
    }
    // --version is recognised only as the first word; further along it is an unknown option.
    if (first == QLatin1String("--version")) {
        options.version = true;
        return result;
    }
    options.verb = verbFrom(first);
    if (options.verb == Verb::None)
        return fail(QStringLiteral("unknown command '%1'").arg(first));
    qsizetype firstArgument = 1;
    if (options.verb == Verb::Venue) {
        // "venue ACTION": the action is part of the command.
        const QString action = arguments.value(1);
        // "venue --help" keeps verb Venue, so the venue overview help is chosen.
        if (isHelp(action)) {
            options.help = true;
            return result;
        }
        if (action.isEmpty())
            return fail(QStringLiteral("no venue command given: check, backup, apply, accept or "
                                       "restore"));
        options.verb = venueVerbFrom(action);
        // Setting verb back to Venue (venueVerbFrom gave None) makes the failed result name the
        // venue command rather than no command.
        if (options.verb == Verb::None) {
            options.verb = Verb::Venue;
            return fail(QStringLiteral("unknown venue command '%1': check, backup, apply, "
                                       "accept or restore")
                            .arg(action));
        }
        // Options and files start after "venue ACTION".
        firstArgument = 2;
    }

    // rules must outlive the loop, because findRule returns pointers into this list.
    const QList<OptionRule> rules = rulesOf(options.verb);
    bool optionsEnded = false;
    // Arguments are taken left to right, and the first fault ends parsing; a value option also
    // consumes the argument after it by advancing i.
    for (qsizetype i = firstArgument; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Becomes a positional file: anything after "--", any argument not starting with '-', and
        // a lone "-".
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) ||
            argument == QLatin1String("-")) {
            options.files.append(argument);
            continue;
        }
        // "--" only ends option parsing and is not stored itself, so "diff -- -a -b" yields the
        // files "-a" and "-b".
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Help anywhere before "--" wins over any error later in the line and keeps the verb, so
        // "read --help" gives read's help; an error earlier in the line has already returned.
        if (isHelp(argument)) {
            options.help = true;
            return result;
        }
        // Only long options are split at '=': "--port=COM2" gives the name "--port" and the value
        // "COM2", while "-p=COM2" stays whole and fails as an unknown option.
        const qsizetype equals =
            argument.startsWith(QLatin1String("--")) ? argument.indexOf('=') : -1;
        const QString name = equals < 0 ? argument : argument.left(equals);
        const OptionRule *rule = findRule(rules, name);
        if (!rule)
            return fail(QStringLiteral("unknown option '%1'").arg(name));
        QString value;
        if (rule->takesValue) {
            if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else {
                // The next argument is taken even when it starts with '-', so "--output --json"
                // sets the output to "--json".
                if (i + 1 >= arguments.size())
                    return fail(QStringLiteral("option '%1' needs a value").arg(name));
                value = arguments.at(++i);
            }
            // An empty value is refused in both forms, for example "--port=" or "--port ''".
            if (value.isEmpty())
                return fail(QStringLiteral("option '%1' needs a value").arg(name));
        } else if (equals >= 0) {
            return fail(QStringLiteral("option '%1' takes no value").arg(name));
        }

        switch (rule->id) {
        case Opt::Port:
            // Ports are compared as exact strings, so only the same spelling given twice is caught
            // here.
            if (options.ports.contains(value))
                return fail(QStringLiteral("port '%1' given twice").arg(value));
            options.ports.append(value);
            break;
        case Opt::Output:
            // A single-value option may be given once only; a second occurrence fails even with
            // the same value. The flags below may be repeated freely.
            if (!options.output.isEmpty())
                return fail(QStringLiteral("--output given twice"));
            options.output = value;
            break;
        case Opt::Verify:
            options.verify = true;
            break;
        case Opt::Json:
            options.json = true;
            break;
        case Opt::Metrics:
            if (!options.metrics.isEmpty())
                return fail(QStringLiteral("--metrics given twice"));
            options.metrics = value;
            break;
        case Opt::Room:
            // Room names are compared without regard to case, so "Bar" and "bar" count as the same
            // room given twice.
            if (options.rooms.contains(value, Qt::CaseInsensitive))
                return fail(QStringLiteral("room '%1' given twice").arg(value));
            options.rooms.append(value);
            break;
        case Opt::DryRun:
            options.dryRun = true;
            break;
        case Opt::From:
            if (!options.from.isEmpty())
                return fail(QStringLiteral("--from given twice"));
            options.from = value;
            break;
        case Opt::Force:
            options.force = true;
            break;
        }
    }
    // The count and required-option checks come after the loop, because options may appear in any
    // order relative to the files.
    const QString missing = missingParts(options);
    if (!missing.isEmpty())
        return fail(missing);
    return result;
}

// Returns the fixed help for a verb, and the general usage for None; parseArguments sets None as
// the verb only when help is the first word.
QString helpText(Verb verb)
{
    switch (verb) {
    case Verb::Ports:
        return QStringLiteral(
            "Usage: tonvara-cli ports [--json]\n"
            "\n"
            "Lists COM1 to COM12 and what answers on each. Every port that opens is asked\n"
            "for its model (Identify) and nothing else. Each line names the port, its device\n"
            "and what was found: target, another model (with its byte), text (a device\n"
            "server's notice, such as \"Port already in use\", quoted), silent, not allowed\n"
            "(with the group to join, or that only the owner may open it), busy (with the\n"
            "program holding it) or absent; for a tcp://HOST:PORT entry (a serial device\n"
            "server), refused or unreachable.\n"
            "\n"
            "COM numbers stand for the devices the system lists (/dev/ttyS*, /dev/ttyUSB*,\n"
            "/dev/ttyACM* ... in its order), or for the entries of TONVARA_PORTS (':' between\n"
            "them), which may also be tcp://HOST:PORT.\n"
            "\n"
            "  --json      one JSON object per port instead of the text line\n"
            "  -h, --help  this help\n"
            "\n"
            "Exit status: 0 when the list was made, 2 on a usage error.\n");
    case Verb::Read:
        return QStringLiteral(
            "Usage: tonvara-cli read --port PORT --output FILE.Lumaroch [--json]\n"
            "\n"
            "Reads every stored setting from the target on PORT (the editor's Read: 211\n"
            "frames) and saves them as a profile, exactly as the editor's Save does. A name\n"
            "without the .Lumaroch extension gets it; an existing profile is updated in place.\n"
            "A file that cannot be created or replaced there is refused before the port is\n"
            "opened. Nothing is written to the target, not even the current modes.\n"
            "\n"
            "  -p, --port PORT      COMn (the editor's numbering), a device path such as\n"
            "                       /dev/ttyUSB0, or tcp://HOST:PORT for a serial device server\n"
            "  -o, --output FILE    the profile to write\n"
            "  --json               the result as one JSON object\n"
            "  -h, --help           this help\n"
            "\n"
            "Exit status: 0 read and saved, 1 failed, 2 usage error.\n");
    case Verb::Upload:
        return QStringLiteral(
            "Usage: tonvara-cli upload [--verify] [--json] --port PORT [--port PORT ...]\n"
            "                          FILE.Lumaroch\n"
            "\n"
            "Checks the whole profile as the editor's Import does, then sends it to the target\n"
            "on every PORT at the same time, each on its own line, exactly as the editor's\n"
            "Upload does (212 frames). A bad file is refused before anything is sent anywhere.\n"
            "Prints one line per port, for example\n"
            "  /dev/ttyUSB3: uploaded and verified in 3.1 s\n"
            "  COM2: failed: no answer to frame 17 of 212\n"
            "\n"
            "  -p, --port PORT  COMn (the editor's numbering), a device path such as\n"
            "                   /dev/ttyUSB0, or tcp://HOST:PORT; give it once per target\n"
            "                   (the same port under two names is refused)\n"
            "  --verify         then read the settings back and compare them with the file\n"
            "  --json           one JSON object per port instead of the text line\n"
            "  -h, --help       this help\n"
            "\n"
            "Exit status: 0 every port done, 1 some port failed (the others are still done),\n"
            "2 usage error or a bad file.\n");
    case Verb::Diff:
        return QStringLiteral(
            "Usage: tonvara-cli diff FILE_A FILE_B\n"
            "\n"
            "Compares two profiles setting by setting, as the editor would import them, and\n"
            "prints one line per setting that differs: its profile key, the setting in words\n"
            "and both values as the window shows them, each named after its file.\n"
            "\n"
            "  -h, --help  this help\n"
            "\n"
            "Exit status: 0 equal, 1 different, 2 usage error or a bad file.\n");
    // Reached through "venue --help" (the action is still unknown at that point) and gives the
    // overview of every venue action.
    case Verb::Venue:
        return QStringLiteral(
            "Usage: tonvara-cli venue check|backup|apply|accept|restore VENUE [OPTIONS]\n"
            "\n"
            "Keeps every room of a venue on its approved settings. VENUE is an INI file:\n"
            "\n"
            "  [Venue]\n"
            "  Name=Harbour\n"
            "  ; optional: backups (beside this file) is the default\n"
            "  Backups=backups\n"
            "\n"
            "  [Room Bar]\n"
            "  ; COMn, a device path or tcp://HOST:PORT\n"
            "  Port=tcp://10.0.0.12:4001\n"
            "  Baseline=rooms/bar.Lumaroch\n"
            "\n"
            "A comment (';' or '#') stands on a line of its own. Relative paths are relative\n"
            "to the venue file's folder. The whole file, every port and every baseline (as\n"
            "Import checks it) is checked before any port is touched; a fault is reported as\n"
            "FILE:LINE: reason, exit status 2.\n"
            "\n"
            "Commands (each runs every room at once; --help after one describes it):\n"
            "  check [--room NAME]... [--metrics FILE]\n"
            "                                  compare every room (or those named) with its\n"
            "                                  baseline\n"
            "  backup                          read every room into the backups folder\n"
            "  apply [--room NAME]... [--dry-run]\n"
            "                                  back up, then upload the baseline where a\n"
            "                                  room differs, and verify\n"
            "  accept --room NAME [--force]    make what a room holds its baseline\n"
            "  restore --room NAME --from RUN  back up, then upload the room's file from a\n"
            "                                  backup run, and verify\n"
            "\n"
            "Each takes --json: one JSON document on standard output.\n");
    // Per-action help: by the time help is seen after the action word, verb already holds the
    // action.
    case Verb::VenueCheck:
        return QStringLiteral(
            "Usage: tonvara-cli venue check VENUE [--room NAME]... [--json] [--metrics FILE]\n"
            "\n"
            "Reads every room (Identify and Read only: nothing is written to a target) and\n"
            "compares it with its baseline. One line per room: it matches its baseline, N\n"
            "settings differ (then one line per setting, as diff words it; a value the\n"
            "setting cannot hold is shown raw, \"beyond its maximum\"), or why it could not\n"
            "be read.\n"
            "\n"
            "  --room NAME     only this room (again for more)\n"
            "  --metrics FILE  also write the result for node_exporter's textfile collector\n"
            "                  (Prometheus text format), replaced whole\n"
            "  --json          one JSON document instead of the lines\n"
            "  -h, --help      this help\n"
            "\n"
            "Exit status: 0 every room matches, 1 a room differs or could not be read,\n"
            "2 usage error or a bad venue file.\n");
    case Verb::VenueBackup:
        return QStringLiteral(
            "Usage: tonvara-cli venue backup VENUE [--json]\n"
            "\n"
            "Reads every room into BACKUPS/<UTC time>/<room>.Lumaroch, one folder per run\n"
            "(for example backups/20261211T143000Z/Bar.Lumaroch), with run.json naming the\n"
            "venue, each room's port and result, the time and this program's version. A room\n"
            "that fails leaves no file. Values are saved as the room holds them, even one\n"
            "beyond its setting's maximum.\n"
            "\n"
            "  --json      one JSON document instead of the lines\n"
            "  -h, --help  this help\n"
            "\n"
            "Exit status: 0 every room saved, 1 a room failed, 2 usage error or a bad venue\n"
            "file.\n");
    case Verb::VenueApply:
        return QStringLiteral(
            "Usage: tonvara-cli venue apply VENUE [--room NAME]... [--dry-run] [--json]\n"
            "\n"
            "For every room (or those named): reads it and saves a backup first, as backup\n"
            "does; where it differs from its baseline, uploads the whole baseline as upload\n"
            "does and reads it back to verify. A room that matches, or that could not be\n"
            "read or backed up, gets no write at all.\n"
            "\n"
            "  --room NAME  only this room (again for more)\n"
            "  --dry-run    print what would change; write nothing, to no room and no file\n"
            "  --json       one JSON document instead of the lines\n"
            "  -h, --help   this help\n"
            "\n"
            "A room whose upload stops part-way is partly written: its line names the backup\n"
            "and the restore command that puts it back.\n"
            "\n"
            "Exit status: 0 every room ends matching its baseline, 1 otherwise, 2 usage\n"
            "error or a bad venue file.\n");
    case Verb::VenueAccept:
        return QStringLiteral(
            "Usage: tonvara-cli venue accept VENUE --room NAME [--force] [--json]\n"
            "\n"
            "Reads the room and makes what it holds its baseline. The old baseline is first\n"
            "copied into a new backups folder as \"<room> baseline.Lumaroch\"; the baseline\n"
            "is then updated in place as Save writes profiles, replaced whole. A baseline\n"
            "that other rooms use too is refused (naming them), as accepting would change\n"
            "them.\n"
            "\n"
            "  --room NAME  the room to accept\n"
            "  --force      accept even a baseline that other rooms share\n"
            "  --json       one JSON document instead of the lines\n"
            "  -h, --help   this help\n"
            "\n"
            "Exit status: 0 accepted, 1 failed, 2 usage error, a bad venue file or a shared\n"
            "baseline.\n");
    case Verb::VenueRestore:
        return QStringLiteral(
            "Usage: tonvara-cli venue restore VENUE --room NAME --from RUN [--json]\n"
            "\n"
            "Puts a room back as a backup run found it. RUN is a run's folder name in the\n"
            "backups folder (for example 20261211T143000Z) or a path to one. The room's file\n"
            "there is checked as Import checks it, and the run's run.json must name this\n"
            "venue and room. The room is then read and backed up as apply does; where it\n"
            "differs, the file is uploaded and read back to verify.\n"
            "\n"
            "  --room NAME  the room to restore\n"
            "  --from RUN   the backup run to restore from\n"
            "  --json       one JSON document instead of the lines\n"
            "  -h, --help   this help\n"
            "\n"
            "Exit status: 0 the room matches the file, 1 failed, 2 usage error, a bad venue\n"
            "file or a run that does not hold the room.\n");
    case Verb::None:
        break;
    }
    // The general usage, shown for None, that is, help asked for as the command word.
    return QStringLiteral(
        "Usage: tonvara-cli COMMAND [OPTIONS]\n"
        "\n"
        "Reads, uploads and verifies the settings of targets from a shell, and compares\n"
        "profiles. No display is needed.\n"
        "\n"
        "Commands:\n"
        "  ports [--json]                          what answers on COM1 to COM12\n"
        "  read --port PORT --output FILE          read a target into a profile\n"
        "  upload [--verify] [--json] --port PORT [--port PORT ...] FILE\n"
        "                                          send a profile to one or more targets\n"
        "  diff FILE_A FILE_B                      compare two profiles\n"
        "  venue check|backup|apply|accept|restore VENUE\n"
        "                                          keep venue rooms on their baselines\n"
        "  serve VENUE [--listen ADDRESS:PORT] [--token-file FILE]\n"
        "                                          a page and an HTTP API for the rooms' live\n"
        "                                          settings\n"
        "\n"
        "'tonvara-cli COMMAND --help' describes each command; see also tonvara-cli(1).\n"
        "Exit status: 0 all well, 1 some port failed or diff found differences,\n"
        "2 usage error or a bad file.\n");
}

// Builds a two-line message naming the command and where to get help: for Read with "no --port
// given" it gives "<program> read: no --port given" and then "Try '<program> read --help'.". For
// None, only the program is named.
QString usageErrorText(Verb verb, const QString &error)
{
    const QString program = QString::fromLatin1(kProgramName);
    const QString who = verb == Verb::None ? program : program + QLatin1Char(' ') + verbName(verb);
    const QString help =
        verb == Verb::None ? program + QStringLiteral(" --help") : who + QStringLiteral(" --help");
    return QStringLiteral("%1: %2\nTry '%3'.").arg(who, error, help);
}

} // namespace tonvara::cli
