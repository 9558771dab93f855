# Checks that what a page names in backticks still exists, so that a renamed
# file, symbol or constant fails a test instead of leaving the page wrong:
# - a path (with a '/' or a file extension): the file or folder in the tree
#   (from the root, from src/, or found by its name anywhere when it is a bare
#   file name);
# - a C++ or Java name (an identifier, maybe qualified with :: or ., maybe
#   with "()"): each of its parts in the tree's sources;
# - a ctest name (jvm.*, unit.*, exports.*): its last part in the tests.
# Code snippets (with spaces, operators or arguments), options, elisions
# ("...") and the recipes' placeholders (Foo, foo) are not names and are
# passed over.
#
#   cmake -DROOT=<source tree> -DPAGE=<page.md> -P CheckPageNames.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${PAGE} _page)
string(REGEX MATCHALL "`[^`\n]+`" _spans "${_page}")

# Every source of the tree, in one text. (The top's own files are named, not
# globbed: a recursive glob for CMakeLists.txt would walk the build trees too,
# whose files other tests write and remove meanwhile.)
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE ${ROOT}
  ${ROOT}/src/* ${ROOT}/include/* ${ROOT}/tests/* ${ROOT}/testing/* ${ROOT}/java/* ${ROOT}/tools/*
  ${ROOT}/bench/* ${ROOT}/cmake/* ${ROOT}/samples/*)
list(APPEND _files CMakeLists.txt CMakePresets.json)
set(_sources "")
set(_names "")
foreach(_file IN LISTS _files)
  get_filename_component(_name "${_file}" NAME)
  list(APPEND _names "${_name}")
  if(_file MATCHES "\\.(h|hpp|c|cpp|java|cmake|txt|json|sh|in|cmd)$" OR _file MATCHES "(^|/)[a-z-]+$")
    file(READ ${ROOT}/${_file} _text)
    string(APPEND _sources "${_text}\n")
  endif()
endforeach()

set(problems "")
set(_checked 0)
foreach(_span IN LISTS _spans)
  string(REGEX REPLACE "^`(.*)`$" "\\1" _token "${_span}")
  if(_token MATCHES "\\.\\.\\.|Foo|foo")
    continue()
  endif()
  # A path.
  if(_token MATCHES "^<?[A-Za-z0-9_.-]+(/[A-Za-z0-9_.*-]*)+>?$" OR _token MATCHES "^[A-Za-z0-9_-]+\\.(h|cpp|c|java|cmake|md|txt|sh)$")
    string(REGEX REPLACE "^<(.*)>$" "\\1" _path "${_token}")
    if(_path MATCHES "[*]" OR _path MATCHES "^\\.\\./")
      continue()
    endif()
    math(EXPR _checked "${_checked} + 1")
    if(EXISTS ${ROOT}/${_path} OR EXISTS ${ROOT}/src/${_path} OR EXISTS ${ROOT}/include/${_path})
      continue()
    endif()
    # A source named without its ending (`module/interface_state`).
    if(EXISTS ${ROOT}/src/${_path}.h OR EXISTS ${ROOT}/src/${_path}.cpp)
      continue()
    endif()
    if(NOT _path MATCHES "/")
      list(FIND _names "${_path}" _found)
      if(_found GREATER -1)
        continue()
      endif()
    endif()
    # A path whose last part is a name inside a file (`store/stream.h` is a file; `java/` a folder).
    list(APPEND problems "the file ${_path}")
    continue()
  endif()
  # A ctest name.
  if(_token MATCHES "^(jvm|unit|exports|bench|probe|testmodule)\\.([A-Za-z0-9_.]+)$")
    string(REGEX REPLACE "^.*\\." "" _last "${_token}")
    math(EXPR _checked "${_checked} + 1")
    string(FIND "${_sources}" "${_last}" _at)
    if(_at EQUAL -1)
      list(APPEND problems "the test ${_token}")
    endif()
    continue()
  endif()
  # A name: identifiers joined by :: or ., maybe with ().
  if(_token MATCHES "^~?[A-Za-z_][A-Za-z0-9_$]*((::|\\.)~?[A-Za-z_][A-Za-z0-9_$<>]*)*(\\(\\))?$")
    string(REGEX REPLACE "\\(\\)$" "" _name "${_token}")
    string(REGEX REPLACE "<[^>]*>" "" _name "${_name}")
    string(REPLACE "::" ";" _parts "${_name}")
    math(EXPR _checked "${_checked} + 1")
    # A dotted name is a Java name or a property: looked for whole.
    foreach(_part IN LISTS _parts)
      string(REGEX REPLACE "^~" "" _part "${_part}")
      string(FIND "${_sources}" "${_part}" _at)
      if(_at EQUAL -1)
        list(APPEND problems "the name ${_token} (${_part})")
        break()
      endif()
    endforeach()
  endif()
endforeach()

if(problems)
  list(REMOVE_DUPLICATES problems)
  list(JOIN problems "\n  " _text)
  message(FATAL_ERROR "${PAGE} names what the tree does not have:\n  ${_text}")
endif()
message(STATUS "${PAGE}: ${_checked} names in backticks, each in the tree")
