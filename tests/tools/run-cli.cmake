# Runs the inspector once and checks its exit status and its output
# (standard output and error together) against regular expressions.
# With SAME_AS, the program runs once more with those arguments, and both
# runs must give the same exit status and the same output octet for octet;
# with REJECT, the output must match none of those expressions; SET_ENV sets
# variables for the run.
# Usage: cmake -DPROGRAM=exe [-DEMULATOR="wine|runner"] "-DARGS=a|b" -DEXIT=n
#              "-DEXPECT=re1|re2" [-DSTDIN=file] ["-DSAME_AS=c|d"]
#              ["-DREJECT=re3|re4"] ["-DSET_ENV=NAME=value|..."] -P this
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" expect "${EXPECT}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
if(DEFINED SET_ENV)
  string(REPLACE "|" ";" assignments "${SET_ENV}")
  foreach(assignment IN LISTS assignments)
    string(FIND "${assignment}" "=" at)
    string(SUBSTRING "${assignment}" 0 ${at} variable)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${assignment}" ${at} -1 value)
    set(ENV{${variable}} "${value}")
  endforeach()
endif()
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
if(DEFINED REJECT)
  string(REPLACE "|" ";" reject "${REJECT}")
  foreach(re IN LISTS reject)
    if("${out}${err}" MATCHES "${re}")
      message(FATAL_ERROR "output matches \"${re}\"")
    endif()
  endforeach()
endif()
if(DEFINED SAME_AS)
  string(REPLACE "|" ";" same_args "${SAME_AS}")
  execute_process(COMMAND ${emulator} ${PROGRAM} ${same_args} ${input}
                  OUTPUT_VARIABLE same_out ERROR_VARIABLE same_err RESULT_VARIABLE same_rc)
  if(NOT same_rc EQUAL rc)
    message(FATAL_ERROR "with ${SAME_AS}: exit status ${same_rc}, not ${rc}")
  endif()
  if(NOT same_out STREQUAL out OR NOT same_err STREQUAL err)
    message("${same_out}${same_err}")
    message(FATAL_ERROR "with ${SAME_AS}: the output differs")
  endif()
endif()
