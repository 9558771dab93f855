# Installs the build BUILD_DIR into a fresh prefix below WORK_DIR, then builds,
# each as a project of its own against the installed package only:
#  - the sample module as installed (its sources and its sample database);
#  - CONSUMER_DIR, which checks the package's targets and variables;
#  - the README's example of a module's project, as written, with
#    EXAMPLE_MODULE as its source: in C and in C++, and with OTHER_WIDTH_FLAG
#    (-m32 or -m64, when the compiler can) for the other pointer width, for
#    which the package gives the header alone and refuses CONSUMER_DIR
#    (BITS: the build's pointer width).
# With PROBE_JAVA, the installed probe then checks that sample module.
# The C and C++ settings of the build (compilers, flags, library architecture)
# are passed on, so that a 32-bit build is checked with a 32-bit consumer.
foreach(_v BUILD_DIR WORK_DIR CONSUMER_DIR README EXAMPLE_MODULE BITS)
  if(NOT ${_v})
    message(FATAL_ERROR "${_v} not given")
  endif()
endforeach()

set(_prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${_rc}):\n${_out}")
  endif()
  message(STATUS "${what}: done")
endfunction()

set(_settings -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=${_prefix}")
foreach(_v CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS
           CMAKE_SHARED_LINKER_FLAGS CMAKE_MODULE_LINKER_FLAGS CMAKE_LIBRARY_ARCHITECTURE)
  if(DEFINED ${_v} AND NOT "${${_v}}" STREQUAL "")
    list(APPEND _settings "-D${_v}=${${_v}}")
  endif()
endforeach()
if(CMAKE_GENERATOR)
  list(APPEND _settings -G "${CMAKE_GENERATOR}")
endif()

run("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${_prefix}")
foreach(_f include/vornimp/module_abi.h share/vornimp/samples/sqlite_module/CMakeLists.txt
           share/doc/vornimp/module-protocol.md share/doc/vornimp/server.md)
  if(NOT EXISTS "${_prefix}/${_f}")
    message(FATAL_ERROR "the install lacks ${_f}")
  endif()
endforeach()

set(_sample "${_prefix}/share/vornimp/samples/sqlite_module")
run("configure the installed sample module" ${CMAKE_COMMAND} -S "${_sample}" -B "${WORK_DIR}/sample" ${_settings})
run("build the installed sample module" ${CMAKE_COMMAND} --build "${WORK_DIR}/sample" --parallel 4)
file(GLOB _module "${WORK_DIR}/sample/samplemodule.*")
if(NOT _module OR NOT EXISTS "${WORK_DIR}/sample/sample.db")
  message(FATAL_ERROR "the sample build made no module or no database")
endif()

run("configure the consumer" ${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${WORK_DIR}/consumer" ${_settings})
run("build the consumer" ${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")

# The README's example, as written (the one cmake block that is a whole project).
file(READ "${README}" _readme)
if(NOT _readme MATCHES "```cmake\n(cmake_minimum_required[^`]*)```")
  message(FATAL_ERROR "the README has no example of a module's project")
endif()
set(_example "${CMAKE_MATCH_1}")
# The bits of an ELF file's class (its fifth byte), and how many entry points it exports.
function(check_module what file bits)
  file(READ "${file}" _class OFFSET 4 LIMIT 1 HEX)
  if(NOT (_class STREQUAL "01" AND bits EQUAL 32) AND NOT (_class STREQUAL "02" AND bits EQUAL 64))
    message(FATAL_ERROR "${what}: not a ${bits}-bit module (ELF class ${_class})")
  endif()
  if(NM)
    execute_process(COMMAND ${NM} -D --defined-only "${file}" OUTPUT_VARIABLE _symbols)
    string(REGEX MATCHALL " T EDI[A-Za-z]+" _exported "${_symbols}")
    list(LENGTH _exported _n)
    if(NOT _n EQUAL 9 OR _symbols MATCHES "example_record_size")
      message(FATAL_ERROR "${what} exports ${_n} entry points, not nine alone:\n${_symbols}")
    endif()
  endif()
endfunction()
function(build_example what language settings)
  string(MAKE_C_IDENTIFIER "${what}" _name)
  set(_dir "${WORK_DIR}/${_name}")
  string(REPLACE "module.c)" "module.${language})" _project "${_example}")
  file(WRITE "${_dir}/source/CMakeLists.txt" "${_project}")
  configure_file("${EXAMPLE_MODULE}" "${_dir}/source/module.${language}" COPYONLY)
  run("configure ${what}" ${CMAKE_COMMAND} -S "${_dir}/source" -B "${_dir}/build" ${settings})
  run("build ${what}" ${CMAKE_COMMAND} --build "${_dir}/build")
  file(GLOB _built "${_dir}/build/sitemodule.*")
  if(NOT _built)
    message(FATAL_ERROR "${what} made no module")
  endif()
  set(_built "${_built}" PARENT_SCOPE)
endfunction()
set(_bits ${BITS})
foreach(_language c cpp)
  build_example("the README's module example in ${_language}" ${_language} "${_settings}")
  check_module("the README's module example in ${_language}" "${_built}" ${_bits})
endforeach()
if(OTHER_WIDTH_FLAG)
  # The same flags for the other width: the build's width flag replaced, no library architecture.
  set(_other -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=${_prefix}")
  foreach(_v CMAKE_C_COMPILER CMAKE_CXX_COMPILER)
    if(${_v})
      list(APPEND _other "-D${_v}=${${_v}}")
    endif()
  endforeach()
  foreach(_v CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_SHARED_LINKER_FLAGS CMAKE_MODULE_LINKER_FLAGS)
    string(REGEX REPLACE "-m(32|64)" "" _flags "${${_v}}")
    list(APPEND _other "-D${_v}=${_flags} ${OTHER_WIDTH_FLAG}")
  endforeach()
  if(CMAKE_GENERATOR)
    list(APPEND _other -G "${CMAKE_GENERATOR}")
  endif()
  math(EXPR _other_bits "96 - ${_bits}")
  build_example("the README's module example for the other width" c "${_other}")
  check_module("the README's module example for the other width" "${_built}" ${_other_bits})
  # A project of the other width that asks for the library is refused, and told how to ask for the header.
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${WORK_DIR}/consumer_other_width" ${_other}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(_rc EQUAL 0 OR NOT _out MATCHES "COMPONENTS abi")
    message(FATAL_ERROR "a consumer of the other width that asks for the library (${_rc}):\n${_out}")
  endif()
  message(STATUS "a consumer of the other width that asks for the library is refused: done")
else()
  message(STATUS "the other width: not checked (the compiler builds no module of the other width)")
endif()

if(PROBE_JAVA)
  run("the installed probe on the sample module built from the package"
      ${CMAKE_COMMAND} -E env "JAVA=${PROBE_JAVA}" --unset=VORNIMP_LOGIN
      "${_prefix}/bin/vornimp-probe" --dir "${WORK_DIR}/sample" --module samplemodule.so
      --code BUDYNEK --territory CENTRUM --boundary 5000,3000,5600,3600 --json)
  # Its help is the installed command's: its own name, no sample module of a build.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "JAVA=${PROBE_JAVA}" "${_prefix}/bin/vornimp-probe" --help
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _help ERROR_VARIABLE _help)
  if(NOT _rc EQUAL 0 OR NOT _help MATCHES "^Usage: vornimp-probe " OR _help MATCHES "this build|sample module")
    message(FATAL_ERROR "the installed probe's help (${_rc}):\n${_help}")
  endif()
  message(STATUS "the installed probe's help: done")
endif()
