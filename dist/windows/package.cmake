# Makes what a Windows user downloads, in OUT:
#   Tavik.exe                  the program, signed when a certificate is given
#   Tavik-VERSION-x64.msi      the installer (Tavik.wxs), holding that Tavik.exe
#   Tavik-VERSION-x64.zip      the same Tavik.exe with README.txt and LICENSE.txt
#   Tavik.exe.debug            its debug information, for crash reports (in
#                              neither package), when the build left one
#                              beside EXE
# Run as cmake -P with EXE, VERSION, OUT, SOURCE (the source tree), WIXL and
# MSIBUILD set, and OSSLSIGNCODE where there is one.
#
# Everything is made in a staging folder and moved into OUT last, the program
# after the packages that hold it: a step that fails (a signing refused, say)
# leaves nothing in OUT, least of all an unsigned Tavik.exe that could be
# shipped for a signed one.
#
# Signing: TAVIK_SIGN_CERT and TAVIK_SIGN_KEY in the environment name the
# certificate (PEM, with its chain) and the private key; TAVIK_SIGN_KEY_PASSWORD_FILE
# the file holding the key's password, if it has one (read by osslsigncode, so
# it is never on a command line); TAVIK_SIGN_TIMESTAMP_URL an RFC 3161 time
# stamp server, so that the signature outlives the certificate. Without
# TAVIK_SIGN_CERT and TAVIK_SIGN_KEY nothing is signed.
#
# Nothing is made again while the inputs and the signing set-up are as they
# were at the last run (a stamp in OUT), so the build may run this every time.
cmake_minimum_required(VERSION 3.20)

foreach(var EXE VERSION OUT SOURCE WIXL MSIBUILD)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "package.cmake needs ${var}")
    endif()
endforeach()

set(here ${SOURCE}/dist/windows)
# The installer's pages, tables for the MSI (see below).
set(ui_tables TextStyle Dialog Control ControlCondition ControlEvent EventMapping CheckBox)
set(inputs ${EXE} ${here}/Tavik.wxs ${here}/README.txt ${SOURCE}/LICENSE
    ${SOURCE}/app/res/Tavik.ico ${CMAKE_CURRENT_LIST_FILE})
foreach(table ${ui_tables})
    list(APPEND inputs ${here}/ui/${table}.idt)
endforeach()
set(msi_name Tavik-${VERSION}-x64.msi)
set(zip_name Tavik-${VERSION}-x64.zip)
set(outputs ${OUT}/Tavik.exe ${OUT}/${msi_name} ${OUT}/${zip_name})
if(EXISTS ${EXE}.debug)
    list(APPEND inputs ${EXE}.debug)
    list(APPEND outputs ${OUT}/Tavik.exe.debug)
endif()

# A signing set-up that cannot sign takes the outputs of an earlier run with
# it, so that no unsigned Tavik.exe is left where a signed one is expected.
function(refuse text)
    file(REMOVE ${OUT}/package.stamp ${outputs})
    message(FATAL_ERROR "${text}")
endfunction()

set(cert "$ENV{TAVIK_SIGN_CERT}")
set(key "$ENV{TAVIK_SIGN_KEY}")
set(password_file "$ENV{TAVIK_SIGN_KEY_PASSWORD_FILE}")
set(timestamp_url "$ENV{TAVIK_SIGN_TIMESTAMP_URL}")
if((cert STREQUAL "") AND (key STREQUAL ""))
    set(sign OFF)
elseif((cert STREQUAL "") OR (key STREQUAL ""))
    refuse("Signing needs both TAVIK_SIGN_CERT and TAVIK_SIGN_KEY")
else()
    set(sign ON)
    if(NOT OSSLSIGNCODE)
        refuse("Signing needs osslsigncode (Debian's osslsigncode)")
    endif()
    # The build runs this in a folder of its own: a relative name would mean
    # something else there than where it was set.
    foreach(file cert key password_file)
        if(NOT ${file} STREQUAL "" AND NOT IS_ABSOLUTE "${${file}}")
            refuse("The signing files need absolute names: ${${file}}")
        elseif(NOT ${file} STREQUAL "" AND NOT EXISTS "${${file}}")
            refuse("No such file: ${${file}}")
        endif()
    endforeach()
endif()

# What the outputs are made from: the inputs' contents and how they are signed
# (the certificate's contents, the key's name: a new certificate signs again).
set(stamp "version ${VERSION}\nsign ${sign} ${key} ${password_file} ${timestamp_url}\n")
foreach(file ${inputs})
    file(SHA256 ${file} hash)
    string(APPEND stamp "${hash} ${file}\n")
endforeach()
if(sign)
    file(SHA256 ${cert} hash)
    string(APPEND stamp "${hash} ${cert}\n")
endif()
set(stamp_file ${OUT}/package.stamp)
set(up_to_date ON)
foreach(file ${stamp_file} ${outputs})
    if(NOT EXISTS ${file})
        set(up_to_date OFF)
    endif()
endforeach()
if(up_to_date)
    file(READ ${stamp_file} old_stamp)
    if(old_stamp STREQUAL stamp)
        return()
    endif()
endif()

set(stage ${OUT}/stage)

# A failure takes the staging folder with it: what is half made is not left
# for anyone to take.
function(fail text)
    file(REMOVE_RECURSE ${stage})
    message(FATAL_ERROR "${text}")
endfunction()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        fail("${command} failed (${result}):\n${output}")
    endif()
endfunction()

# Signs FILE in place. The password, if any, is read by osslsigncode from its file.
function(sign_file file description)
    if(NOT sign)
        return()
    endif()
    set(args sign -certs ${cert} -key ${key} -h sha256 -n ${description})
    if(NOT password_file STREQUAL "")
        list(APPEND args -readpass ${password_file})
    endif()
    if(NOT timestamp_url STREQUAL "")
        list(APPEND args -ts ${timestamp_url})
    endif()
    file(REMOVE ${file}.signed)
    run(${OSSLSIGNCODE} ${args} -in ${file} -out ${file}.signed)
    file(RENAME ${file}.signed ${file})
endfunction()

# Text files as Notepad on any Windows shows them: CRLF line ends; and the
# installer by its name.
function(copy_as_windows_text from to)
    file(READ ${from} text)
    string(REPLACE "Tavik-VERSION-x64.msi" "${msi_name}" text "${text}")
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${to} "${text}")
endfunction()

file(REMOVE ${stamp_file} ${outputs})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})

file(COPY_FILE ${EXE} ${stage}/Tavik.exe)
sign_file(${stage}/Tavik.exe "Tavik")

# wixl finds the files the source names beside it.
file(COPY_FILE ${here}/Tavik.wxs ${stage}/Tavik.wxs)
file(COPY_FILE ${SOURCE}/app/res/Tavik.ico ${stage}/Tavik.ico)
copy_as_windows_text(${SOURCE}/LICENSE ${stage}/LICENSE.txt)
copy_as_windows_text(${here}/README.txt ${stage}/README.txt)

run(${WIXL} --arch x64 --define Version=${VERSION} --output ${stage}/${msi_name}
    ${stage}/Tavik.wxs)
# Two things WiX 3 says in the source that this wixl (Debian 12's 0.101) does
# not read, put into the tables it made:
# - the Run value's component is installed only when AUTOSTART is 1 (a
#   Condition inside the Component);
# - a package of the same version replaces the installed one too, so that a
#   rebuild never ends up installed beside the first build of its version
#   (MajorUpgrade's AllowSameVersionUpgrades): the upgrade row's maximum is
#   inclusive (512), beside migrating the feature states (1). It is part of
#   the row's key, so the row is made again.
file(READ ${here}/Tavik.wxs wxs)
if(NOT wxs MATCHES "UpgradeCode=\"([0-9A-Fa-f-]+)\"")
    fail("Tavik.wxs names no UpgradeCode")
endif()
set(upgrade_code "{${CMAKE_MATCH_1}}")
run(${MSIBUILD} ${stage}/${msi_name}
    -q "UPDATE `Component` SET `Condition` = 'AUTOSTART = \"1\"' WHERE `Component` = 'Autostart'"
    -q "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'"
    -q "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('${upgrade_code}', '${VERSION}', 513, 'WIX_UPGRADE_DETECTED')")

# The installer's pages, which this wixl cannot say at all (it knows no <UI>,
# <Dialog> or <Show>): shown when msiexec runs with its user interface, as from
# a double-click on the MSI, and never with /qn or /qb, which skip the
# sequence that shows them. The dialogs, their controls and what the buttons
# do are tables of their own, in ui/ (Windows Installer's text form of a
# table, one row a line); here they join the UI sequence. Tavik.wxs has what
# they need that wixl can say: the boxes' properties and the program's start.
# - WelcomeDlg, before the install: what Tavik is and where it goes, and the
#   start at sign-in, a box ticked as AUTOSTART says (1 by default, or the
#   choice of the install before); Install turns the box into AUTOSTART, 1
#   or 0 (a box's property is cleared when it is unticked, and the default
#   would then make it 1 again).
# - ProgressDlg while the install runs; ExitDlg after it, with "Start Tavik
#   now" ticked: Finish starts the installed Tavik.exe (LaunchTavik);
#   UserExitDlg after a cancel, FatalErrorDlg after a failure. After a
#   removal run with the pages, ExitDlg says so and starts nothing.
set(ui_imports)
foreach(table ${ui_tables})
    list(APPEND ui_imports -i ${here}/ui/${table}.idt)
endforeach()
set(insert_ui "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES")
run(${MSIBUILD} ${stage}/${msi_name} ${ui_imports}
    -q "${insert_ui} ('WelcomeDlg', 'NOT Installed', 1297)"
    -q "${insert_ui} ('ProgressDlg', '', 1299)"
    -q "${insert_ui} ('ExitDlg', '', -1)"
    -q "${insert_ui} ('UserExitDlg', '', -2)"
    -q "${insert_ui} ('FatalErrorDlg', '', -3)")
sign_file(${stage}/${msi_name} "Tavik installer")

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${stage}/${zip_name} --format=zip
        Tavik.exe README.txt LICENSE.txt
    WORKING_DIRECTORY ${stage} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    fail("Cannot make ${zip_name}")
endif()

# All made: into OUT, the program last.
file(RENAME ${stage}/${msi_name} ${OUT}/${msi_name})
file(RENAME ${stage}/${zip_name} ${OUT}/${zip_name})
if(EXISTS ${EXE}.debug)
    file(COPY_FILE ${EXE}.debug ${OUT}/Tavik.exe.debug)
endif()
file(RENAME ${stage}/Tavik.exe ${OUT}/Tavik.exe)
file(REMOVE_RECURSE ${stage})
file(WRITE ${stamp_file} "${stamp}")
if(sign)
    message(STATUS "Signed with ${cert}: ${OUT}/Tavik.exe, ${OUT}/${msi_name}")
endif()
