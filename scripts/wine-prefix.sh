# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run the Windows programs under Wine: a private Wine prefix whose
# server lives for the whole run, and COM ports listed where Windows lists present ports.
# Expects WINEPREFIX to name a new folder.

export WINEARCH=win64 WINEDEBUG=-all
# No prompts to fetch Mono or Gecko (nothing here needs them); arguments and paths in UTF-8.
export WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8

# wine_prefix_start LOG: starts the prefix's server and boots the prefix; sets wineserver_pid.
# HKLM\HARDWARE\DEVICEMAP\SERIALCOMM is volatile: Wine keeps it only while its server lives,
# so the server comes first and stays (-p) until wine_prefix_stop.
wine_prefix_start() {
    mkdir -p "$WINEPREFIX"
    wineserver -p -f >>"$1" 2>&1 &
    wineserver_pid=$!
    wineboot -i >>"$1" 2>&1
}

# wine_list_port COMn: lists the port as present, as a driver does when a USB adapter arrives.
wine_list_port() {
    wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\Tonvara$1" /t REG_SZ \
        /d "$1" /f >/dev/null 2>&1
}

wine_prefix_stop() {
    wineserver -k 2>/dev/null
    [[ -n "${wineserver_pid:-}" ]] && wait "$wineserver_pid" 2>/dev/null
    wineserver_pid=""
}
