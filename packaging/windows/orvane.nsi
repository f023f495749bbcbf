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
;   WIZARD   a folder with the dial on the welcome and finish pages,
;            wizard-100.bmp, wizard-150.bmp and wizard-200.bmp, one for each
;            scale Windows offers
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
; The program's window title, by which a running copy is found.
!define CAPTION "                                 O R V A N E"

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
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD}/wizard-100.bmp"
; Drawn as it is, pixel for pixel: the picture for the screen's scale is
; chosen in OrvaneGUIInit, as the size of its place follows the dialog's font.
!define MUI_WELCOMEFINISHPAGE_BITMAP_STRETCH NoStretchNoCrop
!define MUI_CUSTOMFUNCTION_GUIINIT OrvaneGUIInit

!insertmacro MUI_PAGE_WELCOME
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

LangString OrvaneRuns ${LANG_ENGLISH} "ORVANE is running from $R7. Choose OK to close it and go on, or Cancel to stop."
LangString OrvaneRuns ${LANG_POLISH} "ORVANE działa z folderu $R7. Wybierz OK, aby go zamknąć i kontynuować, lub Anuluj, aby przerwać."
LangString OrvaneStaysOpen ${LANG_ENGLISH} "ORVANE did not close. Close it, then try again."
LangString OrvaneStaysOpen ${LANG_POLISH} "ORVANE nie został zamknięty. Zamknij go i spróbuj ponownie."

; Every copy of the program that runs from FOLDER is closed, as its window's
; close button closes it, and waited for, since Windows keeps a running
; program's file: the user is asked first, unless the installer runs
; silently. Copies run from elsewhere are left alone.
!macro OrvaneCloseProgramIn FOLDER
    StrCpy $R7 "${FOLDER}"
    StrCpy $R8 0
    StrCpy $R9 ""
    ${Do}
        System::Call 'USER32::FindWindowExW(p 0, p R8, p 0, w "${CAPTION}") p.R0'
        ${IfThen} $R0 P= 0 ${|} ${ExitDo} ${|}
        System::Call 'USER32::GetWindowThreadProcessId(p R0, *i .R1)'
        ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
        System::Call 'KERNEL32::OpenProcess(i 0x101000, i 0, i R1) p.R2'
        StrCpy $R3 ""
        ${If} $R2 P<> 0
            System::Call 'KERNEL32::QueryFullProcessImageNameW(p R2, i 0, w .R3, *i ${NSIS_MAX_STRLEN})'
        ${EndIf}
        ${If} $R3 == "$R7\orvane.exe"
            ${If} $R9 == ""
                ${If} ${Cmd} `MessageBox MB_OKCANCEL|MB_ICONINFORMATION "$(OrvaneRuns)" /SD IDOK IDCANCEL`
                    System::Call 'KERNEL32::CloseHandle(p R2)'
                    Abort
                ${EndIf}
                StrCpy $R9 asked
            ${EndIf}
            ; WM_CLOSE
            System::Call 'USER32::PostMessageW(p R0, i 0x10, p 0, p 0)'
            System::Call 'KERNEL32::WaitForSingleObject(p R2, i 20000) i.R4'
            System::Call 'KERNEL32::CloseHandle(p R2)'
            ${If} $R4 != 0
                MessageBox MB_OK|MB_ICONSTOP "$(OrvaneStaysOpen)" /SD IDOK
                Abort
            ${EndIf}
            StrCpy $R8 0
        ${Else}
            ${If} $R2 P<> 0
                System::Call 'KERNEL32::CloseHandle(p R2)'
            ${EndIf}
            StrCpy $R8 $R0
        ${EndIf}
    ${Loop}
!macroend

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

; NSIS shows one picture on the welcome and finish pages, in a place of
; 164 x 314 pixels at 100 % with Windows' own dialog font: the one made for
; the screen's scale takes its file.
Function OrvaneGUIInit
    System::Call 'USER32::GetDC(p 0) p.r1'
    ; LOGPIXELSY
    System::Call 'GDI32::GetDeviceCaps(p r1, i 90) i.r0'
    System::Call 'USER32::ReleaseDC(p 0, p r1)'
    ${If} $0 >= 192
        File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${WIZARD}/wizard-200.bmp"
    ${ElseIf} $0 >= 144
        File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${WIZARD}/wizard-150.bmp"
    ${EndIf}
FunctionEnd

Section "ORVANE"
    ; An earlier installation, of this version or another, is removed by its
    ; own uninstaller first, so that a newer version replaces it wherever it
    ; was. _?= keeps that uninstaller in place, so that ExecWait waits for it,
    ; and leaves it and its folder to be removed here.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ; An older uninstaller may not close the program itself.
        !insertmacro OrvaneCloseProgramIn $0
        ExecWait '"$0\uninstall.exe" /S _?=$0'
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}

    !insertmacro OrvaneCloseProgramIn $INSTDIR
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
    !insertmacro OrvaneCloseProgramIn $INSTDIR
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
