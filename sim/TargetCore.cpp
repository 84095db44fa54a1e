// SPDX-License-Identifier: GPL-3.0-or-later
#include "TargetCore.h"

#include "FactoryValues.h"

namespace tonvara::sim {

namespace {

// Lists the commands that may follow a frame lead. feedByte consults it only for a frame's second
// byte.
bool knownCommand(std::uint8_t command)
{
    switch (command) {
    case Command::UploadWrite:
    case Command::Read:
    case Command::LiveWrite:
    case Command::Identify:
    case Command::UploadEnd:
        return true;
    default:
        return false;
    }
}

// Settings are keyed by the triple of group, mode and address, each widened to int.
std::tuple<int, int, int> keyOf(std::uint8_t group, std::uint8_t mode, std::uint8_t address)
{
    return {group, mode, address};
}

} // namespace

TargetCore::TargetCore(TargetOptions options) : m_options(options)
{
    // Seeds a setting for each factory value. The set of keys filled here decides which settings
    // exist, because answerTo gives no answer for any other key. A table row's mode is modeBase
    // plus the row.
    const ParameterStore factory = factoryStore();
    for (TableId id : kAllTables) {
        const TableShape shape = shapeOf(id);
        for (int row = 0; row < shape.rowCount; ++row) {
            for (int slot = 0; slot < shape.slotCount; ++slot) {
                const ParamCell &cell = factory.cellAt(id, row, slot);
                m_settings[keyOf(shape.group, static_cast<std::uint8_t>(shape.modeBase + row),
                                 cell.address)] = cell.value;
            }
        }
    }
    // For the level groups each set uses mode 0 and has its index as the address.
    for (int k = 0; k < kVolSetCount; ++k) {
        const VolSet &v = factory.volSet[static_cast<std::size_t>(k)];
        const auto index = static_cast<std::uint8_t>(k);
        m_settings[keyOf(Group::StartMode, 0, index)] = v.startMode;
        m_settings[keyOf(Group::MinLevel, 0, index)] = v.minLevel;
        m_settings[keyOf(Group::MaxLevel, 0, index)] = v.maxLevel;
        m_settings[keyOf(Group::StartLevel, 0, index)] = v.startLevel;
    }
    // The flags are stored as 0 or 1 at mode 0, address 0.
    m_settings[keyOf(Group::Mute, 0, 0)] = factory.mute ? 1 : 0;
    m_settings[keyOf(Group::Lock, 0, 0)] = factory.lock ? 1 : 0;
    m_settings[keyOf(Group::Exciter, 0, 0)] = factory.exciter ? 1 : 0;
    m_settings[keyOf(Group::InputSelect, 0, 0)] = factory.inputSelect;
}

bool TargetCore::accepts(std::uint8_t command, std::uint8_t group)
{
    // Identify and UploadEnd are accepted whatever the group byte holds.
    if (command == Command::Identify || command == Command::UploadEnd)
        return true;
    const bool upload = command == Command::UploadWrite;
    const bool read = command == Command::Read;
    const bool live = command == Command::LiveWrite;
    switch (group) {
    case Group::Music:
    case Group::Mic:
    case Group::KtvEff:
    case Group::Mute:
    case Group::Exciter:
    case Group::InputSelect:
        return upload || read || live;
    // Start mode, the level limits and the lock take effect only through an upload.
    case Group::StartMode:
    case Group::MinLevel:
    case Group::MaxLevel:
    case Group::Lock:
        return upload || read;
    // The start level is live only; an upload leaves it alone.
    case Group::StartLevel:
        return read || live;
    case Group::Key:
        // The key can be set live only. It cannot be read back or uploaded.
        return live;
    default:
        return false;
    }
}

TargetCore::Reaction TargetCore::feed(const std::uint8_t *data, std::size_t size)
{
    Reaction reaction;
    // With closeAfter at 0 the line closes before any byte is handled. Once the line is closed,
    // the rest of the data is ignored.
    if (m_options.closeAfter == 0)
        m_closed = true;
    for (std::size_t i = 0; i < size && !m_closed; ++i)
        feedByte(data[i], reaction);
    reaction.closeLine = m_closed;
    return reaction;
}

TargetCore::Reaction TargetCore::keyReset()
{
    Reaction reaction;
    // The key returns to its natural value even when the line is closed or silent, and only the
    // byte is withheld then.
    m_keyIndex = kNaturalKey;
    if (!m_closed && !silentNow())
        reaction.bytes.push_back(KeyResetByte);
    reaction.closeLine = m_closed;
    return reaction;
}

void TargetCore::feedByte(std::uint8_t byte, Reaction &reaction)
{
    // Outside a frame, a lead byte starts one, the keep-alive byte is counted and may be echoed,
    // and any other byte is dropped.
    if (m_partial.empty()) {
        if (byte == FrameLead) {
            m_partial.push_back(byte);
        } else if (byte == SyncByte) {
            ++reaction.syncBytes;
            if (m_options.syncEcho && !silentNow())
                reaction.bytes.push_back(SyncByte);
        } else {
            reaction.dropped.push_back(byte);
        }
        return;
    }

    m_partial.push_back(byte);
    // A lead followed by no known command was noise: drop the lead and look at the byte
    // again, since it may itself start the next frame or be the keep-alive.
    if (m_partial.size() == 2 && !knownCommand(byte)) {
        reaction.dropped.push_back(m_partial.front());
        m_partial.clear();
        feedByte(byte, reaction);
        return;
    }
    if (m_partial.size() < static_cast<std::size_t>(kFrameSize))
        return;

    const CommandFrame frame{m_partial[0], m_partial[1], m_partial[2],
                             m_partial[3], m_partial[4], m_partial[5]};
    // Cleared before takeFrame so that the next byte starts afresh.
    m_partial.clear();
    takeFrame(frame, reaction);
}

void TargetCore::takeFrame(const CommandFrame &frame, Reaction &reaction)
{
    m_frames.push_back(frame);
    reaction.frames.push_back(frame);
    // The count includes this frame.
    const int count = framesReceivedCount();

    // A silent target neither answers nor applies what it receives: it behaves as if gone.
    const bool answering = m_options.silentAfter < 0 || count <= m_options.silentAfter;
    // A frame that is not answered never reaches answerTo, so its write is not applied.
    if (answering) {
        if (const std::optional<std::uint8_t> answer = answerTo(frame)) {
            ++m_answers;
            // With garbageEvery at 3, the stray byte comes before the third, sixth and ninth
            // answers. Frames that get no answer do not count.
            if (m_options.garbageEvery > 0 && m_answers % m_options.garbageEvery == 0)
                reaction.bytes.push_back(kGarbageByte);
            reaction.bytes.push_back(*answer);
        }
    }
    // The frame that reaches closeAfter is still answered: with closeAfter at 2, frame 2 gets its
    // answer and then the line closes.
    if (m_options.closeAfter >= 0 && count >= m_options.closeAfter)
        m_closed = true;
}

std::optional<std::uint8_t> TargetCore::answerTo(const CommandFrame &frame)
{
    if (frame.command == Command::Identify)
        return m_options.modelByte;
    if (frame.command == Command::UploadEnd) {
        // Marks the upload as ended. Any later accepted UploadWrite to an existing setting clears
        // the mark again.
        m_uploadEnded = true;
        return AckByte;
    }
    if (!accepts(frame.command, frame.group))
        return std::nullopt;
    if (frame.group == Group::Key) {
        // A refused key is answered with the refusal byte and puts the natural key back.
        if (frame.value == m_options.refusedKey) {
            m_keyIndex = kNaturalKey;
            return kKeyRefusedByte;
        }
        // The key value is stored without any range check.
        m_keyIndex = frame.value;
        return AckByte;
    }
    const auto it = m_settings.find(keyOf(frame.group, frame.mode, frame.address));
    // A setting this target does not have: no answer, so the sender's mistake shows as a
    // time-out instead of passing unnoticed.
    if (it == m_settings.end())
        return std::nullopt;
    if (frame.command == Command::Read)
        return it->second;
    if (frame.command == Command::UploadWrite)
        m_uploadEnded = false;
    // Live writes and upload writes both store the value.
    it->second = frame.value;
    return AckByte;
}

bool TargetCore::silentNow() const
{
    return m_options.silentAfter >= 0 && framesReceivedCount() >= m_options.silentAfter;
}

// Returns 0 for a setting that does not exist. hasSetting tells that case apart from a stored 0.
std::uint8_t TargetCore::setting(std::uint8_t group, std::uint8_t mode, std::uint8_t address) const
{
    const auto it = m_settings.find(keyOf(group, mode, address));
    return it == m_settings.end() ? 0 : it->second;
}

void TargetCore::setSetting(std::uint8_t group, std::uint8_t mode, std::uint8_t address,
                            std::uint8_t value)
{
    // Creates the key if it is missing, and from then on answerTo accepts frames for it.
    m_settings[keyOf(group, mode, address)] = value;
}

bool TargetCore::hasSetting(std::uint8_t group, std::uint8_t mode, std::uint8_t address) const
{
    return m_settings.contains(keyOf(group, mode, address));
}

} // namespace tonvara::sim
