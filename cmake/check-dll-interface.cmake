# Checks the binary interface of certpick.dll on the build host:
#   - the export name table lists exactly the fourteen undecorated names;
#   - every export removes its own arguments (stdcall): its code returns with
#     "ret $N", N being the argument size that the module definition gives
#     (32-bit DLLs; STDCALL=OFF for x64, which has one calling convention);
#   - the DLL imports system DLLs only, so it loads on a bare Windows.
# Usage: cmake -DDLL=certpick.dll -DDEF=certpick.def -DOBJDUMP=objdump [-DSTDCALL=OFF] -P this

cmake_minimum_required(VERSION 3.20)

foreach(var DLL DEF OBJDUMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

set(expected_exports
  CerExpand DecodePEMBlock DerToPem EncodePEMBlock GetCertInfo GetCertInfoList GetPreCertVerified
  GetUsrPubKey PemToDer RC_decodep10pemtxt RC_decodep10pemtxtA encodeTVL
  getTVL getcertlen)
# System DLLs that every Windows since XP has (compared case-insensitively).
set(system_dlls kernel32.dll msvcrt.dll ntdll.dll advapi32.dll user32.dll)

set(failures "")

execute_process(COMMAND ${OBJDUMP} -p ${DLL}
                OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
string(REPLACE "\n" ";" lines "${headers}")

# Exports: the lines "\t[ n] Name" under "[Ordinal/Name Pointer] Table", and
# the image base and the RVAs of the export address table for the code check.
set(in_names FALSE)
set(exports "")
set(image_base "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ImageBase[ \t]+([0-9a-fA-F]+)")
    set(image_base ${CMAKE_MATCH_1})
  endif()
  if(line MATCHES "Ordinal/Name Pointer\\] Table")
    set(in_names TRUE)
    continue()
  endif()
  if(in_names)
    if(line MATCHES "^[ \t]*\\[[ 0-9]+\\][ \t]+([^ \t]+)[ \t]*$")
      list(APPEND exports ${CMAKE_MATCH_1})
    elseif(NOT line MATCHES "^[ \t]*$")
      set(in_names FALSE)
    endif()
  endif()
endforeach()

set(sorted_exports ${exports})
list(SORT sorted_exports)
set(sorted_expected ${expected_exports})
list(SORT sorted_expected)
if(NOT sorted_exports STREQUAL sorted_expected)
  list(APPEND failures "export names are [${sorted_exports}], expected [${sorted_expected}]")
endif()

# Imports: every "DLL Name:" line.
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name:[ \t]*([^ \t]+)")
    list(APPEND imports ${CMAKE_MATCH_1})
    string(TOLOWER ${CMAKE_MATCH_1} name)
    if(NOT name IN_LIST system_dlls)
      list(APPEND failures "imports ${CMAKE_MATCH_1}, which is not a system DLL")
    endif()
  endif()
endforeach()
if(NOT imports)
  list(APPEND failures "no import table found")
endif()

# Argument sizes from the module definition: "Name@N".
file(STRINGS ${DEF} def_lines REGEX "^[ \t]+[A-Za-z_0-9]+@[0-9]+")
foreach(line IN LISTS def_lines)
  string(STRIP "${line}" line)
  if(line MATCHES "^([A-Za-z_0-9]+)@([0-9]+)")
    set(argsize_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()

if(DEFINED STDCALL AND NOT STDCALL)
  set(stdcall_names "")
else()
  set(stdcall_names ${expected_exports})
endif()
# Stdcall (32-bit): disassemble the DLL once and find, for each export, the first
# return instruction after its entry; it must pop the argument size.
if(stdcall_names)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${DLL}
                  OUTPUT_VARIABLE code RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${DLL} failed")
  endif()
endif()
foreach(name IN LISTS expected_exports)
  if(NOT DEFINED argsize_${name})
    list(APPEND failures "${name} has no decorated entry in ${DEF}")
  endif()
endforeach()
foreach(name IN LISTS stdcall_names)
  if(NOT DEFINED argsize_${name})
    continue()
  endif()
  # The export's label in the disassembly: "<_name@N>:" (MinGW keeps the
  # decorated symbol in the image's symbol table).
  string(FIND "${code}" "<_${name}@${argsize_${name}}>:" start)
  if(start EQUAL -1)
    list(APPEND failures "no code found for ${name} (symbol _${name}@${argsize_${name}})")
    continue()
  endif()
  # The function's code runs up to the next blank line of the listing.
  string(SUBSTRING "${code}" ${start} -1 body)
  string(FIND "${body}" "\n\n" end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${body}" 0 ${end} body)
  endif()
  if(body MATCHES "\n[ \t]*[0-9a-f]+:[ \t]+ret[ \t]+\\$0x([0-9a-f]+)")
    math(EXPR popped "0x${CMAKE_MATCH_1}")
  elseif(body MATCHES "\n[ \t]*[0-9a-f]+:[ \t]+jmp[ \t]+[0-9a-f]+ <_[A-Za-z_0-9]+@([0-9]+)>")
    # A tail call into another stdcall function with the same argument size.
    set(popped ${CMAKE_MATCH_1})
  elseif(body MATCHES "\n[ \t]*[0-9a-f]+:[ \t]+ret[ \t]*(\n|$)")
    list(APPEND failures "${name} returns with a plain ret: not stdcall")
    continue()
  else()
    list(APPEND failures "${name}: no return instruction found")
    continue()
  endif()
  if(NOT popped EQUAL argsize_${name})
    list(APPEND failures "${name} pops ${popped} octets of arguments, expected ${argsize_${name}}")
  endif()
endforeach()

list(LENGTH exports n_exports)
message(STATUS "exports: ${exports}")
message(STATUS "imports: ${imports}")
if(failures)
  foreach(f IN LISTS failures)
    message(SEND_ERROR "${f}")
  endforeach()
  message(FATAL_ERROR "certpick.dll interface check failed")
endif()
if(stdcall_names)
  message(STATUS "certpick.dll: ${n_exports} undecorated stdcall exports, system imports only")
else()
  message(STATUS "certpick.dll: ${n_exports} undecorated exports, system imports only")
endif()
