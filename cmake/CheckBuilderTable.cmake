# Checks the compiled Java builder against the descriptor table: the
# constructors it calls of the server's classes (every `invokespecial` of an
# `<init>` outside java/ and vornimp/internal/, with its descriptor) must be
# exactly the table's BUILDER rows (class and signature), and every argument of
# a BUILDER row must be of a type the buffer encodes (builder/buffer_sink.h).
# The table is expanded with the C++ compiler's preprocessor, the class read
# with javap. Fails the build on any difference, naming it. CLASS_LIST, when
# given, receives the BUILDER rows' classes, one internal name a line, in row
# order (the JVM tests hold their scripted answers to it).
#
# cmake -DCXX=<compiler> -DSOURCE_DIR=<src> -DJAVAP=<javap> -DCLASS=<ObjectBuilder.class>
#       -DWORK_DIR=<dir> [-DSTAMP=<file>] [-DCLASS_LIST=<file>] -P CheckBuilderTable.cmake
cmake_minimum_required(VERSION 3.25)

foreach(_var CXX SOURCE_DIR JAVAP CLASS WORK_DIR)
  if(NOT ${_var})
    message(FATAL_ERROR "CheckBuilderTable.cmake: -D${_var}=... is missing")
  endif()
endforeach()

# CMake lists split at ';', which every class descriptor holds, except within
# '[' and ']': within this script a ';' of a signature is written ',' and a
# '[' is written '{'.
function(listable out text)
  string(REPLACE ";" "|" text "${text}")
  string(REPLACE "[" "{" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(shown out text)
  string(REPLACE "|" ";" text "${text}")
  string(REPLACE "{" "[" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The output of a command, listable; stops the build, saying `what` failed,
# when the command fails.
function(output_of out what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE _output ERROR_VARIABLE _error RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "CheckBuilderTable.cmake: ${what}:\n${_error}")
  endif()
  listable(_output "${_output}")
  set(${out} "${_output}" PARENT_SCOPE)
endfunction()

# ---- The table's rows: "path class signature" ---------------------------------
file(MAKE_DIRECTORY ${WORK_DIR})
set(_rows_source ${WORK_DIR}/descriptor_rows.cpp)
file(WRITE ${_rows_source} [=[
#include "descriptors/descriptor_table.h"
#define ROW(Type, instance, Record, className, signature, path) @row path className signature @end
#define VARIANT_ROW(index, curved, referenced, padded, className, signature, path) @row path className signature @end @variant index className @endvariant
VORNIMP_DESCRIPTOR_TABLE(ROW, VARIANT_ROW, ROW)
]=])
output_of(_expanded "the preprocessor could not expand the table" ${CXX} -E -P -x c++ -I${SOURCE_DIR} ${_rows_source})
string(REGEX MATCHALL "@row [A-Za-z_]+ \"[^\"]*\"( *\"[^\"]*\")+ *@end" _rows "${_expanded}")
if(NOT _rows)
  message(FATAL_ERROR "CheckBuilderTable.cmake: no row found in the expanded table")
endif()

set(problems "")
set(built "")
set(built_classes "")
foreach(_row ${_rows})
  string(REGEX REPLACE "^@row ([A-Za-z_]+) \"([^\"]*)\" *(.*) *@end$" "\\1" _path "${_row}")
  string(REGEX REPLACE "^@row ([A-Za-z_]+) \"([^\"]*)\" *(.*) *@end$" "\\2" _class "${_row}")
  string(REGEX REPLACE "^@row ([A-Za-z_]+) \"([^\"]*)\" *(.*) *@end$" "\\3" _signature "${_row}")
  # Adjacent literals, as the compiler joins them.
  string(REGEX REPLACE "\" *\"" "" _signature "${_signature}")
  string(REGEX REPLACE "^\"(.*)\" *$" "\\1" _signature "${_signature}")
  if(_path STREQUAL "JNI")
    continue()
  elseif(NOT _path STREQUAL "BUILDER")
    list(APPEND problems "the row of ${_class} names the path ${_path}: it is BUILDER or JNI")
    continue()
  endif()
  list(APPEND built "${_class} ${_signature}")
  list(APPEND built_classes "${_class}")

  # Every argument of a built class has an encoding in the buffer.
  string(REGEX REPLACE "^\\((.*)\\)V$" "\\1" _arguments "${_signature}")
  if(_arguments STREQUAL _signature)
    list(APPEND problems "${_class}: the signature ${_signature} is not that of a constructor")
    continue()
  endif()
  while(NOT _arguments STREQUAL "")
    string(REGEX MATCH "^([ZBIJD]|Ljava/lang/String[|]|{L[^|{]+[|])" _argument "${_arguments}")
    if(_argument STREQUAL "")
      string(REGEX MATCH "^({*L[^|]*[|]|{*.)" _argument "${_arguments}")
      list(APPEND problems "${_class}: the buffer has no encoding for an argument of type ${_argument}")
      break()
    endif()
    string(LENGTH "${_argument}" _length)
    string(SUBSTRING "${_arguments}" ${_length} -1 _arguments)
  endwhile()
endforeach()

# ---- What the compiled builder constructs -------------------------------------
output_of(_code "javap could not read ${CLASS}" ${JAVAP} -c -p ${CLASS})
string(REGEX MATCHALL "invokespecial[^\n]*// Method [^ \n]+\\.\"<init>\":\\([^)\n]*\\)V" _calls "${_code}")
set(called "")
foreach(_call ${_calls})
  string(REGEX REPLACE ".*// Method ([^ ]+)\\.\"<init>\":(.*)$" "\\1 \\2" _constructor "${_call}")
  if(_constructor MATCHES "^(java|javax|vornimp/internal)/")
    continue()
  endif()
  list(APPEND called "${_constructor}")
endforeach()
list(REMOVE_DUPLICATES called)

foreach(_constructor ${built})
  if(NOT _constructor IN_LIST called)
    list(APPEND problems "the BUILDER row ${_constructor}: the builder never calls this constructor")
  endif()
endforeach()
foreach(_constructor ${called})
  if(NOT _constructor IN_LIST built)
    list(APPEND problems "the builder calls the constructor ${_constructor}, which no BUILDER row names")
  endif()
endforeach()

# ---- The text variants: case i of the reader's switch builds VARIANT row i ----
# (the reader reads a text's variant index, then switches on it to the
# constructor of that row's class).
string(REGEX MATCHALL "@variant [0-9]+ \"[^\"]*\" *@endvariant" _variants "${_expanded}")
string(REGEX MATCH "Text textObject\\(\\)[^\n]*\n(.*)" _reader "${_code}")
string(REGEX MATCH "tableswitch *{[^}]*}" _switch "${_reader}")
if(NOT _switch)
  list(APPEND problems "the builder's textObject() has no switch on the text variant")
endif()
foreach(_variant ${_variants})
  string(REGEX REPLACE "^@variant ([0-9]+) \"([^\"]*)\".*$" "\\1" _index "${_variant}")
  string(REGEX REPLACE "^@variant ([0-9]+) \"([^\"]*)\".*$" "\\2" _class "${_variant}")
  string(REGEX MATCH "[\n ]${_index}: ([0-9]+)" _case "${_switch}")
  if(NOT _case)
    list(APPEND problems "the builder's switch on the text variant has no case ${_index} (${_class})")
    continue()
  endif()
  set(_offset "${CMAKE_MATCH_1}")
  string(REGEX MATCH "\n *${_offset}: new +#[0-9]+ +// class ([^\n]+)" _new "${_reader}")
  if(NOT _new)
    list(APPEND problems "case ${_index} of the builder's switch on the text variant constructs nothing at once")
  elseif(NOT CMAKE_MATCH_1 STREQUAL _class)
    list(APPEND problems "case ${_index} of the builder's switch on the text variant constructs ${CMAKE_MATCH_1}, where the VARIANT row ${_index} is ${_class}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " _text)
  shown(_text "${_text}")
  message(FATAL_ERROR
    "The Java builder (${CLASS}) and the descriptor table "
    "(${SOURCE_DIR}/descriptors/descriptor_table.h) disagree:\n  ${_text}\n"
    "A class the builder constructs has a BUILDER row with its constructor's signature, and the "
    "builder reads it in that signature's order (see builder/buffer_sink.h).")
endif()
if(CLASS_LIST)
  list(JOIN built_classes "\n" _text)
  file(WRITE "${CLASS_LIST}" "${_text}\n")
endif()
if(STAMP)
  list(LENGTH built _count)
  list(LENGTH _variants _variantCount)
  file(WRITE ${STAMP} "${_count} BUILDER rows match the builder's constructor calls, ${_variantCount} text variants its switch\n")
endif()
