// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSerialLine.h"

#include "LowLatency.h"
#include "RS232Port.h"
#include "SystemSerialLine.h"
#include "WinPortTable.h"

#include <windows.h>

#include <algorithm>
#include <optional>

namespace tonvara {

namespace {

constexpr DWORD kReadChunk = 256;
// The reader's notices to the line's thread. A window message is dispatched as soon as the
// thread's event loop wakes; an event posted to Qt from another thread may wait for the
// system's timer tick (15.6 ms) first, which would add that to every exchange.
constexpr UINT kBytesNotice = WM_APP + 0x54;
constexpr UINT kFailureNotice = WM_APP + 0x55;
const wchar_t *const kNoticeClass = L"TonvaraSerialLineNotices";
// The driver's queues, as large as a bulk transfer could ever need.
constexpr DWORD kQueueBytes = 4096;

HANDLE asHandle(void *handle)
{
    return static_cast<HANDLE>(handle);
}

QString systemMessage(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message;
    if (length > 0 && text)
        message = QString::fromWCharArray(text, int(length)).trimmed();
    if (text)
        LocalFree(text);
    return message;
}

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// A registry key under HKEY_LOCAL_MACHINE opened for reading, closed with its owner.
class RegistryKey
{
  public:
    RegistryKey(HKEY parent, const QString &path)
    {
        if (RegOpenKeyExW(parent, wide(path).c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~RegistryKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    HKEY get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

    QStringList subkeys() const
    {
        QStringList names;
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = DWORD(std::size(name));
            if (RegEnumKeyExW(m_key, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.append(QString::fromWCharArray(name, int(size)));
        }
        return names;
    }

    // Every string value's data, in the registry's order.
    QStringList stringValues() const
    {
        QStringList values;
        wchar_t name[256];
        wchar_t data[256];
        for (DWORD i = 0;; ++i) {
            DWORD nameSize = DWORD(std::size(name));
            DWORD dataSize = sizeof(data);
            DWORD type = 0;
            const LONG result = RegEnumValueW(m_key, i, name, &nameSize, nullptr, &type,
                                              reinterpret_cast<BYTE *>(data), &dataSize);
            if (result == ERROR_NO_MORE_ITEMS)
                break;
            if (result != ERROR_SUCCESS || type != REG_SZ)
                continue;
            values.append(QString::fromWCharArray(data, int(dataSize / sizeof(wchar_t))));
        }
        return values;
    }

    QString string(const wchar_t *name) const
    {
        wchar_t data[256];
        DWORD size = sizeof(data);
        DWORD type = 0;
        if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            return {};
        return QString::fromWCharArray(data, int(size / sizeof(wchar_t)));
    }

    std::optional<DWORD> number(const wchar_t *name) const
    {
        DWORD value = 0;
        DWORD size = sizeof(value);
        DWORD type = 0;
        if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value),
                             &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            return std::nullopt;
        return value;
    }

  private:
    HKEY m_key = nullptr;
};

// Registry strings may carry their terminating NUL in the data.
QString withoutNul(QString text)
{
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

struct AdapterTimer
{
    int ms = 0;
    QString key;
};

// The latency timer of the FTDI adapter that Windows named COM<number>: its driver keeps the
// port's name and timer under the adapter's "Device Parameters".
std::optional<AdapterTimer> ftdiLatencyTimer(int number)
{
    const QString bus = QString::fromLatin1(kFtdiEnumKey);
    const RegistryKey adapters(HKEY_LOCAL_MACHINE, bus);
    if (!adapters)
        return std::nullopt;
    const QString wanted = QStringLiteral("COM%1").arg(number);
    for (const QString &adapter : adapters.subkeys()) {
        const RegistryKey instances(adapters.get(), adapter);
        for (const QString &instance : instances.subkeys()) {
            const QString path = QStringLiteral("%1\\%2\\Device Parameters").arg(adapter, instance);
            const RegistryKey parameters(adapters.get(), path);
            if (!parameters ||
                withoutNul(parameters.string(L"PortName")).compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            const std::optional<DWORD> timer = parameters.number(L"LatencyTimer");
            if (!timer)
                return std::nullopt;
            return AdapterTimer{int(*timer), QString::fromLatin1(kRegistryMachineRoot) + bus +
                                                 QLatin1Char('\\') + path};
        }
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<SerialLine> makeSystemSerialLine(QObject *parent)
{
    return std::make_unique<WinSerialLine>(parent);
}

int highestPortNumber(const QStringList &table)
{
    return std::max<int>(RS232Port::kMaxPortNumber, int(table.size()));
}

QString unlistedPortDevice(int number)
{
    const QString name = QStringLiteral("COM%1").arg(number);
    return windowsComNumber(name) == number ? windowsDeviceName(name) : QString();
}

// A write under way: its own event, as several transfers share the port's handle.
struct WinSerialLine::PendingWrite
{
    PendingWrite() { overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~PendingWrite()
    {
        if (overlapped.hEvent)
            CloseHandle(overlapped.hEvent);
    }
    PendingWrite(const PendingWrite &) = delete;
    PendingWrite &operator=(const PendingWrite &) = delete;

    OVERLAPPED overlapped{};
    QByteArray data; // must outlive the transfer
};

long long __stdcall WinSerialLine::noticeProc(HWND__ *hwnd, unsigned message,
                                               unsigned long long wParam, long long lParam)
{
    if (message == kBytesNotice || message == kFailureNotice) {
        auto *line = reinterpret_cast<WinSerialLine *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (line && message == kBytesNotice)
            line->onBytesArrived(unsigned(wParam));
        else if (line)
            line->onReaderFailed(unsigned(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, WPARAM(wParam), LPARAM(lParam));
}

WinSerialLine::WinSerialLine(QObject *parent) : SerialLine(parent)
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &WinSerialLine::noticeProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kNoticeClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (registered) {
        const HWND window = CreateWindowExW(0, kNoticeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                            nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window)
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_noticeWindow = window;
    }
}

WinSerialLine::~WinSerialLine()
{
    close();
    if (m_noticeWindow)
        DestroyWindow(m_noticeWindow);
}

void WinSerialLine::notify(unsigned message, unsigned generation)
{
    if (m_noticeWindow && PostMessageW(m_noticeWindow, message, generation, 0))
        return;
    // Without its window the line still works, at Qt's pace for events from other threads.
    QMetaObject::invokeMethod(
        this,
        [this, message, generation] {
            if (message == kBytesNotice)
                onBytesArrived(generation);
            else
                onReaderFailed(generation);
        },
        Qt::QueuedConnection);
}

QStringList WinSerialLine::portTable() const
{
    if (qEnvironmentVariableIsSet("TONVARA_PORTS"))
        return portTableFrom(true, qEnvironmentVariable("TONVARA_PORTS"), {});
    QStringList listed;
    const RegistryKey serialComm(HKEY_LOCAL_MACHINE, QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM"));
    if (serialComm) {
        for (const QString &value : serialComm.stringValues())
            listed.append(withoutNul(value));
    }
    return windowsPortTable(listed);
}

bool WinSerialLine::tableNamesAbsentPorts() const
{
    return !qEnvironmentVariableIsSet("TONVARA_PORTS");
}

OpenOutcome WinSerialLine::open(const QString &device)
{
    close();
    const QString name = windowsDeviceName(device);
    // Exclusive (no sharing), overlapped so that reads and writes never hold a thread.
    const HANDLE handle = CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return windowsOpenFailure(error, systemMessage(error));
    }
    m_handle = handle;
    ++m_generation;
    forgetPendingLoss();
    {
        const std::lock_guard lock(m_mutex);
        m_received.clear();
    }
    OpenOutcome outcome;
    if (const int number = windowsComNumber(name)) {
        if (const std::optional<AdapterTimer> timer = ftdiLatencyTimer(number);
            timer && timer->ms > kSlowLatencyTimerMs) {
            outcome.slowAdapterLatency = timer->ms;
            outcome.latencyTimerFile = timer->key;
        }
    }
    return outcome;
}

bool WinSerialLine::configure(int baudRate, int dataBits)
{
    if (!m_handle)
        return false;
    stopReader();
    const HANDLE handle = asHandle(m_handle);
    SetupComm(handle, kQueueBytes, kQueueBytes);
    // Reads without time-outs (see readLoop); a write gives up after 250 ms plus 50 ms a byte, as
    // a stuck line must not hold transfers forever.
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutMultiplier = 50;
    timeouts.WriteTotalTimeoutConstant = 250;
    if (!SetCommTimeouts(handle, &timeouts))
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(handle, &dcb))
        return false;
    dcb.BaudRate = DWORD(baudRate);
    dcb.ByteSize = BYTE(dataBits);
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    // Raw bytes: no flow control of either kind, no character translation, no abort on error.
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb))
        return false;
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    {
        const std::lock_guard lock(m_mutex);
        m_received.clear();
    }
    startReader();
    return true;
}

qint64 WinSerialLine::bytesAvailable() const
{
    const std::lock_guard lock(m_mutex);
    return m_handle ? m_received.size() : 0;
}

qint64 WinSerialLine::read(std::uint8_t *data, qint64 maxSize)
{
    if (!m_handle || maxSize <= 0)
        return 0;
    const std::lock_guard lock(m_mutex);
    const qint64 n = std::min<qint64>(maxSize, m_received.size());
    std::copy_n(m_received.constData(), n, reinterpret_cast<char *>(data));
    m_received.remove(0, n);
    return n;
}

void WinSerialLine::write(const std::uint8_t *data, qint64 size)
{
    if (!m_handle || size <= 0 || lossPending())
        return;
    reapWrites(/*wait=*/false);
    auto pending = std::make_unique<PendingWrite>();
    pending->data = QByteArray(reinterpret_cast<const char *>(data), size);
    if (WriteFile(asHandle(m_handle), pending->data.constData(), DWORD(size), nullptr,
                  &pending->overlapped)) {
        return; // done at once
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        // The port went away (an adapter pulled out): the line is lost.
        failLine();
        return;
    }
    m_writes.push_back(std::move(pending));
}

void WinSerialLine::reapWrites(bool wait)
{
    for (auto at = m_writes.begin(); at != m_writes.end();) {
        OVERLAPPED &overlapped = (*at)->overlapped;
        if (!wait && !HasOverlappedIoCompleted(&overlapped)) {
            ++at;
            continue;
        }
        DWORD written = 0;
        GetOverlappedResult(asHandle(m_handle), &overlapped, &written, TRUE);
        at = m_writes.erase(at);
    }
}

void WinSerialLine::close()
{
    if (!m_handle)
        return;
    stopReader();
    const HANDLE handle = asHandle(m_handle);
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    CancelIoEx(handle, nullptr);
    // The transfers' buffers must stay until the system is done with them.
    reapWrites(/*wait=*/true);
    CloseHandle(handle);
    m_handle = nullptr;
    ++m_generation;
    const std::lock_guard lock(m_mutex);
    m_received.clear();
}

void WinSerialLine::startReader()
{
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    void *const handle = m_handle;
    void *const stopEvent = m_stopEvent;
    const unsigned generation = m_generation;
    m_reader.reset(QThread::create(
        [this, handle, stopEvent, generation] { readLoop(handle, stopEvent, generation); }));
    m_reader->start();
}

void WinSerialLine::stopReader()
{
    if (!m_reader)
        return;
    SetEvent(asHandle(m_stopEvent));
    m_reader->wait();
    m_reader.reset();
    CloseHandle(asHandle(m_stopEvent));
    m_stopEvent = nullptr;
}

void WinSerialLine::readLoop(void *portHandle, void *stopEvent, unsigned generation)
{
    const HANDLE port = asHandle(portHandle);
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char buffer[kReadChunk];
    bool failed = false;
    for (;;) {
        // Without read time-outs a read ends when its count has arrived: one byte when nothing
        // is queued (it ends with the first byte of an answer), else what is queued. Time-outs
        // would add their granularity to every exchange, and Wine does not keep the one setting
        // that returns on the first byte.
        DWORD want = 1;
        COMSTAT status{};
        DWORD lineErrors = 0;
        if (ClearCommError(port, &lineErrors, &status) && status.cbInQue > 0)
            want = std::min<DWORD>(status.cbInQue, kReadChunk);
        ResetEvent(overlapped.hEvent);
        DWORD got = 0;
        if (!ReadFile(port, buffer, want, nullptr, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                failed = true;
                break;
            }
            const HANDLE waits[2] = {overlapped.hEvent, asHandle(stopEvent)};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                // Closing: the read is cancelled and waited for before its buffer goes.
                CancelIoEx(port, &overlapped);
                GetOverlappedResult(port, &overlapped, &got, TRUE);
                break;
            }
        }
        if (!GetOverlappedResult(port, &overlapped, &got, FALSE)) {
            // A port that went away (an adapter pulled out, the other end of a line closed).
            failed = WaitForSingleObject(asHandle(stopEvent), 0) != WAIT_OBJECT_0;
            break;
        }
        if (got == 0)
            continue;
        {
            const std::lock_guard lock(m_mutex);
            m_received.append(buffer, qsizetype(got));
        }
        // One notice at a time: the line's thread reads everything there is.
        if (!m_notifyQueued.exchange(true))
            notify(kBytesNotice, generation);
    }
    CloseHandle(overlapped.hEvent);
    if (failed)
        notify(kFailureNotice, generation);
}

void WinSerialLine::onBytesArrived(unsigned generation)
{
    m_notifyQueued = false;
    if (generation == m_generation && m_handle)
        Q_EMIT readyRead();
}

void WinSerialLine::onReaderFailed(unsigned generation)
{
    if (generation == m_generation && m_handle)
        failLine();
}

} // namespace tonvara
