; The Quarvel installer, made with NSIS from the deployed program folder:
;
;   makensis -DPAYLOAD=<folder holding Quarvel.exe> [-DVERSION=2.1] [-DOUTFILE=<file>] quarvel.nsi
;
; It understands the switches that the program's update hand-off passes (in any
; letter case):
;   /SILENT              no pages (NSIS's own /S too)
;   /SUPPRESSMSGBOXES    no message boxes: each takes its default answer
;   /NORESTART           taken: the installer never restarts Windows
;   /CLOSEAPPLICATIONS   running copies of Quarvel.exe are closed first; without it a
;                        running copy in the program's folder fails the install
;   /LOG="<file>"        keep a log of what it did, a line each (UTF-16 text)
;   /OldExe="<path>"     a loose copy of the program elsewhere, for the update's
;                        clean-up to delete once the new version is in place
; The installer runs with administrator rights, so it never writes or deletes by a
; path it is given: <file> and <path> lie in the user's folders, where any program
; of the user could put a link that turns the write or the delete onto a file of
; the system. It keeps the log in the Program Files folder, where only
; administrators write, as Quarvel-update.log, and marks a finished install beside
; it in Quarvel-update.done. The update's clean-up, which runs with the user's own
; rights once the installer has ended, copies the log to <file> and, when the mark
; is there, deletes <path>.
; The new files are unpacked beside the program's folder and swapped in whole, so a
; failure leaves the version installed before as it was. Exit code 0 when installed,
; 1 when not. A silent install starts the new version when it is done.
;
; The uninstaller, unins000.exe beside the program, takes /SILENT, /SUPPRESSMSGBOXES
; and /LOG too, and keeps its log as Quarvel-uninstall.log in the Program Files
; folder. It removes what the installer put there (listed in unins000.dat) and
; leaves anything the user added, such as a drivers folder.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef PAYLOAD
  !error "Name the deployed program folder: makensis -DPAYLOAD=<folder> quarvel.nsi"
!endif
!ifndef VERSION
  !define VERSION "2.1"
!endif
!ifndef OUTFILE
  !define OUTFILE "Quarvel-Setup.exe"
!endif

!define APP "Quarvel"
!define EXE "Quarvel.exe"
!define UNINSTALLER "unins000.exe"
!define MANIFEST "unins000.dat"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarvel"
!define ERROR_EXIT 1
; Where only administrators write: see above.
!define KEPT_LOG "$PROGRAMFILES64\Quarvel-update.log"
!define INSTALLED_MARK "$PROGRAMFILES64\Quarvel-update.done"
!define UNINSTALL_LOG "$PROGRAMFILES64\Quarvel-uninstall.log"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include TextFunc.nsh

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP} Setup"
VIAddVersionKey "LegalCopyright" "${APP}"

Var LogFile       ; the handle of the /LOG file, or empty
Var QuietBoxes    ; 1 with /SUPPRESSMSGBOXES
Var CloseApps     ; 1 with /CLOSEAPPLICATIONS
Var Staging       ; the new files before the swap
Var Previous      ; the old files after it

!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------- shared by both

; The switches, read once at start. PREFIX is "" for the installer, "un." for the
; uninstaller, which NSIS keeps apart; LOG is where the log goes with /LOG.
!macro READ_SWITCHES PREFIX LOG
  Function ${PREFIX}ReadSwitches
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/SILENT" $R1
    ${IfNot} ${Errors}
      SetSilent silent
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/SUPPRESSMSGBOXES" $R1
    ${IfNot} ${Errors}
      StrCpy $QuietBoxes 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/CLOSEAPPLICATIONS" $R1
    ${IfNot} ${Errors}
      StrCpy $CloseApps 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/LOG=" $R1
    ${IfNot} ${Errors}
      ClearErrors
      FileOpen $LogFile "${LOG}" w
      ${If} ${Errors}
        StrCpy $LogFile ""
      ${Else}
        FileWriteWord $LogFile 0xFEFF
      ${EndIf}
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro READ_SWITCHES "" "${KEPT_LOG}"
!insertmacro READ_SWITCHES "un." "${UNINSTALL_LOG}"

; One line of the log: the local time and the text on the stack.
!macro LOG_FUNCTION PREFIX
  Function ${PREFIX}WriteLog
    Exch $R9
    ${If} $LogFile != ""
      Push $R0
      Push $R1
      Push $R2
      Push $R3
      Push $R4
      Push $R5
      Push $R6
      ${GetTime} "" "L" $R0 $R1 $R2 $R3 $R4 $R5 $R6
      FileWriteUTF16LE $LogFile "$R2-$R1-$R0 $R4:$R5:$R6   $R9$\r$\n"
      Pop $R6
      Pop $R5
      Pop $R4
      Pop $R3
      Pop $R2
      Pop $R1
      Pop $R0
    ${EndIf}
    Pop $R9
  FunctionEnd
!macroend
!insertmacro LOG_FUNCTION ""
!insertmacro LOG_FUNCTION "un."

!macro LOG TEXT
  Push "${TEXT}"
  Call WriteLog
!macroend
!macro UNLOG TEXT
  Push "${TEXT}"
  Call un.WriteLog
!macroend

; Whether the file can be opened for writing: a running program's cannot. Leaves
; 1 or 0 on the stack; a missing file is free.
!macro FILE_FREE_FUNCTION PREFIX
  Function ${PREFIX}FileFree
    Exch $R9
    Push $R8
    ${If} ${FileExists} $R9
      ClearErrors
      FileOpen $R8 $R9 a
      ${If} ${Errors}
        StrCpy $R9 0
      ${Else}
        FileClose $R8
        StrCpy $R9 1
      ${EndIf}
    ${Else}
      StrCpy $R9 1
    ${EndIf}
    Pop $R8
    Exch $R9
  FunctionEnd
!macroend
!insertmacro FILE_FREE_FUNCTION ""
!insertmacro FILE_FREE_FUNCTION "un."

; Waits up to about SECONDS for the file to be free; leaves 1 or 0 on the stack.
!macro WAIT_FREE_FUNCTION PREFIX
  Function ${PREFIX}WaitFree
    Exch $R9  ; the file
    Exch
    Exch $R8  ; tenths of a second left
    Push $R7
    ${Do}
      Push $R9
      Call ${PREFIX}FileFree
      Pop $R7
      ${If} $R7 == 1
      ${OrIf} $R8 <= 0
        ${ExitDo}
      ${EndIf}
      Sleep 100
      IntOp $R8 $R8 - 1
    ${Loop}
    StrCpy $R9 $R7
    Pop $R7
    Pop $R8
    Exch $R9
  FunctionEnd
!macroend
!insertmacro WAIT_FREE_FUNCTION ""
!insertmacro WAIT_FREE_FUNCTION "un."

; Asks every running Quarvel.exe to close, wherever it runs from, gives them a few
; seconds, then ends those still running. taskkill ends with 128 once it finds none.
; Leaves 1 on the stack when the program files came free.
!macro CLOSE_COPIES_FUNCTION PREFIX
  Function ${PREFIX}CloseRunningCopies
    Push $R0
    Push $R1
    nsExec::Exec '"$SYSDIR\taskkill.exe" /IM ${EXE}'
    Pop $R0
    StrCpy $R1 6
    ${Do}
      ${If} $R0 != 0
      ${OrIf} $R1 <= 0
        ${ExitDo}
      ${EndIf}
      Sleep 500
      IntOp $R1 $R1 - 1
      nsExec::Exec '"$SYSDIR\taskkill.exe" /IM ${EXE}'
      Pop $R0
    ${Loop}
    ${If} $R0 != 128
      nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM ${EXE}'
      Pop $R0
    ${EndIf}
    Push 50
    Push "$INSTDIR\${EXE}"
    Call ${PREFIX}WaitFree
    Pop $R0
    Pop $R1
    Exch $R0
  FunctionEnd
!macroend
!insertmacro CLOSE_COPIES_FUNCTION ""
!insertmacro CLOSE_COPIES_FUNCTION "un."

; ---------------------------------------------------------------- install

Function .onInit
  StrCpy $QuietBoxes 0
  StrCpy $CloseApps 0
  ; What an earlier run left would pass for this one's.
  Delete "${KEPT_LOG}"
  Delete "${INSTALLED_MARK}"
  Call ReadSwitches
FunctionEnd

; Ends the install: the reason in the log and, unless told not to, in a box.
!macro FAIL REASON
  !insertmacro LOG "${REASON}"
  !insertmacro LOG "The installed version was kept."
  ${If} $QuietBoxes != 1
  ${AndIfNot} ${Silent}
    MessageBox MB_OK|MB_ICONSTOP "${REASON}$\r$\nThe installed version was kept."
  ${EndIf}
  Call CloseLog
  SetErrorLevel ${ERROR_EXIT}
  Quit
!macroend

Function CloseLog
  ${If} $LogFile != ""
    FileClose $LogFile
    StrCpy $LogFile ""
  ${EndIf}
FunctionEnd

; Entries of the old folder that the new one lacks (what the user put there, such
; as a drivers folder) move over to it.
Function KeepUserEntries
  Push $R0
  Push $R1
  Push $R2
  FindFirst $R0 $R1 "$Previous\*"
  ${DoWhile} $R1 != ""
    ${If} $R1 != "."
    ${AndIf} $R1 != ".."
    ${AndIfNot} ${FileExists} "$INSTDIR\$R1"
      ; Entries the old installer put there stay behind: they are listed in its manifest.
      Push $R1
      Call InOldManifest
      Pop $R2
      ${If} $R2 == 0
        Rename "$Previous\$R1" "$INSTDIR\$R1"
      ${EndIf}
    ${EndIf}
    FindNext $R0 $R1
  ${Loop}
  FindClose $R0
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; 1 when the name on the stack is listed in the old folder's manifest.
Function InOldManifest
  Exch $R9
  Push $R8
  Push $R7
  Push $R6
  StrCpy $R7 0
  ClearErrors
  FileOpen $R8 "$Previous\${MANIFEST}" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileReadUTF16LE $R8 $R6
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      ${TrimNewLines} $R6 $R6
      ${If} $R6 == $R9
        StrCpy $R7 1
        ${ExitDo}
      ${EndIf}
    ${Loop}
    FileClose $R8
  ${EndIf}
  ${If} $R9 == "${MANIFEST}"
  ${OrIf} $R9 == "${UNINSTALLER}"
    StrCpy $R7 1
  ${EndIf}
  StrCpy $R9 $R7
  Pop $R6
  Pop $R7
  Pop $R8
  Exch $R9
FunctionEnd

; The top-level entries of the new folder, a line each, for the uninstaller.
Function WriteManifest
  Push $R0
  Push $R1
  Push $R2
  FileOpen $R2 "$Staging\${MANIFEST}" w
  FindFirst $R0 $R1 "$Staging\*"
  ${DoWhile} $R1 != ""
    ${If} $R1 != "."
    ${AndIf} $R1 != ".."
    ${AndIf} $R1 != "${MANIFEST}"
      FileWriteUTF16LE $R2 "$R1$\r$\n"
    ${EndIf}
    FindNext $R0 $R1
  ${Loop}
  FindClose $R0
  FileClose $R2
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

Section "Install"
  SetShellVarContext all
  SetRegView 64
  ; The program always gets a folder of its own, which the swap replaces whole.
  ${GetFileName} $INSTDIR $R0
  ${If} $R0 != "${APP}"
    StrCpy $INSTDIR "$INSTDIR\${APP}"
  ${EndIf}
  StrCpy $Staging "$INSTDIR.new"
  StrCpy $Previous "$INSTDIR.old"
  !insertmacro LOG "Installing ${APP} ${VERSION} into $INSTDIR."

  ; A running copy would hold the program's files.
  ${If} $CloseApps == 1
    Call CloseRunningCopies
    Pop $R0
  ${Else}
    Push "$INSTDIR\${EXE}"
    Call FileFree
    Pop $R0
  ${EndIf}
  ${If} $R0 != 1
    !insertmacro FAIL "${APP} is running from $INSTDIR and could not be closed."
  ${EndIf}

  ; Leftovers of an earlier run that stopped halfway.
  RMDir /r "$Staging"
  RMDir /r "$Previous"
  ${If} ${FileExists} "$Staging"
  ${OrIf} ${FileExists} "$Previous"
    !insertmacro FAIL "Could not clear $Staging or $Previous."
  ${EndIf}

  ClearErrors
  CreateDirectory "$Staging"
  SetOutPath "$Staging"
  File /r "${PAYLOAD}\*"
  ${If} ${Errors}
    SetOutPath "$TEMP"
    RMDir /r "$Staging"
    !insertmacro FAIL "Could not unpack the new files into $Staging."
  ${EndIf}
  Call WriteManifest
  ClearErrors
  WriteUninstaller "$Staging\${UNINSTALLER}"
  ${If} ${Errors}
    SetOutPath "$TEMP"
    RMDir /r "$Staging"
    !insertmacro FAIL "Could not write the uninstaller."
  ${EndIf}
  !insertmacro LOG "Unpacked the new files."

  ; The swap: the old folder aside, the new one in its place, or everything back.
  SetOutPath "$TEMP"
  ${If} ${FileExists} "$INSTDIR\*"
    ClearErrors
    Rename "$INSTDIR" "$Previous"
    ${If} ${Errors}
      RMDir /r "$Staging"
      !insertmacro FAIL "Could not move the installed files aside: a file in $INSTDIR is in use."
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$Staging" "$INSTDIR"
  ${If} ${Errors}
    Rename "$Previous" "$INSTDIR"
    RMDir /r "$Staging"
    !insertmacro FAIL "Could not put the new files in place."
  ${EndIf}
  ${If} ${FileExists} "$Previous\*"
    Call KeepUserEntries
    RMDir /r "$Previous"
  ${EndIf}
  !insertmacro LOG "Installed ${APP} ${VERSION}."
  FileOpen $R0 "${INSTALLED_MARK}" w
  FileWrite $R0 "${VERSION}"
  FileClose $R0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /SILENT'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${EXE}"

  ${If} ${Silent}
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\${EXE}"'
    !insertmacro LOG "Started $INSTDIR\${EXE}."
  ${EndIf}
  Call CloseLog
SectionEnd

; ---------------------------------------------------------------- uninstall

Function un.onInit
  StrCpy $QuietBoxes 0
  Call un.ReadSwitches
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  !insertmacro UNLOG "Removing ${APP} from $INSTDIR."
  ; The program starts its uninstaller and closes a moment later.
  Push 50
  Push "$INSTDIR\${EXE}"
  Call un.WaitFree
  Pop $R0
  ${If} $R0 != 1
    Call un.CloseRunningCopies
    Pop $R0
  ${EndIf}

  ; Only what the installer put there.
  ClearErrors
  FileOpen $R1 "$INSTDIR\${MANIFEST}" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileReadUTF16LE $R1 $R2
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      ${TrimNewLines} $R2 $R2
      ${If} $R2 != ""
        RMDir /r "$INSTDIR\$R2"
        Delete "$INSTDIR\$R2"
      ${EndIf}
    ${Loop}
    FileClose $R1
  ${EndIf}
  Delete "$INSTDIR\${MANIFEST}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APP}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "${KEPT_LOG}"
  Delete "${INSTALLED_MARK}"
  ${If} ${FileExists} "$INSTDIR\*"
    !insertmacro UNLOG "Removed ${APP}; $INSTDIR keeps what was added to it."
  ${Else}
    !insertmacro UNLOG "Removed ${APP}."
  ${EndIf}
  ${If} $LogFile != ""
    FileClose $LogFile
  ${EndIf}
SectionEnd
