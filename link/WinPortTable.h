// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' serial ports as the port table lists them, and why a port did not open in Windows'
// own terms. Pure functions, built and tested on every system; the Win32 calls that feed them
// are in WinSerialLine. Any thread.
#pragma once

#include "SerialLine.h"

#include <QString>
#include <QStringList>

namespace tonvara {

// The Win32 error codes an open of a COM port meets.
enum WinError : unsigned long
{
    WinErrorFileNotFound = 2,
    WinErrorPathNotFound = 3,
    WinErrorAccessDenied = 5,
    WinErrorSharingViolation = 32,
};

// The number of a port name: 15 for "COM15", "com15" or "\\.\COM15"; 0 when it is no COM port.
int windowsComNumber(const QString &name);

// The name CreateFile opens: "\\.\COM15" for "COM15" (COM10 and above need that form; it
// serves the lower numbers too). A name already in that form, or no COM name, is kept.
QString windowsDeviceName(const QString &entry);

// The table a scan walks: COM1 to COM12 whether or not they are there, then on up to the highest
// port Windows lists (listedNames, the values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), so that a
// USB adapter numbered COM13 or above is found. Entry i stands for COM<i+1>.
QStringList windowsPortTable(const QStringList &listedNames);

// Why CreateFile refused a port: another program has it open (access denied; Wine says sharing
// violation), it is not there, or the system's own words with the error code.
OpenOutcome windowsOpenFailure(unsigned long error, const QString &systemText);

// Where Windows keeps the latency timer of an FTDI USB serial adapter, the key under
// HKEY_LOCAL_MACHINE; the timer is set from the port's properties in Device Manager.
inline constexpr const char *kFtdiEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
inline constexpr const char *kRegistryMachineRoot = "HKEY_LOCAL_MACHINE\\";

} // namespace tonvara
