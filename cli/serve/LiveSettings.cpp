// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveSettings.h"

#include "ProfileData.h"
#include "SettingRef.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <optional>

namespace tonvara::cli {

namespace {

// A live setting that parseLiveChanges matches by name case-insensitively; the change then carries
// this table's spelling of the name.
struct NamedKey
{
    const char *name;
    LiveKind kind;
    // For StartLevel this is the VOL(SET) group, for Mode the mode list (0 MUSIC, 1 MIC, 2 EFF),
    // and otherwise 0; applyChange uses it to pick the field.
    int group;
    // The largest value accepted, inclusive; the smallest is always 0.
    int maximum;
};

// The live settings that are not a profile key of their own, or whose range differs from it
// (INPUTSELECT: a user always picks one of three options).
constexpr NamedKey kNamedKeys[] = {
    {"MUTE", LiveKind::Mute, 0, 1},
    {"KEY", LiveKind::Key, 0, 10},
    {"INPUTSELECT", LiveKind::Input, 0, 2},
    {"EX", LiveKind::Exciter, 0, 1},
    {"START0", LiveKind::StartLevel, 0, kLevelMax},
    {"START1", LiveKind::StartLevel, 1, kLevelMax},
    {"START2", LiveKind::StartLevel, 2, kLevelMax},
    {"MUSICMODE", LiveKind::Mode, 0, 5},
    {"MICMODE", LiveKind::Mode, 1, 5},
    {"EFFMODE", LiveKind::Mode, 2, 3},
};

// The keys of the top-level object in the order the text gives them (QJsonObject sorts them).
// The text is known to be one well-formed JSON object.
std::optional<QStringList> keysInOrder(const QByteArray &text)
{
    // Scanning the text by hand also keeps a key given twice. {"MUTE":1,"MUTE":0} yields two keys
    // here, so parseLiveChanges can refuse it, while the parsed object holds only one.
    QStringList keys;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Set just after the top-level '{' or a top-level ','. A string that starts then is a key,
    // while a string after ':' is a value.
    bool expectKey = false;
    qsizetype keyStart = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Inside a string every byte is skipped, so braces, brackets and commas in keys or values
        // never change depth. A backslash makes the next byte plain, so \" does not end the
        // string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"') {
                inString = false;
                if (keyStart >= 0) {
                    const QByteArray literal = '[' + text.mid(keyStart, i - keyStart + 1) + ']';
                    const QJsonArray decoded = QJsonDocument::fromJson(literal).array();
                    if (decoded.size() != 1)
                        return std::nullopt;
                    keys.append(decoded.first().toString());
                    keyStart = -1;
                }
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            // Only strings of the top-level object are keys; keys of nested objects at depth 2 or
            // more are not listed.
            if (depth == 1 && expectKey) {
                keyStart = i;
                expectKey = false;
            }
            break;
        case '{':
        case '[':
            ++depth;
            expectKey = depth == 1 && c == '{';
            break;
        case '}':
        case ']':
            --depth;
            break;
        case ',':
            expectKey = depth == 1;
            break;
        default:
            break;
        }
    }
    return keys;
}

QString quoted(const QString &key)
{
    // Keys come from the request: keep the message one printable line of bounded size.
    QString shown = key.left(40);
    for (QChar &ch : shown)
        if (!ch.isPrint())
            ch = QLatin1Char('?');
    // A 50-character key shows its first 40 characters followed by "..."; a key of 40 or fewer is
    // shown whole.
    if (key.size() > 40)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QString rangeText(int maximum)
{
    return QStringLiteral("a whole number from 0 to %1").arg(maximum);
}

} // namespace

// Each step returns at its first failure with error set. parsed.changes may then already hold the
// keys before the failing one, so callers go by ok() alone.
ParsedChanges parseLiveChanges(const QByteArray &body)
{
    ParsedChanges parsed;
    // The size is checked before parsing, so an oversized body costs no JSON work.
    if (body.size() > kMaxBodyBytes) {
        parsed.error = QStringLiteral("the body is larger than 64 KiB");
        return parsed;
    }
    QJsonParseError jsonError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &jsonError);
    if (jsonError.error != QJsonParseError::NoError) {
        parsed.error = QStringLiteral("the body is not JSON: %1 at byte %2")
                           .arg(jsonError.errorString())
                           .arg(jsonError.offset);
        return parsed;
    }
    if (!document.isObject()) {
        parsed.error = QStringLiteral("the body must be a JSON object of settings, such as "
                                      "{\"MUTE\": 1}");
        return parsed;
    }
    const QJsonObject object = document.object();
    // The keys come from the text rather than the object, so the changes follow the body's order
    // and duplicates survive long enough to be refused below.
    const std::optional<QStringList> keys = keysInOrder(body);
    if (!keys) {
        parsed.error = QStringLiteral("the body's keys cannot be read");
        return parsed;
    }
    if (keys->isEmpty()) {
        parsed.error = QStringLiteral("the body names no setting");
        return parsed;
    }
    QStringList seen;
    for (const QString &given : *keys) {
        LiveChange change;
        int maximum = 0;
        bool found = false;
        // Named keys are tried before the catalogue: "mute" and "Mute" both become MUTE, and
        // INPUTSELECT takes the table's maximum of 2.
        for (const NamedKey &named : kNamedKeys) {
            if (given.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0) {
                change.key = QLatin1String(named.name);
                change.kind = named.kind;
                change.group = named.group;
                maximum = named.maximum;
                found = true;
                break;
            }
        }
        if (!found) {
            const std::optional<SettingId> setting = settingOfKey(given.toStdString());
            if (!setting) {
                parsed.error = QStringLiteral("%1 is not a setting").arg(quoted(given));
                return parsed;
            }
            const QString canonical = QString::fromStdString(settingKey(*setting));
            if (setting->kind != SettingKind::Cell) {
                // LOCK and the VOL(SET) numbers are not sent live: only an Upload carries them.
                parsed.error = QStringLiteral("%1 reaches a target only with an Upload: use "
                                              "tonvara-cli venue apply")
                                   .arg(quoted(canonical));
                return parsed;
            }
            change.key = canonical;
            change.kind = LiveKind::Cell;
            change.cell = *setting;
            maximum = settingMaximum(*setting);
        }
        // Duplicates are judged by the canonical key, so "mute" and "MUTE" in one body are refused
        // as MUTE given twice.
        if (seen.contains(change.key)) {
            parsed.error = QStringLiteral("%1 is given twice").arg(quoted(change.key));
            return parsed;
        }
        seen.append(change.key);
        // The value is looked up by the key as the body wrote it, which is how the parsed object
        // stores it.
        const QJsonValue value = object.value(given);
        // Anything that is not a number reads as -1 and also fails isDouble. For KEY (maximum 10),
        // 10 passes, 10.5 fails the floor test, 11 fails the range and "3" fails as a string.
        const double number = value.toDouble(-1.0);
        if (!value.isDouble() || number != std::floor(number) || number < 0 || number > maximum) {
            parsed.error =
                QStringLiteral("%1 must be %2").arg(quoted(change.key), rangeText(maximum));
            return parsed;
        }
        // The range test has already bounded the number, so this cast cannot overflow.
        change.value = static_cast<int>(number);
        parsed.changes.append(change);
    }
    return parsed;
}

// The live keys come first, then every catalogue setting read from the profile that
// profileFromStore builds. Modes are shown as list indexes, the same form a change gives and
// applyChange turns back into a mode.
QJsonObject settingsJson(const ParameterStore &store)
{
    QJsonObject settings;
    settings.insert(QStringLiteral("MUTE"), store.mute ? 1 : 0);
    settings.insert(QStringLiteral("KEY"), store.keyIndex);
    settings.insert(QStringLiteral("INPUTSELECT"), store.inputSelect);
    settings.insert(QStringLiteral("EX"), store.exciter ? 1 : 0);
    for (int k = 0; k < kVolSetCount; ++k)
        settings.insert(QStringLiteral("START%1").arg(k),
                        store.volSet[static_cast<std::size_t>(k)].startLevel);
    settings.insert(QStringLiteral("MUSICMODE"), listItemOfMode(0, store.musicMode));
    settings.insert(QStringLiteral("MICMODE"), listItemOfMode(1, store.micMode));
    settings.insert(QStringLiteral("EFFMODE"), listItemOfMode(2, store.effMode));
    const ProfileData profile = profileFromStore(store);
    for (const SettingId &setting : allSettings())
        settings.insert(QString::fromStdString(settingKey(setting)), profile.valueOf(setting));
    return settings;
}

void applyChange(ParameterStore &store, const LiveChange &change)
{
    // u8 narrows a value to the store's byte fields; parseLiveChanges has already kept each value
    // within its key's maximum.
    const auto u8 = [](int value) { return static_cast<std::uint8_t>(value); };
    switch (change.kind) {
    case LiveKind::Mute:
        store.mute = change.value != 0;
        return;
    case LiveKind::Key:
        store.keyIndex = u8(change.value);
        return;
    case LiveKind::Input:
        store.inputSelect = u8(change.value);
        return;
    case LiveKind::Exciter:
        store.exciter = change.value != 0;
        return;
    case LiveKind::StartLevel:
        store.volSet[static_cast<std::size_t>(change.group)].startLevel = u8(change.value);
        return;
    case LiveKind::Mode: {
        // The value is a list index, which modeOfListItem turns into the stored mode. Group 0
        // writes musicMode, 1 writes micMode and any other group writes effMode.
        const std::uint8_t mode = u8(modeOfListItem(change.group, change.value));
        (change.group == 0   ? store.musicMode
         : change.group == 1 ? store.micMode
                             : store.effMode) = mode;
        return;
    }
    case LiveKind::Cell:
        store.cellAt(change.cell.table, change.cell.row, change.cell.slot).value = u8(change.value);
        return;
    }
}

} // namespace tonvara::cli
