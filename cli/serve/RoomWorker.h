// One room's line, on the room's own thread: connects with Identify, reads every setting as
// Read does, then runs the editor's start-up synchronisation; keeps the keep-alive and the
// watchdog running and connects again after a loss; sends the changes of settings requests,
// one request at a time, as the editor's controls send them. Created on the server's thread
// and moved to the room's thread, which alone calls it (through queued calls); it reports
// back only by signals carrying copies.
#pragma once

#include "LiveSettings.h"
#include "RoomSnapshot.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <variant>

class QTimer;

namespace tonvara {
class BulkTransfer;
class HeadlessWindowServices;
class TargetLink;
} // namespace tonvara

namespace tonvara::cli {

class RoomLinkView;

class RoomWorker : public QObject
{
    Q_OBJECT
  public:
    // As the editor scans again after a loss.
    static constexpr std::chrono::milliseconds kReconnectInterval{2000};

    explicit RoomWorker(const QString &device, QObject *parent = nullptr);
    ~RoomWorker() override;

    // Before start(): the modes and KEY the room had chosen when serve last ran (checked
    // changes of MUSICMODE, MICMODE, EFFMODE and KEY), so the first connection syncs with them.
    void restoreChosen(const QList<LiveChange> &chosen);

    // The calls below run on the room's thread; requests are queued and served in order.
    void start();
    void submit(quint64 request, const QList<LiveChange> &changes);
    // work: empty for staff's release and take; else the venue command that has the line.
    void release(quint64 request, const QString &work = {});
    void take(quint64 request, bool work = false);
    // Closes the line; the thread ends next.
    void stop();

  signals:
    void snapshotChanged(const tonvara::cli::RoomSnapshot &snapshot);
    // One acknowledged change: the value the room held before and now holds. request: the
    // settings request it belongs to, 0 when the target changed it by itself.
    void changeAcknowledged(quint64 request, const QString &key, int from, int to);
    void requestDone(quint64 request, const tonvara::cli::ChangeOutcome &outcome,
                     const tonvara::cli::RoomSnapshot &snapshot);

  private:
    struct Changes
    {
        QList<LiveChange> changes;
    };
    struct Release
    {
        QString work;
    };
    struct Take
    {
        bool work = false;
    };
    struct Request
    {
        quint64 id = 0;
        std::variant<Changes, Release, Take> work;
    };

    void serveQueue();
    ChangeOutcome serve(const Request &request);
    ChangeOutcome sendChanges(quint64 request, const QList<LiveChange> &changes);
    void tryConnect();
    void openLink();
    void closeLink();
    void onLinkLost();
    void onNaturalKey();
    // Sends the room's KEY again after a connection, as the modes are; false when unanswered.
    bool resendKey();
    RoomSnapshot snapshot() const;
    void publish();

    QString m_device;
    std::unique_ptr<HeadlessWindowServices> m_services;
    std::unique_ptr<ParameterStore> m_store;
    std::unique_ptr<RoomLinkView> m_view;
    std::unique_ptr<TargetLink> m_link;
    std::unique_ptr<BulkTransfer> m_bulk;
    QTimer *m_reconnect = nullptr;

    std::deque<Request> m_queue;
    bool m_busy = false; // a request or a connection is under way (its waits run events)
    bool m_released = false;
    QString m_work; // the venue command that has the line for now
    QList<LiveChange> m_restored;
    bool m_chosenKnown = false; // the modes and KEY are the room's own, not the start-up ones
    bool m_stopped = false;
    bool m_connected = false; // connected, read and synchronised
    bool m_known = false;     // the settings were read at least once
    bool m_lossReported = false;
    QString m_error;
    quint64 m_linkLosses = 0;
    quint64 m_frames = 0;
};

} // namespace tonvara::cli
