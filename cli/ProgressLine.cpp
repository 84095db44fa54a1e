// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressLine.h"

#include <QtGlobal>

#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace tonvara::cli {

namespace {

constexpr int kFallbackWidth = 80;

#ifdef Q_OS_WIN
int terminalWidth()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return kFallbackWidth;
}
#else
int terminalWidth()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kFallbackWidth;
}
#endif

} // namespace

ProgressLine::ProgressLine(bool enabled) : m_enabled(enabled) {}

ProgressLine::~ProgressLine()
{
    clear();
}

bool ProgressLine::stderrIsTerminal()
{
#ifdef Q_OS_WIN
    // A console that takes the line's escape sequences; redirected output has no console mode.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(error, &mode) &&
           SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

void ProgressLine::show(const QString &full, const QString &summary)
{
    if (!m_enabled)
        return;
    // One column spare: a line that fills the terminal would wrap the cursor.
    const int width = terminalWidth() - 1;
    QString text = full.size() <= width ? full : summary;
    if (text.size() > width)
        text.truncate(width);
    // Carriage return, the text, then erase to the end of the line.
    std::fprintf(stderr, "\r%s\033[K", qPrintable(text));
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::clear()
{
    if (!m_shown)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m_shown = false;
}

} // namespace tonvara::cli
