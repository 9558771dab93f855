# Install rules and the CMake package of vornimp. After
#   cmake --install <build> --prefix <prefix>
# a module writer's project finds it with
#   find_package(vornimp REQUIRED COMPONENTS abi)   # CMAKE_PREFIX_PATH=<prefix>
#   target_link_libraries(mymodule PRIVATE vornimp::abi)
# vornimp::abi carries the module interface header, vornimp::vornimp is the
# library itself (for tests that load it into a JVM); vornimp_JAR names the
# library's Java classes and vornimp_SAMPLES_DIR the sample module's sources.
# The package is of one pointer width, the library's, and refuses a project
# of the other; asked for the header alone (COMPONENTS abi), which fits both
# widths, it takes either and defines vornimp::abi only where the width
# differs. The module writer's and the server developer's pages go to the
# documentation directory.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORNIMP_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vornimp")
set(VORNIMP_INSTALL_JAR "${CMAKE_INSTALL_DATADIR}/java/vornimp.jar")
set(VORNIMP_INSTALL_SAMPLES "${CMAKE_INSTALL_DATADIR}/vornimp/samples")

set_target_properties(vornimp_abi PROPERTIES EXPORT_NAME abi)
# The header and the library apart: the header serves a project of either width.
install(TARGETS vornimp_abi EXPORT vornimpAbiTargets)
install(TARGETS vornimp EXPORT vornimpTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vornimp/module_abi.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornimp)
install(EXPORT vornimpAbiTargets NAMESPACE vornimp:: FILE vornimpAbiTargets.cmake
  DESTINATION ${VORNIMP_INSTALL_CMAKEDIR})
install(EXPORT vornimpTargets NAMESPACE vornimp:: FILE vornimpTargets.cmake
  DESTINATION ${VORNIMP_INSTALL_CMAKEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/module-protocol.md ${PROJECT_SOURCE_DIR}/docs/server.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The sample module, as a module writer's starting point (it builds on its own
# against this package).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/sqlite_module
  DESTINATION ${VORNIMP_INSTALL_SAMPLES}
  PATTERN tests EXCLUDE)

file(WRITE "${PROJECT_BINARY_DIR}/vornimpConfig.cmake.in" [=[
@PACKAGE_INIT@
# Components: abi (the module interface header, vornimp::abi), fit for a
# project of either pointer width; library (vornimp::vornimp), of this
# package's width only. Without components: both.
include("${CMAKE_CURRENT_LIST_DIR}/vornimpAbiTargets.cmake")
set(vornimp_abi_FOUND TRUE)
if("${CMAKE_SIZEOF_VOID_P}" STREQUAL "" OR "${CMAKE_SIZEOF_VOID_P}" STREQUAL "@CMAKE_SIZEOF_VOID_P@")
  include("${CMAKE_CURRENT_LIST_DIR}/vornimpTargets.cmake")
  set(vornimp_library_FOUND TRUE)
endif()
set_and_check(vornimp_INCLUDE_DIR "@PACKAGE_CMAKE_INSTALL_INCLUDEDIR@")
set(vornimp_JAR "@PACKAGE_VORNIMP_INSTALL_JAR@")
if(NOT EXISTS "${vornimp_JAR}")
  unset(vornimp_JAR)
endif()
set(vornimp_SAMPLES_DIR "@PACKAGE_VORNIMP_INSTALL_SAMPLES@")
set(vornimp_DOC_DIR "@PACKAGE_CMAKE_INSTALL_DOCDIR@")
check_required_components(vornimp)
]=])
configure_package_config_file("${PROJECT_BINARY_DIR}/vornimpConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/vornimpConfig.cmake"
  INSTALL_DESTINATION ${VORNIMP_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_DOCDIR VORNIMP_INSTALL_JAR VORNIMP_INSTALL_SAMPLES)
# The version number's check, then the width's: a project of the other
# pointer width finds the package only when it asks for the header alone.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/vornimpConfigVersionNumber.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
file(WRITE "${PROJECT_BINARY_DIR}/vornimpConfigVersion.cmake.in" [=[
include("${CMAKE_CURRENT_LIST_DIR}/vornimpConfigVersionNumber.cmake")
if("${CMAKE_SIZEOF_VOID_P}" STREQUAL "" OR "${CMAKE_SIZEOF_VOID_P}" STREQUAL "@CMAKE_SIZEOF_VOID_P@")
  return()
endif()
set(_vornimp_header_alone FALSE)
if(vornimp_FIND_COMPONENTS)
  set(_vornimp_header_alone TRUE)
  foreach(_vornimp_component IN LISTS vornimp_FIND_COMPONENTS)
    if(NOT _vornimp_component STREQUAL "abi")
      set(_vornimp_header_alone FALSE)
    endif()
  endforeach()
endif()
if(NOT _vornimp_header_alone)
  math(EXPR _vornimp_bits "@CMAKE_SIZEOF_VOID_P@ * 8")
  set(PACKAGE_VERSION "${PACKAGE_VERSION} (${_vornimp_bits}-bit; for the header alone, of either width: COMPONENTS abi)")
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
]=])
configure_file("${PROJECT_BINARY_DIR}/vornimpConfigVersion.cmake.in" "${PROJECT_BINARY_DIR}/vornimpConfigVersion.cmake"
  @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/vornimpConfig.cmake" "${PROJECT_BINARY_DIR}/vornimpConfigVersion.cmake"
  "${PROJECT_BINARY_DIR}/vornimpConfigVersionNumber.cmake"
  DESTINATION ${VORNIMP_INSTALL_CMAKEDIR})

# What exists only once the whole tree is read: the Java classes, and the
# test that installs into a temporary prefix and builds the installed sample
# module from the installed package, as a project outside this tree, then
# runs the installed probe against it.
function(_vornimp_install_late)
  if(TARGET vornimp_java)
    get_target_property(_jar vornimp_java JAR_FILE)
    install(FILES "${_jar}" DESTINATION ${CMAKE_INSTALL_DATADIR}/java RENAME vornimp.jar)
  endif()
  if(VORNIMP_TESTS AND TARGET samplemodule AND NOT CMAKE_CROSSCOMPILING)
    set(_pass "")
    foreach(_v CMAKE_GENERATOR CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_C_FLAGS CMAKE_CXX_FLAGS
               CMAKE_EXE_LINKER_FLAGS CMAKE_SHARED_LINKER_FLAGS CMAKE_MODULE_LINKER_FLAGS
               CMAKE_LIBRARY_ARCHITECTURE)
      list(APPEND _pass "-D${_v}=${${_v}}")
    endforeach()
    # The installed probe checks the sample module built from the package;
    # not in a sanitizer build (its JVM would need the sanitizer runtime).
    if(TARGET vornimp_probe AND NOT VORNIMP_SANITIZE)
      list(APPEND _pass "-DPROBE_JAVA=${VORNIMP_JAVA_RUNTIME}")
    endif()
    # A module of the other pointer width against the header alone, where the compiler builds one.
    if(VORNIMP_CAN_BUILD_OTHER_WIDTH)
      if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        list(APPEND _pass -DOTHER_WIDTH_FLAG=-m32)
      else()
        list(APPEND _pass -DOTHER_WIDTH_FLAG=-m64)
      endif()
    endif()
    if(CMAKE_NM)
      list(APPEND _pass "-DNM=${CMAKE_NM}")
    endif()
    math(EXPR _bits "${CMAKE_SIZEOF_VOID_P} * 8")
    list(APPEND _pass -DBITS=${_bits})
    add_test(NAME packaging.install_and_build_sample
      COMMAND ${CMAKE_COMMAND} ${_pass}
              -DBUILD_DIR=${PROJECT_BINARY_DIR}
              -DWORK_DIR=${PROJECT_BINARY_DIR}/tests/packaging
              -DCONSUMER_DIR=${PROJECT_SOURCE_DIR}/tests/packaging/consumer
              -DREADME=${PROJECT_SOURCE_DIR}/README.md
              -DEXAMPLE_MODULE=${PROJECT_SOURCE_DIR}/tests/packaging/example/module.c
              -P ${PROJECT_SOURCE_DIR}/tests/packaging/package_test.cmake)
    set_tests_properties(packaging.install_and_build_sample PROPERTIES LABELS packaging TIMEOUT 900)
  endif()
endfunction()
cmake_language(DEFER CALL _vornimp_install_late)
