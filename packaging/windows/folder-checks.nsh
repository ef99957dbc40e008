; Which folder the setup may install into, asked before anything is written:
; on leaving the directory page, and at start-up when the setup runs silently.
;
; A folder that holds anything is the person's, unless it is the folder that
; the installed programs' entry names and it holds that install's
; uninstaller: an earlier install, which the setup upgrades in place. There
; it overwrites only the files that install put there, as its record of
; them says (the versions that kept none installed the programs, the
; read-me and the examples): a file of the same name as one this version
; adds (tarvex.dll, say) is the person's, and the folder is refused. So the
; setup never overwrites a file it did not put there, and the uninstaller,
; which deletes the setup's files by name, never deletes one of the
; person's.
;
; The programs load Kestrix.dll from their own folder first, so a folder
; that users other than the administrators may write to (C:\Tarvex, which
; every signed-in user may write, where C:\ lets them) would let any program
; such a user runs plant a library there. The setup warns, and installs
; there only when the person says so; silently, it refuses.
;
; The functions use the registers $0 to $9 and $R0 to $R9 freely.

!include FileFunc.nsh
!include TextFunc.nsh

; The setup's exit statuses for a folder it refuses.
!define TARVEX_FOLDER_HOLDS_OTHERS 3
!define TARVEX_FOLDER_OTHERS_MAY_WRITE 4

; Access that lets an account put a library into a folder: add a file or a
; folder (0x2, 0x4), delete what it holds (0x40) or the folder itself
; (0x10000), change its permissions (0x40000) or owner (0x80000), and the
; generic write (0x40000000) and all (0x10000000).
!define TARVEX_WRITE_RIGHTS 0x500D0046
!define TARVEX_ACCESS_ALLOWED_ACE 0
!define TARVEX_CONTAINER_INHERIT_ACE 2
!define TARVEX_INHERIT_ONLY_ACE 8

; $INSTDIR as a person reads it: NSIS adds a backslash to the folder it
; reads from the installed programs' entry. A drive's root keeps its own.
Function DropTrailingBackslash
  StrCpy $0 $INSTDIR 1 -1
  StrLen $1 $INSTDIR
  ${If} $0 == "\"
  ${AndIf} $1 > 3
    StrCpy $INSTDIR $INSTDIR -1
  ${EndIf}
FunctionEnd

; $0: 1 if $INSTDIR holds anything and is not an earlier install, else 0.
Function FolderHoldsOthers
  StrCpy $0 0
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    ; No folder of that name; a file of that name is the person's.
    ${IfThen} ${FileExists} "$INSTDIR" ${|} StrCpy $0 1 ${|}
    Return
  ${EndIf}
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 == $INSTDIR
  ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
    Return
  ${EndIf}
  FindFirst $1 $2 "$INSTDIR\*.*"
  ${DoWhile} $2 != ""
    ${If} $2 != "."
    ${AndIf} $2 != ".."
      StrCpy $0 1
      ${ExitDo}
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
FunctionEnd

; $0: 1 if the earlier install in $INSTDIR put the file named $R2 there
; (by its record of them, or, where it kept none, as one of the files every
; version installed), else 0.
!macro TARVEX_IS_NAMED NAME
  ${IfThen} $R2 == "${NAME}" ${|} StrCpy $0 1 ${|}
!macroend
Function InstalledBefore
  StrCpy $0 0
  ${IfNot} ${FileExists} "$INSTDIR\${FILE_RECORD}"
    !insertmacro TARVEX_EACH_UNRECORDED_FILE TARVEX_IS_NAMED
    Return
  ${EndIf}
  ClearErrors
  FileOpen $3 "$INSTDIR\${FILE_RECORD}" r
  ${IfThen} ${Errors} ${|} Return ${|}
  ${Do}
    FileRead $3 $4
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    ${TrimNewLines} $4 $4
    ${If} $4 == $R2
      StrCpy $0 1
      ${ExitDo}
    ${EndIf}
  ${Loop}
  FileClose $3
FunctionEnd

; $R1: the name of the first file this setup would write in $INSTDIR that is
; there already and that no earlier install put there, or "". In a new or
; empty folder there is none.
!macro TARVEX_FIND_OTHERS_FILE NAME
  ${If} $R1 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${NAME}"
    StrCpy $R2 "${NAME}"
    Call InstalledBefore
    ${IfThen} $0 = 0 ${|} StrCpy $R1 "${NAME}" ${|}
  ${EndIf}
!macroend
Function OthersFileInTheWay
  StrCpy $R1 ""
  !insertmacro TARVEX_EACH_INSTALLED_FILE TARVEX_FIND_OTHERS_FILE
FunctionEnd

; $6: the text form (S-1-5-...) of the SID at $5, or "" if it has none.
Function SidText
  StrCpy $6 ""
  System::Call 'advapi32::ConvertSidToStringSidW(p r5, *p .r7) i .r3'
  ${If} $3 <> 0
    System::Call 'kernel32::lstrcpynW(w .r6, p r7, i ${NSIS_MAX_STRLEN})'
    System::Call 'kernel32::LocalFree(p r7)'
  ${EndIf}
FunctionEnd

; $4: 1 if the SID $6 is an administrator's: the Administrators group, the
; system, TrustedInstaller, CREATOR OWNER (which a new folder gives its
; maker, the setup) or the installing account itself ($8); else 0.
Function AdministratorSid
  StrCpy $4 1
  ${If} $6 == $8
  ${OrIf} $6 == "S-1-5-32-544"
  ${OrIf} $6 == "S-1-5-18"
  ${OrIf} $6 == "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
  ${OrIf} $6 == "S-1-3-0"
    Return
  ${EndIf}
  StrCpy $4 0
FunctionEnd

; $0: 1 if an account other than the administrators may write to $INSTDIR,
; or, while it does not exist yet, may make it or would inherit the right
; to write to it from the nearest folder above that exists; else 0, also
; when the permissions cannot be read.
Function OthersMayWrite
  StrCpy $0 0
  StrCpy $1 $INSTDIR
  StrCpy $9 0 ; 1 once $1 is a folder above $INSTDIR
  ${DoUntil} ${FileExists} "$1\*.*"
    ${GetParent} $1 $2
    ${IfThen} $2 == "" ${|} Return ${|}
    StrCpy $1 $2
    StrCpy $9 1
  ${Loop}

  ; The installing account's SID, $8.
  StrCpy $8 ""
  System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .r2) i .r3' ; TOKEN_QUERY
  ${If} $3 <> 0
    System::Alloc 1024
    Pop $R0
    System::Call 'advapi32::GetTokenInformation(p r2, i 1, p R0, i 1024, *i .r3) i .r3' ; TokenUser
    ${If} $3 <> 0
      System::Call '*$R0(p .r5)'
      Call SidText
      StrCpy $8 $6
    ${EndIf}
    System::Free $R0
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}

  ; The folder's owner ($R2), who may always change its permissions, and
  ; its access list ($R1), in the descriptor $R0.
  System::Call 'advapi32::GetNamedSecurityInfoW(w r1, i 1, i 5, *p .R2, p 0, *p .R1, p 0, *p .R0) i .r3'
  ${IfThen} $3 <> 0 ${|} Return ${|}
  ${If} $R1 = 0
    StrCpy $0 1 ; no access list: everyone may do anything
  ${Else}
    StrCpy $5 $R2
    Call SidText
    Call AdministratorSid
    ${IfThen} $4 = 0 ${|} StrCpy $0 1 ${|}
    StrCpy $R3 0
    ${DoWhile} $0 = 0
      System::Call 'advapi32::GetAce(p R1, i R3, *p .R4) i .r3'
      ${IfThen} $3 = 0 ${|} ${ExitDo} ${|}
      IntOp $R3 $R3 + 1
      ; The entry's type, flags and access, then its SID.
      System::Call '*$R4(&i1 .R5, &i1 .R6, &i2, i .R7)'
      IntOp $R7 $R7 & ${TARVEX_WRITE_RIGHTS}
      ${IfThen} $R5 <> ${TARVEX_ACCESS_ALLOWED_ACE} ${|} ${Continue} ${|}
      ${IfThen} $R7 = 0 ${|} ${Continue} ${|}
      ; An entry counts where it applies to the folder itself, and in a
      ; folder above where a new folder would inherit it.
      IntOp $R8 $R6 & ${TARVEX_INHERIT_ONLY_ACE}
      IntOp $R9 $R6 & ${TARVEX_CONTAINER_INHERIT_ACE}
      ${If} $R8 <> 0
      ${AndIf} $9 = 0
        ${Continue}
      ${EndIf}
      ${If} $R8 <> 0
      ${AndIf} $R9 = 0
        ${Continue}
      ${EndIf}
      IntPtrOp $5 $R4 + 8
      Call SidText
      Call AdministratorSid
      ${IfThen} $4 = 0 ${|} StrCpy $0 1 ${|}
    ${Loop}
  ${EndIf}
  System::Call 'kernel32::LocalFree(p R0)'
FunctionEnd

; $0: 0 if the setup may install into $INSTDIR, else the exit status that
; says why not, once the person has been told (a silent setup tells no one).
Function CheckFolder
  Call FolderHoldsOthers
  ${If} $0 = 1
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR is not empty, and it holds no earlier install of ${PRODUCT}.$\r$\n$\r$\nThe setup never overwrites files of yours: choose a new or empty folder, or the folder of an earlier install." /SD IDOK
    StrCpy $0 ${TARVEX_FOLDER_HOLDS_OTHERS}
    Return
  ${EndIf}
  Call OthersFileInTheWay
  ${If} $R1 != ""
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR holds an earlier install of ${PRODUCT}, and also $R1, which that install did not put there and this one would overwrite.$\r$\n$\r$\nThe setup never overwrites files of yours: move $R1 out of the folder, or choose a new or empty folder." /SD IDOK
    StrCpy $0 ${TARVEX_FOLDER_HOLDS_OTHERS}
    Return
  ${EndIf}
  Call OthersMayWrite
  ${If} $0 = 1
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "Users other than administrators may write to $INSTDIR.$\r$\n$\r$\nThe programs load the maker's Kestrix.dll from their own folder first, so any program such a user runs could put a library there that ${PRODUCT} would then load. A folder in Program Files is safe.$\r$\n$\r$\nInstall into $INSTDIR all the same?" /SD IDNO IDYES accepted
    StrCpy $0 ${TARVEX_FOLDER_OTHERS_MAY_WRITE}
    Return
  ${EndIf}
 accepted:
  StrCpy $0 0
FunctionEnd
