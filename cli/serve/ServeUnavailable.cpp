// SPDX-License-Identifier: GPL-3.0-or-later
// tonvara-cli serve where the venue server is not built (Windows): it says so and fails as a
// usage error does, before touching any venue or port.
#include "ServeCommand.h"

#include "CliOptions.h"
#include "Print.h"

namespace tonvara::cli {

int runServe(const QStringList &)
{
    printErr(QStringLiteral("tonvara-cli serve: not available on Windows; run the venue server "
                            "on a Linux machine. The other commands work here."));
    return kExitUsage;
}

} // namespace tonvara::cli
