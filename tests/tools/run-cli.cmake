# Runs the inspector once and checks its exit status and its output
# (standard output and error together) against regular expressions.
# Usage: cmake -DPROGRAM=exe [-DEMULATOR="wine|runner"] "-DARGS=a|b" -DEXIT=n
#              "-DEXPECT=re1|re2" [-DSTDIN=file] -P this
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" expect "${EXPECT}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(input)
if(STDIN)
  set(input INPUT_FILE ${STDIN})
endif()
execute_process(COMMAND ${emulator} ${PROGRAM} ${args} ${input}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
if(NOT rc EQUAL EXIT)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}, expected ${EXIT}")
endif()
foreach(re IN LISTS expect)
  if(NOT "${out}${err}" MATCHES "${re}")
    message(FATAL_ERROR "output does not match \"${re}\"")
  endif()
endforeach()
