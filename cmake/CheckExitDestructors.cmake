# Checks that the library registers nothing to run at exit but what the
# maintainer's page lists. Every call of __cxa_atexit, atexit or
# __cxa_thread_atexit in the library's code (a static object with a
# destructor, a function-local static with one, a thread_local with one, an
# atexit hook) is counted per function and held to the page's table of
# exit-time registrations, which gives each one's function (a regular
# expression over the demangled name of the function that registers, then, in
# brackets, the symbols its last instructions before the call name), how many
# calls it may make and why.
#
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<file> -DPAGE=<architecture.md> -P CheckExitDestructors.cmake
execute_process(COMMAND ${OBJDUMP} -d -C --no-show-raw-insn ${LIBRARY}
  OUTPUT_VARIABLE _code RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}: ${_err}")
endif()

# The page's rows, | `function` | calls | why |, between its two markers.
file(READ ${PAGE} _page)
string(REGEX MATCH "<!-- exit-registrations -->.*<!-- /exit-registrations -->" _table "${_page}")
if(NOT _table)
  message(FATAL_ERROR "${PAGE}: no table between <!-- exit-registrations --> and <!-- /exit-registrations -->")
endif()
string(REPLACE "\n" ";" _rows "${_table}")
set(_patterns "")
set(_limits "")
foreach(_row IN LISTS _rows)
  if(_row MATCHES "^\\| `([^`]+)` \\| ([0-9]+) \\|")
    list(APPEND _patterns "${CMAKE_MATCH_1}")
    list(APPEND _limits "${CMAKE_MATCH_2}")
  endif()
endforeach()

# Function headers ("<address> <name>:"), the symbols that instructions name
# ("# <address> <name>", where objdump can tell them: the object and the
# destructor being registered, on x86-64), and the registering calls (a tail
# call is a jump), in order. A registration is known by its function and the
# symbols named just before it.
string(REPLACE ";" "," _code "${_code}")
string(REGEX MATCHALL
  "\n[0-9a-f]+ <[^\n]*>:\n|# [0-9a-f]+ <[^\n]*>|(call|jmp)[^\n]*<(__cxa_atexit|atexit|__cxa_thread_atexit|__cxa_thread_atexit_impl)(@plt)?>"
  _hits "${_code}")
set(_function "")
set(_named "")
set(_callers "")
foreach(_hit IN LISTS _hits)
  if(_hit MATCHES "^\n[0-9a-f]+ <(.*)>:\n$")
    set(_function "${CMAKE_MATCH_1}")
    set(_named "")
  elseif(_hit MATCHES "^# [0-9a-f]+ <(.*)>$")
    list(APPEND _named "${CMAKE_MATCH_1}")
    list(LENGTH _named _n)
    if(_n GREATER 4)
      list(REMOVE_AT _named 0)
    endif()
  elseif(NOT _function MATCHES "^(atexit|__cxa_atexit|__cxa_thread_atexit)(@plt)?$")
    # (atexit itself, linked into the library, passes the hook on.)
    list(JOIN _named " " _around)
    list(APPEND _callers "${_function} [${_around}]")
    set(_named "")
  endif()
endforeach()

set(_errors "")
set(_summary "")
set(_distinct ${_callers})
list(REMOVE_DUPLICATES _distinct)
foreach(_caller IN LISTS _distinct)
  set(_calls 0)
  foreach(_c IN LISTS _callers)
    if(_c STREQUAL _caller)
      math(EXPR _calls "${_calls} + 1")
    endif()
  endforeach()
  set(_limit -1)
  list(LENGTH _patterns _n)
  if(_n GREATER 0)
    math(EXPR _last "${_n} - 1")
    foreach(_i RANGE ${_last})
      list(GET _patterns ${_i} _pattern)
      if(_caller MATCHES "^(${_pattern})$")
        list(GET _limits ${_i} _limit)
        break()
      endif()
    endforeach()
  endif()
  if(_limit EQUAL -1)
    list(APPEND _errors "  ${_caller}: ${_calls} registration(s), not in the page's table")
  elseif(_calls GREATER _limit)
    list(APPEND _errors "  ${_caller}: ${_calls} registration(s), the page allows ${_limit}")
  else()
    list(APPEND _summary "${_caller} (${_calls})")
  endif()
endforeach()
if(_errors)
  list(JOIN _errors "\n" _e)
  message(FATAL_ERROR "${LIBRARY} registers what runs at exit (a static or thread_local with a destructor, "
    "or an atexit hook) where the page does not list it:\n${_e}\n"
    "Put such state in platform::NeverDestroyed, or list it with its reason in ${PAGE}.")
endif()
list(JOIN _summary ", " _s)
message(STATUS "${LIBRARY}: exit-time registrations only as listed: ${_s}")
