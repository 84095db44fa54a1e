// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveFrames.h"

#include "TargetLink.h"

#include <algorithm>

namespace tonvara {

namespace {

// Keeps the low eight bits: 300 becomes 44, and -1 becomes 255.
std::uint8_t u8(int value)
{
    return static_cast<std::uint8_t>(value);
}

} // namespace

LiveFrame liveWrite(int group, int mode, int address, int value, bool pauseWhenZero)
{
    // collectReply and expectedLength keep their defaults of false and 0; keyFrame sets them after
    // this returns.
    LiveFrame live;
    live.frame =
        CommandFrame{FrameLead, Command::LiveWrite, u8(group), u8(mode), u8(address), u8(value)};
    live.pauseWhenZero = pauseWhenZero;
    return live;
}

LiveFrame cellFrame(const ParameterStore &store, TableId table, int row, int slot)
{
    const ParamCell &cell = store.cellAt(table, row, slot);
    // The group comes from the table's shape, so every cell of one table shares it; only the
    // address and the value are the cell's own.
    return liveWrite(shapeOf(table).group, ParameterStore::modeNumberOfRow(table, row),
                     cell.address, cell.value);
}

std::vector<LiveFrame> modeRowFrames(const ParameterStore &store, TableId table, int row)
{
    std::vector<LiveFrame> frames;
    // A row outside the table gives no frames, and sendLiveFrames on an empty list sends nothing
    // and returns true.
    if (row < 0 || row >= shapeOf(table).rowCount)
        return frames;
    for (int slot = 0; slot < shapeOf(table).slotCount; ++slot)
        frames.push_back(cellFrame(store, table, row, slot));
    return frames;
}

std::vector<LiveFrame> modeFrames(const ParameterStore &store, int list, int modeNumber)
{
    if (list == 0)
        return modeRowFrames(store, TableId::Music, modeNumber);
    if (list == 1)
        return modeRowFrames(store, TableId::Mic, modeNumber);
    // Any list other than 0 and 1 takes mode numbers below 20 as KTV rows directly (list 2, mode 5
    // is row 5); from 20 on, rowOfMode turns the number into an EFF row.
    if (modeNumber < 20)
        return modeRowFrames(store, TableId::Ktv, modeNumber);
    return modeRowFrames(store, TableId::Eff, ParameterStore::rowOfMode(TableId::Eff, modeNumber));
}

LiveFrame startLevelFrame(int group, int level)
{
    return liveWrite(Group::StartLevel, 0, group, level);
}

LiveFrame muteFrame(bool on)
{
    // Only this frame carries pauseWhenZero; its value is 0 when the mute goes off.
    return liveWrite(Group::Mute, 0, 0, on ? 1 : 0, /*pauseWhenZero=*/true);
}

LiveFrame exciterFrame(bool on)
{
    return liveWrite(Group::Exciter, 0, 0, on ? 1 : 0);
}

LiveFrame inputFrame(int input)
{
    return liveWrite(Group::InputSelect, 0, 0, input);
}

LiveFrame keyFrame(int key)
{
    LiveFrame live = liveWrite(Group::Key, 0, 0, key);
    live.collectReply = true;
    live.expectedLength = 1;
    return live;
}

int startLevelWithinMaximum(int level, int maximum)
{
    // E.g. 40 against a maximum of 31 gives 31; nothing raises a level below zero.
    return std::min(level, maximum);
}

bool sendLiveFrame(TargetLink &link, const LiveFrame &live)
{
    const CommandFrame &f = live.frame;
    // The frame's lead byte is not passed on: sendFrame gets the command and the four bytes apart,
    // with the three flags.
    return link.sendFrame(live.collectReply, live.expectedLength, f.command, f.group, f.mode,
                          f.address, f.value, live.pauseWhenZero);
}

bool sendLiveFrames(TargetLink &link, std::span<const LiveFrame> frames)
{
    // all_of stops at the first false, so frames after a failed one are never sent; an empty span
    // gives true.
    return std::all_of(frames.begin(), frames.end(),
                       [&link](const LiveFrame &live) { return sendLiveFrame(link, live); });
}

} // namespace tonvara
