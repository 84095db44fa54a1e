// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupCheck.h"

namespace tonvara {

namespace {
constexpr float kMinWidthPixels = 930.0f;
constexpr float kMinHeightPixels = 560.0f;
} // namespace

DisplayVerdict checkDisplay(const ScreenMetrics &metrics)
{
    // Windows-style metrics count 1440 twips per inch, so 15 twips per pixel means 96 DPI.
    // Requiring exactly 15 also keeps the division below away from zero. For example, 13950 twips
    // gives 930 pixels and passes, while 13935 gives 929 and is TooSmall.
    if (metrics.twipsPerPixelX != 15)
        return DisplayVerdict::WrongDpi;
    const float width = static_cast<float>(metrics.widthTwips) / metrics.twipsPerPixelX;
    if (width < kMinWidthPixels)
        return DisplayVerdict::TooSmall;
    // The vertical scale is only required to be positive, which is enough to make the division on
    // the next line safe from zero.
    if (metrics.twipsPerPixelY <= 0)
        return DisplayVerdict::WrongDpi;
    const float height = static_cast<float>(metrics.heightTwips) / metrics.twipsPerPixelY;
    if (height < kMinHeightPixels)
        return DisplayVerdict::TooSmall;
    return DisplayVerdict::Ok;
}

QString displayRefusalText(DisplayVerdict verdict)
{
    switch (verdict) {
    case DisplayVerdict::Ok:
        return {};
    case DisplayVerdict::WrongDpi:
        return QStringLiteral("Keep your computer current DPI change 96DPI, in order to avoid the "
                              "software displays an exception, click OK to exit this application.");
    case DisplayVerdict::TooSmall:
        return QStringLiteral("Your computer monitor resolution is too low, at least 930 * 560 to "
                              "the normal display of the program interface, click OK to exit.");
    }
    // This is reached only by a value outside the three named verdicts.
    return {};
}

bool passesDisplayChecks(WindowServices &services)
{
    const DisplayVerdict verdict = checkDisplay(services.screenMetrics());
    if (verdict == DisplayVerdict::Ok)
        return true;
    // The single OK button's answer is not read; the refusal always ends start-up with false.
    services.messageBox(displayRefusalText(verdict), MessageIcon::Warning, MessageButtons::Ok);
    return false;
}

} // namespace tonvara
