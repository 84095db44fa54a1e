// SPDX-License-Identifier: GPL-3.0-or-later
// A whole line on standard output or standard error, flushed at once so that reports from
// several jobs and a progress line never interleave. UTF-8 on every system (the Windows console
// is switched to it at start). Main thread.
#pragma once

#include <QString>

#include <cstdio>

namespace tonvara::cli {

inline void printOut(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

inline void printErr(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace tonvara::cli
