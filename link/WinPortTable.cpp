// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinPortTable.h"

#include <QStringView>

#include <algorithm>

namespace tonvara {

namespace {

// Windows numbers COM ports from 1 to 255.
constexpr int kHighestComNumber = 255;
constexpr int kAlwaysScanned = 12;
const QLatin1String kDevicePrefix("\\\\.\\");

} // namespace

int windowsComNumber(const QString &name)
{
    // By hand rather than with a regular expression: the line opens ports on the command
    // line's job threads, where Qt's compiled expressions keep a thread-local stack whose
    // clean-up hangs a MinGW program at exit.
    QStringView text = QStringView(name).trimmed();
    if (text.startsWith(kDevicePrefix))
        text = text.mid(kDevicePrefix.size());
    if (!text.startsWith(u"COM", Qt::CaseInsensitive))
        return 0;
    const QStringView digits = text.mid(3);
    if (digits.isEmpty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    const int number = digits.toInt();
    return number >= 1 && number <= kHighestComNumber ? number : 0;
}

QString windowsDeviceName(const QString &entry)
{
    const int number = windowsComNumber(entry);
    if (number == 0 || entry.startsWith(kDevicePrefix))
        return entry;
    return kDevicePrefix + QStringLiteral("COM%1").arg(number);
}

QStringList windowsPortTable(const QStringList &listedNames)
{
    int highest = kAlwaysScanned;
    for (const QString &name : listedNames)
        highest = std::max(highest, windowsComNumber(name));
    QStringList table;
    table.reserve(highest);
    for (int number = 1; number <= highest; ++number)
        table.append(kDevicePrefix + QStringLiteral("COM%1").arg(number));
    return table;
}

OpenOutcome windowsOpenFailure(unsigned long error, const QString &systemText)
{
    switch (error) {
    case WinErrorFileNotFound:
    case WinErrorPathNotFound:
        return {OpenFailure::Absent, {}, {}};
    case WinErrorAccessDenied:
    case WinErrorSharingViolation:
        // A COM port is opened exclusively: denied access to one that is there means another
        // program holds it. Windows does not say which.
        return {OpenFailure::Busy, {}, {}};
    default:
        break;
    }
    QString text = systemText.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    const QString code = QStringLiteral("Windows error %1").arg(error);
    return {OpenFailure::Other, {}, text.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(text, code)};
}

} // namespace tonvara
