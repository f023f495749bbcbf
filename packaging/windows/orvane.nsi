; The Windows installer: ORVANE for the current user, without administrator
; rights, in the user's own programs folder, with a Start-menu entry and an
; entry in the list of installed apps. scripts/windows-installer.sh builds it
; with makensis (Debian package nsis) and defines:
;   VERSION  the program's version, such as 1.0.0
;   STAGE    the folder with the files to install (orvane.exe first)
;   FILES    an include file with the macros OrvaneInstallFiles and
;            OrvaneRemoveFiles, written from STAGE, so that the uninstaller
;            removes exactly the files the installer wrote
;   SIZE_KB  what those files take, for the list of installed apps
;   ICON     the dial as an .ico, for the installer and the uninstaller
;   OUTFILE  the installer to write
Unicode true
; The program is 64-bit only; a 64-bit installer says so at once.
Target amd64-unicode
SetCompressor /SOLID /FINAL lzma
; Sharp at every scale Windows offers, not stretched from 96 DPI.
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user

!define NAME "ORVANE"
!define PUBLISHER "The ORVANE developers"
; The key under which Windows lists the installed program; its InstallLocation
; is where the next installer finds this one.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ORVANE"
!define SHORTCUT "$SMPROGRAMS\ORVANE.lnk"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "${FILES}"

Name "${NAME}"
OutFile "${OUTFILE}"
; Where Windows itself puts programs installed for one user.
InstallDir "$LOCALAPPDATA\Programs\ORVANE"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "MIT License"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvane.exe"

!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The installer speaks the user's language where it can: English, or Polish,
; the program's own.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Polish"

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "ORVANE"
    ; An earlier installation, of this version or another, is removed by its
    ; own uninstaller first, so that a newer version replaces it wherever it
    ; was. _?= keeps that uninstaller in place, so that ExecWait waits for it,
    ; and leaves it and its folder to be removed here.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ExecWait '"$0\uninstall.exe" /S _?=$0'
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}

    !insertmacro OrvaneInstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; The shortcut starts the program in its own folder.
    SetOutPath "$INSTDIR"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\orvane.exe" "" "$INSTDIR\orvane.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvane.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    ; Only the files named, and folders only once empty: whatever else the
    ; user keeps in the folder stays.
    !insertmacro OrvaneRemoveFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The user's programs folder too, once empty, as the installer may have
    ; made it; Windows makes it again for whichever program next needs it.
    ${If} $INSTDIR == "$LOCALAPPDATA\Programs\ORVANE"
        RMDir "$LOCALAPPDATA\Programs"
    ${EndIf}
    ; The shortcut and the entry belong to this installation only if the entry
    ; still names this folder; a stray older uninstaller leaves a newer
    ; installation's alone.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        Delete "${SHORTCUT}"
        DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ${EndIf}
SectionEnd
