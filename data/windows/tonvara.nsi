; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer of the editor and tonvara-cli (scripts/windows builds it with makensis):
; Program Files, a Start menu entry, .Lumaroch profiles opening in the editor, an entry in the
; list of installed programs and an uninstaller that leaves the user's profiles alone. /S
; installs and uninstalls silently.
;   makensis -DVERSION=0.1.0 -DPROGRAMS=<folder with the .exe files> -DOUTFILE=<setup.exe> tonvara.nsi

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "Tonvara"
!define PROFILE_CLASS "Tonvara.Profile"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tonvara"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "Software\${PRODUCT}" "InstallDir"
ShowInstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PRODUCT} developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "${PRODUCT}"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "${PROGRAMS}\tonvara.exe"
    File "${PROGRAMS}\tonvara-cli.exe"
    ; The licence, and those of Qt and the libraries linked into the programs.
    File "${PROGRAMS}\LICENSE.txt"
    File "${PROGRAMS}\THIRD-PARTY-NOTICES.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "Software\${PRODUCT}" "InstallDir" "$INSTDIR"

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\tonvara.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\Uninstall.exe"

    ; A double-clicked profile opens in the editor, which imports it as Import does.
    WriteRegStr HKLM "Software\Classes\.Lumaroch" "" "${PROFILE_CLASS}"
    WriteRegStr HKLM "Software\Classes\${PROFILE_CLASS}" "" "${PRODUCT} sound profile"
    WriteRegStr HKLM "Software\Classes\${PROFILE_CLASS}\DefaultIcon" "" "$INSTDIR\tonvara.exe,0"
    WriteRegStr HKLM "Software\Classes\${PROFILE_CLASS}\shell\open\command" "" '"$INSTDIR\tonvara.exe" "%1"'
    ; Tell the shell that file associations changed (SHCNE_ASSOCCHANGED).
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tonvara.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    ; Only what the installer put there: profiles the user saved stay where they are, and the
    ; folder stays with them when there are any.
    Delete "$INSTDIR\tonvara.exe"
    Delete "$INSTDIR\tonvara-cli.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"

    ; The association, unless another program has taken .Lumaroch since.
    ReadRegStr $0 HKLM "Software\Classes\.Lumaroch" ""
    StrCmp $0 "${PROFILE_CLASS}" 0 +2
        DeleteRegKey HKLM "Software\Classes\.Lumaroch"
    DeleteRegKey HKLM "Software\Classes\${PROFILE_CLASS}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\${PRODUCT}"
SectionEnd
