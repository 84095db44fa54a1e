// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's command line: an optional profile to open at start, --help and --version. Read
// twice: for --help and --version before the display is opened (they need none), then from
// QApplication's arguments, which no longer hold Qt's own options. Pure; any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace tonvara {

struct EditorArguments
{
    enum class Action
    {
        Run,
        Help,
        Version,
        UsageError
    };
    Action action = Action::Run;
    QString profile; // Run: the profile to open, empty for none
    QString error;   // UsageError: what is wrong, without the program's name
};

// arguments without the program's name.
EditorArguments parseEditorArguments(const QStringList &arguments);

// What --help prints.
QString editorHelpText();
// What --version prints.
QString editorVersionText();
// A usage error as printed: "tonvara: <error>" and where to find the help.
QString editorUsageErrorText(const QString &error);

} // namespace tonvara
