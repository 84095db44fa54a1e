// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsDifference.h"

#include <algorithm>

namespace tonvara {

namespace {

// Narrowest widths of the key, title and first-value columns; a longer entry widens its
// column for every line, so the columns stay lined up.
constexpr std::size_t kKeyWidth = 11;
constexpr std::size_t kTitleWidth = 17;
constexpr std::size_t kFirstWidth = 15;

// For example, "editor" and "0dB" give "editor 0dB".
std::string labelled(std::string_view name, const std::string &text)
{
    return std::string(name) + ' ' + text;
}

void padTo(std::string &line, std::size_t width)
{
    // Always adds at least one blank. A 12-character key padded to width 11 gets one, so columns
    // never run together.
    line.append(width > line.size() ? width - line.size() : 1, ' ');
}

} // namespace

std::vector<SettingDifference> settingDifferences(const ProfileData &first,
                                                  const ProfileData &second)
{
    std::vector<SettingDifference> differences;
    // Walking allSettings keeps the result in key order. The texts are built only for settings
    // whose values differ.
    for (const SettingId &setting : allSettings()) {
        const int a = first.valueOf(setting);
        const int b = second.valueOf(setting);
        if (a == b)
            continue;
        differences.push_back({setting, a, b, settingKey(setting), settingTitle(setting),
                               settingReadout(setting, a), settingReadout(setting, b)});
    }
    return differences;
}

std::vector<std::string> differenceLines(std::span<const SettingDifference> differences,
                                         std::string_view firstName, std::string_view secondName)
{
    // Each width starts at its minimum and grows to the longest entry plus one. A key "Music1.3"
    // is padded to 11, so the title starts at column 11 and the first value at column 28.
    std::size_t keyWidth = kKeyWidth;
    std::size_t titleWidth = kTitleWidth;
    std::size_t firstWidth = kFirstWidth;
    for (const SettingDifference &d : differences) {
        keyWidth = std::max(keyWidth, d.key.size() + 1);
        titleWidth = std::max(titleWidth, d.title.size() + 1);
        firstWidth = std::max(firstWidth, labelled(firstName, d.firstText).size() + 1);
    }
    std::vector<std::string> lines;
    lines.reserve(differences.size());
    for (const SettingDifference &d : differences) {
        std::string line = d.key;
        padTo(line, keyWidth);
        line += d.title;
        padTo(line, keyWidth + titleWidth);
        line += labelled(firstName, d.firstText);
        padTo(line, keyWidth + titleWidth + firstWidth);
        // The second-value column is last and never padded, so lines carry no trailing blanks.
        line += labelled(secondName, d.secondText);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace tonvara
