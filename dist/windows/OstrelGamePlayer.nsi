; The Windows installer (Debian's nsis): a per-user install, so that the
; program's self-update can write beside its executable, which Program Files
; does not allow. scripts/build-windows runs it as
;   makensis -DBIN_DIR=<folder of OstrelGamePlayer.exe and ostrel.exe>
;            -DVERSION_FILE=<version.txt> -DVERSION=<version>
;            -DOUTFILE=<setup.exe> [-DICON=<.ico>] [-DEDGE] OstrelGamePlayer.nsi
; EDGE: a build with the Edge browser control, whose loader WebView2Loader.dll
; is in BIN_DIR.
; Silent: "setup.exe /S [/D=<folder>]" and "Uninstall.exe /S".
; A 64-bit installer for a 64-bit program (and one that a wine without its
; 32-bit half runs).
Target amd64-unicode

!ifndef BIN_DIR | VERSION_FILE | VERSION | OUTFILE
  !error "Give BIN_DIR, VERSION_FILE, VERSION and OUTFILE with -D (see the head of this file)"
!endif

!define APP_NAME "Ostrel Game Player"
!define APP_KEY "OstrelGamePlayer"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_KEY}"
; The program's own settings (the window placement, group MainForm) under the current user.
!define SETTINGS_KEY "Software\${APP_KEY}"
; The program asks the system's browser control for Internet Explorer 11 by
; its executable's name in this key, which other programs' values share.
!define BROWSER_EMULATION_KEY "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"
!define SHORTCUT "$SMPROGRAMS\${APP_NAME}.lnk"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
; The per-user programs folder (FOLDERID_UserProgramFiles).
InstallDir "$LOCALAPPDATA\Programs\${APP_KEY}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP_NAME} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" ""

Section
  ; The working folder of everything started below, the shortcut's too:
  ; the program reads version.txt from its working folder.
  SetOutPath "$INSTDIR"
  File "${BIN_DIR}/OstrelGamePlayer.exe"
  File "${BIN_DIR}/ostrel.exe"
  File "/oname=version.txt" "${VERSION_FILE}"
!ifdef EDGE
  File "${BIN_DIR}/WebView2Loader.dll"
!endif
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\OstrelGamePlayer.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\OstrelGamePlayer.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function StartProgram
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\OstrelGamePlayer.exe"'
FunctionEnd

; Every file the installer or the program puts in the folder: the update's
; previous (.old) and next (.new) executable and the version file it writes.
; Named one by one, so that a folder the user chose is never emptied blindly.
Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\OstrelGamePlayer.exe"
  Delete "$INSTDIR\OstrelGamePlayer.old"
  Delete "$INSTDIR\OstrelGamePlayer.new"
  Delete "$INSTDIR\ostrel.exe"
  Delete "$INSTDIR\version.txt"
  Delete "$INSTDIR\Uninstall.exe"
!ifdef EDGE
  Delete "$INSTDIR\WebView2Loader.dll"
  ; The Edge control's profile, in the program's own folder of the user's local data.
  RMDir /r "$LOCALAPPDATA\${APP_KEY}"
!endif
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegValue HKCU "${BROWSER_EMULATION_KEY}" "OstrelGamePlayer.exe"
SectionEnd
