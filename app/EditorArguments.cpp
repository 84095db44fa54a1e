// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorArguments.h"

namespace tonvara {

// Arguments before the first "--" are options. From there on, every argument is taken as a profile
// name, even one starting with '-'. For example, {"--", "-x"} yields profile "-x", {"a", "b"} is a
// usage error, and an empty list runs with no profile.
EditorArguments parseEditorArguments(const QStringList &arguments)
{
    // indexOf gives -1 when there is no "--", and then the whole list counts as options.
    const qsizetype optionsEnd = arguments.indexOf(QStringLiteral("--"));
    const QStringList options = optionsEnd < 0 ? arguments : arguments.mid(0, optionsEnd);
    // Help and version win wherever they stand, whatever else is wrong.
    for (const QString &option : options) {
        if (option == QLatin1String("-h") || option == QLatin1String("--help"))
            return {EditorArguments::Action::Help, {}, {}};
        if (option == QLatin1String("--version"))
            return {EditorArguments::Action::Version, {}, {}};
    }
    EditorArguments parsed;
    // The lambda copies out the state with the profile cleared, so a usage error never carries a
    // name read before the fault.
    const auto usageError = [&parsed](const QString &error) {
        parsed.action = EditorArguments::Action::UsageError;
        parsed.error = error;
        parsed.profile.clear();
        return parsed;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool isOption = optionsEnd < 0 || i < optionsEnd;
        // Only the first "--" is skipped. A later "--" is past optionsEnd, so it is read as a
        // profile name.
        if (i == optionsEnd)
            continue;
        if (isOption && argument.startsWith(QLatin1Char('-')))
            return usageError(QStringLiteral("unknown option '%1'").arg(argument));
        // This holds after "--" as well, so an empty name is refused wherever it stands.
        if (argument.isEmpty())
            return usageError(QStringLiteral("an empty profile name"));
        // A second name fails the call and the message names both, such as "one profile at a time
        // ('a' and 'b')".
        if (!parsed.profile.isEmpty())
            return usageError(QStringLiteral("one profile at a time ('%1' and '%2')")
                                  .arg(parsed.profile, argument));
        parsed.profile = argument;
    }
    return parsed;
}

QString editorHelpText()
{
    return QStringLiteral(
        "Usage: tonvara [PROFILE]\n"
        "\n"
        "Edits the settings of the karaoke sound processor (the target) live from one window.\n"
        "The editor finds the target by itself on the serial ports COM1 to COM12 (on Windows\n"
        "also every COM port past COM12 that Windows lists) and connects to it.\n"
        "\n"
        "  PROFILE      a profile file (.Lumaroch) to open at start, checked as Import checks\n"
        "               it; its settings reach the target with Upload\n"
        "  -h, --help   print this help and exit\n"
        "  --version    print the version and exit\n"
        "\n"
        "Environment:\n"
        "  TONVARA_PORTS    the devices that stand for COM1, COM2 ... instead of the ports\n"
        "                   the system lists, separated by ':': device paths such as\n"
        "                   /dev/ttyUSB0 or a pseudo-terminal, COM names on Windows, and\n"
        "                   tcp://HOST:PORT for a serial device server\n"
        "  QT_QPA_PLATFORM  the display system: xcb (X11) or wayland on Linux, by default\n"
        "                   the desktop's own; offscreen draws nowhere (tests), given a\n"
        "                   screen of at least 930 x 560 pixels with\n"
        "                   offscreen:configfile=FILE\n");
}

QString editorVersionText()
{
    // TONVARA_VERSION must be a string literal at build time, because QStringLiteral only takes a
    // literal.
    return QStringLiteral("tonvara %1\n").arg(QStringLiteral(TONVARA_VERSION));
}

QString editorUsageErrorText(const QString &error)
{
    return QStringLiteral("tonvara: %1\nTry 'tonvara --help'.\n").arg(error);
}

} // namespace tonvara
