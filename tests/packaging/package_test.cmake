# Installs the build BUILD_DIR into a fresh prefix below WORK_DIR, then builds,
# each as a project of its own against the installed package only:
#  - the sample module as installed (its sources and its sample database);
#  - CONSUMER_DIR, which checks the package's targets and variables.
# With PROBE_JAVA, the installed probe then checks that sample module.
# The C and C++ settings of the build (compilers, flags, library architecture)
# are passed on, so that a 32-bit build is checked with a 32-bit consumer.
foreach(_v BUILD_DIR WORK_DIR CONSUMER_DIR)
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
foreach(_f include/vornimp/module_abi.h share/vornimp/samples/sqlite_module/CMakeLists.txt)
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
