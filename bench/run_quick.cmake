# Runs one benchmark in its quick form for ctest:
#   cmake -P run_quick.cmake -- COMMAND [ARG...]
# Fails when the command fails (a built object differs from the expected one,
# an answer is not handed back, a JNI warning, a crash), and when the report
# names a target without saying whether it was met: every report line that
# speaks of a target ends in "met", "MISSED" or "n/a". The figures of a quick
# run are no measurement, and a missed target fails nothing.
set(command "")
set(seen_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(seen_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(seen_separator TRUE)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "usage: cmake -P run_quick.cmake -- COMMAND [ARG...]")
endif()

execute_process(COMMAND ${command} OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the benchmark failed (status ${status})")
endif()

# Lines of a launch's own text ("  | ...") are passed on as they are, and the
# count of targets met is no target; the report is the rest.
string(REPLACE ";" "," output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(unmarked "")
set(targets 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^  \\||^targets:" OR NOT line MATCHES "target")
    continue()
  endif()
  math(EXPR targets "${targets} + 1")
  if(NOT line MATCHES "[ :](met|MISSED|n/a)[ ]*$")
    list(APPEND unmarked "${line}")
  endif()
endforeach()
if(unmarked)
  list(JOIN unmarked "\n  " text)
  message(FATAL_ERROR "targets reported without met or MISSED:\n  ${text}")
endif()
if(targets EQUAL 0)
  message(FATAL_ERROR "the report names no target")
endif()
