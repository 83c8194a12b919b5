; The Windows installer of the game (NSIS 3: Debian's nsis, makensis).
; packaging/windows/make-installer runs makensis on this script with:
;   VERSION      x.y.z, shown in 앱 및 기능 (Apps & features)
;   PUBLISHER    shown there too
;   PROGRAM      the game's program file; REPORT_TOOL the report tool's
;   FACTS_NSH    TITLE, SUBTITLE, KEY (the Uninstall registry key's name),
;                MARKER, and the installer's texts from the game's catalogue
;                (CAPTION, REPORT_ENTRY, UNINSTALL_KEEPS_RECORDS, PAGES_LANGUAGE)
;   FILES_NSH    SetOutPath/File lines: the zip's files, the report tool, the marker
;   UNFILES_NSH  Delete/RMDir lines for exactly those files
;   OUT          the installer's file
;
; The installed game keeps its logs in the user's folder
; (%APPDATA%\orchard_44\session_logs\): the marker file beside the program says
; so (lumen::log_place). Installing a newer version over an older one, or
; uninstalling and installing again, leaves that folder alone, and the
; uninstaller never touches it: every row stays.

; A 64-bit installer, Unicode, for the 64-bit game: it runs wherever the game
; does, and needs no 32-bit layer (Wine's wow64 included).
Target amd64-unicode
; zlib, not LZMA: NSIS's own code and zlib are under the zlib licence, which
; asks nothing of the installer's users, while NSIS's LZMA decoder would bring
; the terms of the Common Public License to every copy of the installer.
SetCompressor /SOLID zlib
!include "${FACTS_NSH}"
!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KEY}"
!define UNINSTALLER "uninstall.exe"

Name "${TITLE}"
Caption "${CAPTION}"
BrandingText "${TITLE} ${VERSION}"
OutFile "${OUT}"

; Installed for the user who runs it, not for the whole machine, so no
; administrator's permission is asked. Older players often have no
; administrator's password at hand (the family member who set the PC up
; keeps it) and are rightly taught to refuse a prompt that asks to change
; the device; this way the player can install every newer version alone.
; The records are each user's own anyway (the user's %APPDATA%), and the game
; needs nothing machine-wide. The place is the one Windows gives programs of
; one user: %LOCALAPPDATA%\Programs. Another account on the same PC installs
; the game for itself.
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${TITLE}"
; A newer version goes where the older one is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${CAPTION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

; Few steps, no choices: welcome, install, finish (with the game started at
; once if the player leaves the box ticked). /D=<folder> sets another place.
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${UNINSTALL_KEEPS_RECORDS}"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "${PAGES_LANGUAGE}"

Section
  SetShellVarContext current
  !include "${FILES_NSH}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The shortcuts start in the game's folder (the SetOutPath above).
  CreateDirectory "$SMPROGRAMS\${TITLE}"
  CreateShortcut "$SMPROGRAMS\${TITLE}\${TITLE}.lnk" "$INSTDIR\${PROGRAM}" "" \
      "$INSTDIR\${PROGRAM}" 0 SW_SHOWNORMAL "" "${SUBTITLE}"
  ; 기록 보기: the report written afresh from the user's logs, and opened.
  CreateShortcut "$SMPROGRAMS\${TITLE}\${REPORT_ENTRY}.lnk" "$INSTDIR\${REPORT_TOOL}" \
      "--installed" "$INSTDIR\${PROGRAM}" 0 SW_SHOWNORMAL "" "${REPORT_ENTRY}"
  ; On the desktop too, where an older player finds it most easily.
  CreateShortcut "$DESKTOP\${TITLE}.lnk" "$INSTDIR\${PROGRAM}" "" \
      "$INSTDIR\${PROGRAM}" 0 SW_SHOWNORMAL "" "${SUBTITLE}"

  ; 앱 및 기능 (Apps & features) lists it, with its uninstaller.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${PROGRAM}$\",0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\${UNINSTALLER}$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER}$\" /S"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Only the files the installer put, then their folders if empty: anything
  ; else in the game's folder stays, and the logs in the user's folder are
  ; never touched.
  !include "${UNFILES_NSH}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${TITLE}\${TITLE}.lnk"
  Delete "$SMPROGRAMS\${TITLE}\${REPORT_ENTRY}.lnk"
  RMDir "$SMPROGRAMS\${TITLE}"
  Delete "$DESKTOP\${TITLE}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
