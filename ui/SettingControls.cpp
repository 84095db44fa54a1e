// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingControls.h"

#include "C_ComboBox.h"
#include "C_FlagBar.h"
#include "C_Option.h"
#include "C_ScrollBar.h"
#include "MainPages.h"
#include "VolSetPanel.h"

#include <QWidget>

namespace tonvara {

void SettingControls::showSetting(const SettingRef &setting, int value)
{
    switch (setting.kind) {
    case EditKind::Cell:
        // A cell's slider shows only the table's current row. A value for another row stays in the
        // store alone, and it appears when that mode is chosen and showCurrentModes puts its row
        // on the sliders.
        if (m_store.currentRow(setting.table) == setting.row)
            m_pages.showSlotValue(setting.table, setting.index, static_cast<std::uint8_t>(value));
        return;
    case EditKind::StartLevel:
        m_pages.volSet().startSlider(setting.index)->setValue(value);
        return;
    case EditKind::Exciter:
        m_pages.flagBar(1)->setValue(value != 0);
        return;
    case EditKind::Input:
        // The value is the chosen option's index, 0 to 2. Each option is on only when its index
        // equals the value, so kNoInput, or any value outside 0 to 2, turns all three off.
        for (int k = 0; k < 3; ++k)
            m_pages.inputButton(k)->setValue(k == value);
        return;
    case EditKind::Mute:
    case EditKind::Lock:
        // Mute is switch button 0 and Lock is switch button 1.
        m_pages.switchButton(setting.kind == EditKind::Mute ? 0 : 1)->setValue(value != 0);
        return;
    case EditKind::VolGroup:
    case EditKind::Mode:
        // These two kinds never carry a single value to show: the editor calls showVolGroup and
        // showMode for them.
        return; // showVolGroup, showMode
    }
}

void SettingControls::showVolGroup(int k, const VolSet &group)
{
    m_pages.volSet().applyGroup(k, group.minLevel, group.maxLevel, group.startMode);
    // applyGroup takes only the minimum, maximum and start mode, so the start level goes on
    // separately through setStartLevel.
    m_pages.setStartLevel(k, group.startLevel);
}

void SettingControls::showMode(int list)
{
    // List numbers are 0 to 2 (MUSIC, MIC, EFF), while modeList counts from 1. Choosing on list 2
    // also switches the EFF view before the current rows go onto the sliders.
    m_pages.modeList(list + 1)->setTopIndex(storedValue(m_store, SettingRef::modeList(list)));
    if (list == 2)
        m_pages.showEffView(m_store.effMode);
    m_pages.showCurrentModes();
}

void SettingControls::showWholeEditor()
{
    // The panel's commits write the store as they go: work from a copy of the groups.
    const std::array<VolSet, kVolSetCount> groups = m_store.volSet;
    for (int list = 0; list < 3; ++list)
        m_pages.modeList(list + 1)->setTopIndex(storedValue(m_store, SettingRef::modeList(list)));
    m_pages.showEffView(m_store.effMode);
    m_pages.showCurrentModes();
    for (EditKind kind :
         {EditKind::Input, EditKind::Exciter, EditKind::Mute, EditKind::Lock})
        showSetting(SettingRef::of(kind), storedValue(m_store, SettingRef::of(kind)));
    // The groups go on last, each from the copy taken before any panel commit could change the
    // store.
    for (int k = 0; k < kVolSetCount; ++k)
        showVolGroup(k, groups[static_cast<std::size_t>(k)]);
}

void SettingControls::setSendingControlEnabled(const SettingRef &setting, bool enabled)
{
    // Only cells and start levels have a slider. Every other kind, and a null slider, leaves every
    // control as it is.
    C_ScrollBar *slider = nullptr;
    if (setting.kind == EditKind::Cell)
        slider = m_pages.tableSlider(setting.table, setting.index);
    else if (setting.kind == EditKind::StartLevel)
        slider = m_pages.volSet().startSlider(setting.index);
    if (slider)
        slider->setEnabled(enabled);
}

void SettingControls::setMainWindowEnabled(bool enabled)
{
    m_pages.setMainWindowEnabled(enabled);
}

bool SettingControls::mainWindowEnabled() const
{
    return m_pages.host()->isEnabled();
}

void SettingControls::refuseWithoutConnection()
{
    m_pages.sayNotAvailable();
}

} // namespace tonvara
