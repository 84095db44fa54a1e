// SPDX-License-Identifier: GPL-3.0-or-later
#include "FactoryValues.h"

#include <charconv>

namespace tonvara {

namespace {

// The lists are constants of the program, so a malformed field is a programming error.
void applyList(ModeTable &table, int row, std::string_view list)
{
    // Fields are read in order, one per slot, until the list or the slots run out. The final
    // assert requires that the list fills every slot exactly.
    int slot = 0;
    while (!list.empty() && slot < table.slotCount()) {
        const auto comma = list.find(',');
        const std::string_view field = list.substr(0, comma);
        unsigned value = 0;
        const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
        assert(result.ec == std::errc() && value <= 255);
        (void)result;
        table.cellAt(row, slot++).value = static_cast<std::uint8_t>(value);
        // When no comma is left, this field was the last one and the loop ends; the MIC list has
        // nine fields for its nine slots.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    assert(slot == table.slotCount());
}

} // namespace

void applyFactoryTables(ParameterStore &store)
{
    // The single MUSIC list goes into each of the six rows, and the same is done for MIC.
    for (int row = 0; row < 6; ++row)
        applyList(store.table(TableId::Music), row, kFactoryMusic);
    for (int row = 0; row < 6; ++row)
        applyList(store.table(TableId::Mic), row, kFactoryMic);
    // These run after the MIC rows are filled, so they overwrite the list: slot 0 of rows 0 and 1
    // becomes 7, and slot 8 of row 1 becomes 3.
    store.cellAt(TableId::Mic, 0, 0).value = 7;
    store.cellAt(TableId::Mic, 1, 0).value = 7;
    store.cellAt(TableId::Mic, 1, 8).value = 3;
    for (int row = 0; row < 2; ++row)
        applyList(store.table(TableId::Ktv), row, kFactoryKtv[static_cast<std::size_t>(row)]);
    for (int row = 0; row < 2; ++row)
        applyList(store.table(TableId::Eff), row, kFactoryEff[static_cast<std::size_t>(row)]);
}

ParameterStore factoryStore()
{
    ParameterStore store;
    // Addresses are set before the tables, because applyFactoryTables writes only values.
    store.loadAddresses();
    applyFactoryTables(store);
    store.inputSelect = kFactoryInputSelect;
    store.exciter = false;
    store.mute = false;
    store.lock = false;
    for (int k = 0; k < kVolSetCount; ++k) {
        const FactoryVolSet &f = kFactoryVolSets[static_cast<std::size_t>(k)];
        // FactoryVolSet orders its fields min, max, mode, start, so they are reordered here to
        // VolSet's order: start, min, max, mode.
        store.volSet[static_cast<std::size_t>(k)] = {f.startLevel, f.minLevel, f.maxLevel,
                                                     f.startMode};
    }
    return store;
}

} // namespace tonvara
