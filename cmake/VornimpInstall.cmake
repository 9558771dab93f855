# Install rules and the CMake package of vornimp. After
#   cmake --install <build> --prefix <prefix>
# a module writer's project finds it with
#   find_package(vornimp REQUIRED)            # CMAKE_PREFIX_PATH=<prefix>
#   target_link_libraries(mymodule PRIVATE vornimp::abi)
# vornimp::abi carries the module interface header, vornimp::vornimp is the
# library itself (for tests that load it into a JVM); vornimp_JAR names the
# library's Java classes and vornimp_SAMPLES_DIR the sample module's sources.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORNIMP_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vornimp")
set(VORNIMP_INSTALL_JAR "${CMAKE_INSTALL_DATADIR}/java/vornimp.jar")
set(VORNIMP_INSTALL_SAMPLES "${CMAKE_INSTALL_DATADIR}/vornimp/samples")

set_target_properties(vornimp_abi PROPERTIES EXPORT_NAME abi)
install(TARGETS vornimp vornimp_abi EXPORT vornimpTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vornimp/module_abi.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornimp)
install(EXPORT vornimpTargets NAMESPACE vornimp:: FILE vornimpTargets.cmake
  DESTINATION ${VORNIMP_INSTALL_CMAKEDIR})
# The sample module, as a module writer's starting point (it builds on its own
# against this package).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/sqlite_module
  DESTINATION ${VORNIMP_INSTALL_SAMPLES}
  PATTERN tests EXCLUDE)

file(WRITE "${PROJECT_BINARY_DIR}/vornimpConfig.cmake.in" [=[
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/vornimpTargets.cmake")
set_and_check(vornimp_INCLUDE_DIR "@PACKAGE_CMAKE_INSTALL_INCLUDEDIR@")
set(vornimp_JAR "@PACKAGE_VORNIMP_INSTALL_JAR@")
if(NOT EXISTS "${vornimp_JAR}")
  unset(vornimp_JAR)
endif()
set(vornimp_SAMPLES_DIR "@PACKAGE_VORNIMP_INSTALL_SAMPLES@")
check_required_components(vornimp)
]=])
configure_package_config_file("${PROJECT_BINARY_DIR}/vornimpConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/vornimpConfig.cmake"
  INSTALL_DESTINATION ${VORNIMP_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR VORNIMP_INSTALL_JAR VORNIMP_INSTALL_SAMPLES)
# The version file also refuses a package of the other pointer width.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/vornimpConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/vornimpConfig.cmake" "${PROJECT_BINARY_DIR}/vornimpConfigVersion.cmake"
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
    add_test(NAME packaging.install_and_build_sample
      COMMAND ${CMAKE_COMMAND} ${_pass}
              -DBUILD_DIR=${PROJECT_BINARY_DIR}
              -DWORK_DIR=${PROJECT_BINARY_DIR}/tests/packaging
              -DCONSUMER_DIR=${PROJECT_SOURCE_DIR}/tests/packaging/consumer
              -P ${PROJECT_SOURCE_DIR}/tests/packaging/package_test.cmake)
    set_tests_properties(packaging.install_and_build_sample PROPERTIES LABELS packaging TIMEOUT 900)
  endif()
endfunction()
cmake_language(DEFER CALL _vornimp_install_late)
