// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingRef.h"

#include "SettingsCatalog.h"

#include <array>

namespace tonvara {

namespace {

// Names of the three mode lists, indexed by list number; only the Mode title reads them.
constexpr std::array<const char *, 3> kGroupNames = {"MUSIC", "MIC", "EFF"};

// An index outside 0 to 2 gives "?" instead of reading past the array.
const char *groupName(int index)
{
    return index >= 0 && index < int(kGroupNames.size()) ? kGroupNames[std::size_t(index)] : "?";
}

} // namespace

// Settings a profile holds are named as the catalog names them; the start levels and the mode
// lists are not in a profile and are named here.
std::string editTitle(const SettingRef &setting)
{
    // Kinds a profile holds go through settingTitle so that their titles match the catalog's.
    // StartLevel and Mode are built here: startLevel(0) gives "MUSIC VOL(SET) Start", and
    // modeList(1) gives "MIC MODE".
    switch (setting.kind) {
    case EditKind::Cell:
        return settingTitle(SettingId::cell(setting.table, setting.row, setting.index));
    case EditKind::StartLevel:
        return std::string(volGroupName(setting.index)) + " Start";
    case EditKind::VolGroup:
        // The entry is cast straight to VolField, whose values 0 Min, 1 Max and 2 Mode are the
        // entry numbers.
        return settingTitle(SettingId::vol(setting.index, static_cast<VolField>(setting.entry)));
    case EditKind::Mute:
        return settingTitle(SettingId::of(SettingKind::Mute));
    case EditKind::Lock:
        return settingTitle(SettingId::of(SettingKind::Lock));
    case EditKind::Exciter:
        return settingTitle(SettingId::of(SettingKind::Exciter));
    case EditKind::Input:
        return settingTitle(SettingId::of(SettingKind::InputSelect));
    case EditKind::Mode:
        return std::string(groupName(setting.index)) + " MODE";
    }
    // Reached only for a kind value outside the enum; the title is then empty.
    return {};
}

int modeOfListItem(int list, int item)
{
    // Only list 2 shifts its numbers. Items 0 and 1 stay as they are, item 2 becomes mode 20 and
    // item 3 becomes mode 21. On lists 0 and 1 the item and the mode number are equal.
    return list == 2 && item >= 2 ? item + 18 : item;
}

int listItemOfMode(int list, int modeNumber)
{
    // The inverse of modeOfListItem: on list 2 mode 21 gives item 3. Mode numbers below 20, and
    // every number on the other lists, come back unchanged.
    return list == 2 && modeNumber >= 20 ? modeNumber - 18 : modeNumber;
}

int listOfTable(TableId table)
{
    switch (table) {
    case TableId::Music:
        return 0;
    case TableId::Mic:
        return 1;
    case TableId::Ktv:
    case TableId::Eff:
        return 2;
    }
    // A table value outside the enum falls back to the MUSIC list.
    return 0;
}

int storedValue(const ParameterStore &store, const SettingRef &setting)
{
    // Each case returns the number the matching control shows. Switches give 0 or 1. Mode turns
    // the store's mode number back into a list item, so an effMode of 20 reads 2.
    switch (setting.kind) {
    case EditKind::Cell:
        return store.cellAt(setting.table, setting.row, setting.index).value;
    case EditKind::StartLevel:
        return store.volSet[static_cast<std::size_t>(setting.index)].startLevel;
    case EditKind::VolGroup:
        return 0;
    case EditKind::Mute:
        return store.mute ? 1 : 0;
    case EditKind::Lock:
        return store.lock ? 1 : 0;
    case EditKind::Exciter:
        return store.exciter ? 1 : 0;
    case EditKind::Input:
        return store.inputSelect;
    case EditKind::Mode: {
        // List 0 reads musicMode, list 1 reads micMode, and any other index reads effMode.
        const int mode = setting.index == 0   ? store.musicMode
                         : setting.index == 1 ? store.micMode
                                              : store.effMode;
        return listItemOfMode(setting.index, mode);
    }
    }
    return 0;
}

bool sameSettings(const ParameterStore &a, const ParameterStore &b)
{
    // The tables are compared first, and the first table that differs ends the check. After that
    // the modes, the VOL(SET) groups, the INPUT choice and the switches are compared.
    for (TableId id : kAllTables)
        if (!(a.table(id) == b.table(id)))
            return false;
    return a.musicMode == b.musicMode && a.micMode == b.micMode && a.effMode == b.effMode &&
           a.volSet == b.volSet && a.inputSelect == b.inputSelect && a.exciter == b.exciter &&
           a.mute == b.mute && a.lock == b.lock;
}

} // namespace tonvara
