# JVM tests: JUnit 5 through its console launcher, one JVM per test class,
# every JVM under -Xcheck:jni; a JNI warning or a crash fails the test.
#
# vornimp_jvm_test(<class> [NAME <test name>] [CLASSPATH <entries>] [JVM_ARGS <args>] [LABELS <labels>])
# Runs one JUnit class in a JVM of its own, as ctest test jvm.<simple class name>
# (or NAME).
# CLASSPATH (besides JUnit) defaults to VORNIMP_JVM_CLASSPATH of the calling
# directory. Every JVM gets the system properties that the test kit reads.
include(VornimpJava)
find_file(VORNIMP_JUNIT_JAR junit-platform-console-standalone.jar
  PATHS /usr/share/java REQUIRED NO_DEFAULT_PATH)

# The JVM itself is not instrumented: under AddressSanitizer its runtime is
# preloaded.
set(VORNIMP_JVM_ENV "")
if(VORNIMP_SANITIZE STREQUAL "address")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE _asan OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
    OUTPUT_VARIABLE _stdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${_asan}" _asan)
  file(REAL_PATH "${_stdcxx}" _stdcxx)
  set(VORNIMP_JVM_ENV
    "LD_PRELOAD=${_asan}:${_stdcxx}"
    "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:abort_on_error=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()

# Properties every test JVM gets; the test kit reads them. (The jar of the
# library's classes by its target, which may be defined after the caller.)
set(VORNIMP_JVM_PROPERTIES
  -Dvornimp.library=$<TARGET_FILE:vornimp>
  -Dvornimp.testmodule=$<TARGET_FILE:testmodule>
  -Dvornimp.testmodule.dir=$<TARGET_FILE_DIR:testmodule>
  -Dvornimp.testmodule.nooptional=$<TARGET_FILE_NAME:testmodule_nooptional>
  -Dvornimp.testmodule.nofree=$<TARGET_FILE_NAME:testmodule_nofree>
  -Dvornimp.testmodule.nomapfree=$<TARGET_FILE_NAME:testmodule_nomapfree>
  -Dvornimp.testmodule.relay=$<TARGET_FILE_NAME:testmodule_relay>
  -Dvornimp.java.jar=$<TARGET_PROPERTY:vornimp_java,JAR_FILE>
  -Dvornimp.java.runtime=${VORNIMP_JAVA_RUNTIME})

function(vornimp_jvm_test class)
  cmake_parse_arguments(T "" "NAME" "CLASSPATH;JVM_ARGS;LABELS" ${ARGN})
  if(NOT T_CLASSPATH)
    set(T_CLASSPATH ${VORNIMP_JVM_CLASSPATH})
  endif()
  string(REPLACE ";" ":" _cp "${VORNIMP_JUNIT_JAR};${T_CLASSPATH}")
  string(REGEX REPLACE ".*\\." "" _short "${class}")
  set(_name jvm.${_short})
  if(T_NAME)
    set(_name ${T_NAME})
  endif()
  add_test(NAME ${_name}
    COMMAND ${VORNIMP_JAVA_RUNTIME} -Xcheck:jni -Xss2m ${T_JVM_ARGS} ${VORNIMP_JVM_PROPERTIES}
            -cp "${_cp}" org.junit.platform.console.ConsoleLauncher
            --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests
            --select-class=${class})
  set_tests_properties(${_name} PROPERTIES
    FAIL_REGULAR_EXPRESSION "WARNING in native method|WARNING: JNI local refs|FATAL ERROR in native method|ERROR: AddressSanitizer|runtime error:|A fatal error has been detected"
    ENVIRONMENT "${VORNIMP_JVM_ENV}"
    LABELS "jvm;${T_LABELS}"
    TIMEOUT 600)
endfunction()
