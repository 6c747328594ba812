# Runs a program and checks both its exit status (0) and its output, which
# must match every regular expression given.
# Usage: cmake -DPROGRAM=exe "-DARGS=a|b|c" "-DEXPECT=re1|re2" -P this
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" expect "${EXPECT}")
execute_process(COMMAND ${PROGRAM} ${args} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}")
endif()
foreach(re IN LISTS expect)
  if(NOT out MATCHES "${re}")
    message(FATAL_ERROR "output does not match \"${re}\"")
  endif()
endforeach()
