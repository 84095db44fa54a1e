// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrafficLog.h"

namespace tonvara {

void TrafficLog::append(const QString &entry)
{
    if (!m_enabled)
        return;
    m_text += QStringLiteral("\r\n");
    m_text += entry;
}

void TrafficLog::appendSent(const std::uint8_t *bytes, std::size_t count)
{
    // Checking the flag here skips building the hex text while the log is off; append() checks it
    // again.
    if (m_enabled)
        append(QStringLiteral("Send: ") + hexBytes(bytes, count));
}

void TrafficLog::appendReceived(std::uint8_t byte)
{
    if (m_enabled)
        append(QStringLiteral("Recv: ") + hexBytes(&byte, 1));
}

QString TrafficLog::hexBytes(const std::uint8_t *bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString text;
    // Three characters a byte, two digits and a comma, so the last comma's slot is spare.
    text.reserve(static_cast<qsizetype>(count * 3));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        // The high nibble picks the first digit: byte 0xB5 (181) gives 181 >> 4 = 11, so 'B', then
        // 181 & 0x0F = 5, so '5'.
        text += QLatin1Char(kDigits[bytes[i] >> 4]);
        text += QLatin1Char(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace tonvara
