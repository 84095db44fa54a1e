// SPDX-License-Identifier: GPL-3.0-or-later
// The serial line of the system the program runs on, for the composition roots: QSerialLine on
// Linux, WinSerialLine on Windows (each defines these in its own file; the build picks one).
// Any thread; a line belongs to the thread that made it.
#pragma once

#include "SerialLine.h"

#include <QStringList>

#include <memory>

namespace tonvara {

std::unique_ptr<SerialLine> makeSystemSerialLine(QObject *parent = nullptr);

// The highest COM number a port table of this system gives out: 12 (COM1 to COM12 stand for the
// first twelve entries), or on Windows, whose ports carry their own numbers, every number up to
// the table's end, which may lie past COM12.
int highestPortNumber(const QStringList &table);

// The device a COM name stands for when the table does not reach its number: on Windows every
// COM1 to COM255 names a port whether or not Windows lists it (an adapter plugged in since);
// elsewhere none (empty).
QString unlistedPortDevice(int number);

} // namespace tonvara
