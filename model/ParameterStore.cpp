// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParameterStore.h"

#include "SettingsCatalog.h"

namespace tonvara {

// Each table gets its id, and the id fixes its row count and slot count through shapeOf.
ParameterStore::ParameterStore()
    : m_tables{ModeTable(TableId::Music), ModeTable(TableId::Mic), ModeTable(TableId::Ktv),
               ModeTable(TableId::Eff)}
{
}

void ParameterStore::loadAddresses()
{
    for (TableId id : kAllTables) {
        ModeTable &t = table(id);
        for (int slot = 0; slot < t.slotCount(); ++slot) {
            // Each slot has one address from the catalog, and it is copied into every row of that
            // slot.
            const std::uint8_t address = slotSpec(id, slot).address;
            for (int row = 0; row < t.rowCount(); ++row)
                t.cellAt(row, slot).address = address;
        }
    }
}

int ParameterStore::rowOfMode(TableId id, int modeNumber)
{
    // EFF mode numbers start at 20, so mode 21 is row 1; for the other tables the mode number is
    // the row.
    return id == TableId::Eff ? modeNumber - 20 : modeNumber;
}

int ParameterStore::currentRow(TableId id) const
{
    switch (id) {
    case TableId::Music:
        return musicMode;
    case TableId::Mic:
        return micMode;
    case TableId::Ktv:
        // KTV and EFF share effMode. A value below 20 selects a KTV row and 20 or more an EFF row;
        // the table that is not selected gets -1.
        return effMode < 20 ? effMode : -1;
    case TableId::Eff:
        return effMode >= 20 ? rowOfMode(id, effMode) : -1;
    }
    return -1;
}

int ParameterStore::currentModeNumber(TableId id) const
{
    switch (id) {
    case TableId::Music:
        return musicMode;
    case TableId::Mic:
        return micMode;
    case TableId::Ktv:
    case TableId::Eff:
        return effMode;
    }
    return 0;
}

void ParameterStore::storeValue(TableId id, int slot, std::uint8_t value, bool allModes)
{
    ModeTable &t = table(id);
    if (allModes) {
        for (int row = 0; row < t.rowCount(); ++row)
            t.cellAt(row, slot).value = value;
        return;
    }
    const int row = currentRow(id);
    // A row of -1, or one out of range such as musicMode 7, drops the write without any change.
    if (row < 0 || row >= t.rowCount())
        return;
    t.cellAt(row, slot).value = value;
}

void ParameterStore::showCurrentModes(ModesView &view) const
{
    const auto showRow = [&](TableId id, int row, int slotCount) {
        for (int slot = 0; slot < slotCount; ++slot)
            view.showSlotValue(id, slot, cellAt(id, row, slot).value);
    };
    // These slot counts are the ones shapeOf gives: 18 for MUSIC, 9 for MIC, 10 for EFF and 8 for
    // KTV.
    showRow(TableId::Music, musicMode, 18);
    showRow(TableId::Mic, micMode, 9);
    if (effMode >= 20)
        showRow(TableId::Eff, rowOfMode(TableId::Eff, effMode), 10);
    else
        showRow(TableId::Ktv, effMode, 8);
}

} // namespace tonvara
