// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorArguments.h"
#include "StartupCheck.h"
#include "TonvaraApp.h"

#include "QtWindowServices.h"

#include <QApplication>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// A Windows program with a window has no console of its own: --help and --version print into
// the console it was started from, when there is one and the output is not redirected.
void attachToStartingConsole()
{
#ifdef Q_OS_WIN
    if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

int print(std::FILE *to, const QString &text, int status)
{
    attachToStartingConsole();
    std::fputs(text.toUtf8().constData(), to);
    std::fflush(to);
    return status;
}

// Help, version or a usage error: printed, and the exit status; -1 to go on.
int answerWithoutWindow(const tonvara::EditorArguments &arguments)
{
    using Action = tonvara::EditorArguments::Action;
    switch (arguments.action) {
    case Action::Help:
        return print(stdout, tonvara::editorHelpText(), 0);
    case Action::Version:
        return print(stdout, tonvara::editorVersionText(), 0);
    case Action::UsageError:
        return print(stderr, tonvara::editorUsageErrorText(arguments.error), 2);
    case Action::Run:
        break;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version need no display: answered before Qt opens one. Qt's own options
    // (-platform, -style ...) are still in argv here, so nothing else is judged yet.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    const tonvara::EditorArguments early = tonvara::parseEditorArguments(raw);
    if (early.action == tonvara::EditorArguments::Action::Help ||
        early.action == tonvara::EditorArguments::Action::Version)
        return answerWithoutWindow(early);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tonvara"));
    // Qt has taken its options out; the arguments are the system's own, so a name that is not
    // ASCII arrives whole on Windows too.
    const tonvara::EditorArguments arguments =
        tonvara::parseEditorArguments(QApplication::arguments().mid(1));
    if (const int status = answerWithoutWindow(arguments); status >= 0)
        return status;
    tonvara::QtWindowServices services;
    if (!tonvara::passesDisplayChecks(services))
        return 1;
    tonvara::TonvaraApp editor(services);
    editor.start(arguments.profile);
    return QApplication::exec();
}
