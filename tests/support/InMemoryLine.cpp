// SPDX-License-Identifier: GPL-3.0-or-later
#include "InMemoryLine.h"

#include "TargetCore.h"

namespace tonvara {

// The line keeps a reference to the services, which give it the virtual clock and run its delayed
// deliveries, so the services must outlive it.
InMemoryLine::InMemoryLine(VirtualWindowServices &services) : m_services(services) {}

// Creates the device entry if the path is new and replaces any earlier peer. From then on, every
// write to the device is fed to the target right away, and the target's reaction becomes the
// answer: its bytes, plus closeLine when the target ends the line.
void InMemoryLine::attachTarget(const QString &device, sim::TargetCore &target)
{
    devices[device].peer = [&target](const std::uint8_t *data, std::size_t size) {
        const sim::TargetCore::Reaction reaction = target.feed(data, size);
        return Answer{reaction.bytes, reaction.closeLine};
    };
}

// Worked example: 6 bytes give (60000 + 9599) / 9600 = 7 ms, and 12 bytes give 13 ms.
Millis InMemoryLine::lineTime(std::size_t bytes)
{
    // 10 bits a byte at 9600 baud: about 1.04 ms, rounded up to whole milliseconds.
    return Millis{static_cast<long>((bytes * 10 * 1000 + 9599) / 9600)};
}

OpenOutcome InMemoryLine::open(const QString &device)
{
    // Any open line is closed first, so a failed open leaves nothing open. Every attempt is
    // recorded in opens, including ones to absent paths.
    close();
    m_dropped.clear();
    opens.append(device);
    // find, not operator[], so an unknown path reports Absent without adding a device.
    const auto it = devices.find(device);
    if (it == devices.end())
        return {OpenFailure::Absent, {}, {}};
    if (!it->second.openOutcome.ok())
        return it->second.openOutcome;
    m_open = device;
    // The session bump makes deliveries scheduled for an earlier open of the same path discard
    // themselves.
    ++m_session;
    // The greeting is put in the receive queue before configure runs, and configure empties that
    // queue. So the caller can only read the greeting before configuring, or through
    // droppedByConfigure when keepsDropped is set.
    m_rx.insert(m_rx.end(), it->second.greeting.begin(), it->second.greeting.end());
    // A successful open may still carry a note (a slow USB adapter).
    return it->second.openOutcome;
}

bool InMemoryLine::configure(int baudRate, int dataBits)
{
    // Only 9600 baud and 8 data bits are accepted. Any other setting fails and leaves the received
    // bytes as they are.
    if (!isOpen() || baudRate != 9600 || dataBits != 8)
        return false;
    if (keepsDropped) {
        for (const std::uint8_t byte : m_rx)
            m_dropped.append(static_cast<char>(byte));
    }
    m_rx.clear();
    return true;
}

// Takes bytes from the front of the queue without ever waiting, and returns 0 when the queue is
// empty.
qint64 InMemoryLine::read(std::uint8_t *data, qint64 maxSize)
{
    qint64 n = 0;
    while (n < maxSize && !m_rx.empty()) {
        data[n++] = m_rx.front();
        m_rx.pop_front();
    }
    return n;
}

void InMemoryLine::write(const std::uint8_t *data, qint64 size)
{
    // Writes made while closed, or with no bytes, are not recorded.
    if (!isOpen() || size <= 0)
        return;
    writes.push_back({m_services.now(), m_open, std::vector<std::uint8_t>(data, data + size)});
    const Device &device = devices[m_open];
    if (!device.peer)
        return;
    // The peer runs inside write, but its answer only arrives later, through deliver on the
    // virtual clock.
    Answer answer = device.peer(data, static_cast<std::size_t>(size));
    if (answer.bytes.empty() && !answer.closeLine)
        return;
    // The answer follows the written bytes' own line time plus its own.
    const Millis delay = lineTime(static_cast<std::size_t>(size) + answer.bytes.size());
    deliver(m_open, m_session, std::move(answer.bytes), answer.closeLine, delay);
}

void InMemoryLine::deliver(const QString &device, unsigned session, std::vector<std::uint8_t> bytes,
                           bool closeLine, Millis delay)
{
    m_services.scheduleAt(m_services.now() + delay,
                          [this, device, session, bytes = std::move(bytes), closeLine] {
                              // A delivery for a line that was closed or reopened in the meantime
                              // is dropped.
                              if (m_open != device || m_session != session)
                                  return;
                              m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
                              if (closeLine) {
                                  // The line is closed before lineLost is emitted, so isOpen() is
                                  // already false in its handlers.
                                  close();
                                  Q_EMIT lineLost();
                                  return;
                              }
                              // Without readyRead, the bytes wait in the queue until the next poll
                              // reads them.
                              if (notifyReadyRead && !bytes.empty())
                                  Q_EMIT readyRead();
                          });
}

void InMemoryLine::inject(const QString &device, std::vector<std::uint8_t> bytes, Millis delay)
{
    m_services.scheduleAt(m_services.now() + delay, [this, device, bytes = std::move(bytes)] {
        // Unlike deliver, this checks only the path and not the session, so injected bytes reach
        // any open of that device that is current when they fall due.
        if (m_open != device)
            return;
        m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
        if (notifyReadyRead)
            Q_EMIT readyRead();
    });
}

void InMemoryLine::vanish(const QString &device)
{
    // After this, opening the path reports Absent and portTable() leaves it out. Only a line that
    // is open to this path reports the loss.
    devices.erase(device);
    table.removeAll(device);
    if (m_open != device)
        return;
    close();
    Q_EMIT lineLost();
}

std::vector<std::vector<std::uint8_t>> InMemoryLine::framesTo(const QString &device) const
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (const Write &w : writes)
        if (w.device == device && w.bytes.size() == 6)
            frames.push_back(w.bytes);
    return frames;
}

// Clears the path and pending bytes but keeps the session counter. Pending deliveries still see a
// different m_open and discard themselves.
void InMemoryLine::close()
{
    m_open.clear();
    m_rx.clear();
}

} // namespace tonvara
