// The venue commands beside a running serve: when serve holds the venue's lines, each room's
// job asks it to hand the room over (serve ends any change on the line first, closes it and
// shows the room as busy with the command's work), does the work on the line as it would
// without serve, and hands the room back. No link loss is counted and no change is cut. With
// no serve running for the venue file, the job runs as it always has. Job threads.
#pragma once

#include "VenueCommands.h"

namespace tonvara::cli {

// "check", "backup", "apply", "accept", "restore": what staff see a busy room doing.
QString busyWorkName(VenueAction action);

// The executor for a command on this venue file: workRoomHere, wrapped in a hand-over when a
// serve announced itself for the file.
RoomExecutor roomExecutorFor(const QString &venueFile);

} // namespace tonvara::cli
