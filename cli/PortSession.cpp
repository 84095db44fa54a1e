// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSession.h"

#include "FactoryValues.h"
#include "SystemSerialLine.h"

namespace tonvara::cli {

// m_store starts from the factory values, and the view is built on it with the progress pointer.
// Members are built in declaration order, so the link and the bulk transfer made below can use
// both.
PortSession::PortSession(std::atomic<int> *progress)
    : m_store(factoryStore()), m_view(m_store, progress)
{
    // The link's messages are the window's; here they only tell how an operation ended.
    m_services.setMessageSink([this](const QString &text, MessageIcon) {
        // The link-lost message is what marks m_timedOut, which interruption() reports as "no
        // answer to".
        if (text == QLatin1String(TargetLink::kLinkLostMessage))
            m_timedOut = true;
    });
    m_link =
        std::make_unique<TargetLink>(m_services, m_store, m_view, makeSystemSerialLine());
    // The command line reports open failures itself, once, in its own words.
    m_link->port().setDiagnosticSink({});
    // A lost line is recorded here, and interruption() names it before any other cause.
    QObject::connect(&m_link->port(), &RS232Port::lineLost, &m_link->port(),
                     [this] { m_lineLost = true; });
    // Built last, because it takes the link made just above.
    m_bulk = std::make_unique<BulkTransfer>(m_services, *m_link, m_store, m_view);
}

PortSession::~PortSession()
{
    // The bulk transfer, which was given the link, goes first; then the port is closed before the
    // link itself is destroyed.
    m_bulk.reset();
    m_link->closePort();
}

TargetLink::ProbeResult PortSession::connect(const QString &device)
{
    return m_link->connectIdentifyOnly(device);
}

BulkTransfer::Result PortSession::read(ProfileData &profile)
{
    // The flags are cleared so that interruption() tells only about this operation.
    m_lineLost = m_timedOut = false;
    // The store is reset to factory values, so only the target's answers can change it.
    m_store = factoryStore();
    m_link->setFramesTotal(BulkTransfer::kReadFrames);
    m_lastResult = m_bulk->readAllFromTarget();
    if (m_lastResult == BulkTransfer::Result::Done)
        profile = profileFromStore(m_store);
    return m_lastResult;
}

BulkTransfer::Result PortSession::readRaw(ProfileData &profile)
{
    m_lineLost = m_timedOut = false;
    m_link->setFramesTotal(BulkTransfer::kReadFrames);
    // No store reset: the answers go straight into the profile as the target sent them.
    m_lastResult = m_bulk->readRawSettings(profile);
    return m_lastResult;
}

BulkTransfer::Result PortSession::upload(const ProfileData &profile)
{
    m_lineLost = m_timedOut = false;
    // The upload sends what the store holds, so the profile is put into it first.
    applyProfileToStore(profile, m_store);
    m_link->setFramesTotal(BulkTransfer::kUploadFrames);
    m_lastResult = m_bulk->uploadAllToTarget();
    return m_lastResult;
}

// Causes are checked in this order: a lost line, then no answer, then an answer a profile cannot
// hold, then a plain stop, each with the frame count, e.g. "no answer to frame 17 of 212".
QString PortSession::interruption() const
{
    const QString where =
        QStringLiteral("frame %1 of %2").arg(m_link->framesSent()).arg(m_link->framesTotal());
    if (m_lineLost)
        return QStringLiteral("the line went away at %1").arg(where);
    if (m_timedOut)
        return QStringLiteral("no answer to %1").arg(where);
    if (m_lastResult == BulkTransfer::Result::ReadError)
        return QStringLiteral("an answer a profile cannot hold (%1), at %2")
            .arg(m_bulk->refusal(), where);
    return QStringLiteral("stopped at %1").arg(where);
}

} // namespace tonvara::cli
