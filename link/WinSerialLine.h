// SPDX-License-Identifier: GPL-3.0-or-later
// SerialLine on a Windows COM port through the Win32 communications API: CreateFile on
// \\.\COMn, exclusive and overlapped; 9600 8N1 without flow control by SetCommState. A reader
// thread of the line's own waits on the port and hands received bytes to the thread that made
// the line, through a message window of that thread; writes are overlapped and never waited
// for, so that thread never blocks on the port. The first failure on an open port closes it
// (queued) and reports the loss once. Owned by RS232Port; its functions are for the thread that
// made it (the user-interface thread, or a room's thread in tonvara-cli) only.
#pragma once

#include "SerialLine.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

struct HWND__; // windows.h's window handle, kept out of this header

namespace tonvara {

class WinSerialLine : public SerialLine
{
    Q_OBJECT
  public:
    explicit WinSerialLine(QObject *parent = nullptr);
    ~WinSerialLine() override;

    // COM1 to COM12 and on to the highest port Windows lists (TONVARA_PORTS replaces it).
    QStringList portTable() const override;
    bool tableNamesAbsentPorts() const override;
    OpenOutcome open(const QString &device) override;
    bool configure(int baudRate, int dataBits) override;
    qint64 bytesAvailable() const override;
    qint64 read(std::uint8_t *data, qint64 maxSize) override;
    void write(const std::uint8_t *data, qint64 size) override;
    void close() override;
    bool isOpen() const override { return m_handle != nullptr; }

  private:
    struct PendingWrite;

    // The message window's procedure (a WNDPROC): the reader's notices, on the line's thread.
    static long long __stdcall noticeProc(HWND__ *window, unsigned message,
                                          unsigned long long wParam, long long lParam);
    // From the reader thread: a notice for the line's thread.
    void notify(unsigned message, unsigned generation);

    void startReader();
    void stopReader();
    // The reader thread: waits for bytes until the stop event, then ends.
    void readLoop(void *handle, void *stopEvent, unsigned generation);
    // Posted by the reader thread; generation tells an old open's notice from this one's.
    void onBytesArrived(unsigned generation);
    void onReaderFailed(unsigned generation);
    void reapWrites(bool wait);

    void *m_handle = nullptr; // the port's HANDLE, null while closed
    HWND__ *m_noticeWindow = nullptr; // a message-only window of the line's thread
    void *m_stopEvent = nullptr;
    // A thread of Qt's, on the system's own threads: with MinGW's pthreads a program that had
    // started one of those hung at exit.
    std::unique_ptr<QThread> m_reader;
    unsigned m_generation = 0; // counts opens
    mutable std::mutex m_mutex;
    QByteArray m_received; // guarded by m_mutex
    std::atomic<bool> m_notifyQueued{false};
    std::list<std::unique_ptr<PendingWrite>> m_writes;
};

} // namespace tonvara
