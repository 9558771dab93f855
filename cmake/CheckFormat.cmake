# Checks that every C and C++ source of the tree keeps the house style
# (.clang-format at the top). Run as
#   cmake -DSOURCE_DIR=<top> -DCLANG_FORMAT=<clang-format> -P CheckFormat.cmake
# Fails naming every file that clang-format would change; `tools/format`
# rewrites them. Another major version of clang-format formats some lines
# differently, so only the version the style was made with judges (exit 77:
# skipped).
set(kStyleVersion 14)

execute_process(COMMAND ${CLANG_FORMAT} --version OUTPUT_VARIABLE version_text)
if(NOT version_text MATCHES "version ${kStyleVersion}\\.")
  message("skipped: the style is checked with clang-format ${kStyleVersion}; found: ${version_text}")
  cmake_language(EXIT 77)
endif()

set(files "")
foreach(folder include src testing tests samples bench tools)
  file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.c)
  list(APPEND files ${found})
endforeach()
list(FILTER files EXCLUDE REGEX "/build/")

set(unformatted "")
foreach(file ${files})
  execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${file}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    list(APPEND unformatted ${shown})
  endif()
endforeach()
if(unformatted)
  list(JOIN unformatted "\n  " text)
  message(FATAL_ERROR "Not in the house style (run tools/format):\n  ${text}")
endif()
