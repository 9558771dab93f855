# The conversion tests once more on the JNI path (-Dvornimp.objectBuilder=jni),
# as jvm.jni.<class>; the plain runs take the builder's path. Together with
# vorn.test.builder.BuilderDifferentialTest they hold the two paths to the same
# objects.
set(_jni_path -Dvornimp.objectBuilder=jni)
file(GLOB_RECURSE _conversion_tests CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/src
  ${CMAKE_CURRENT_SOURCE_DIR}/src/vorn/test/map/*Test.java
  ${CMAKE_CURRENT_SOURCE_DIR}/src/vorn/test/stream/*Test.java
  ${CMAKE_CURRENT_SOURCE_DIR}/src/vorn/test/robust/*Test.java)
foreach(_t ${_conversion_tests})
  string(REGEX REPLACE "\\.java$" "" _c "${_t}")
  string(REPLACE "/" "." _c "${_c}")
  string(REGEX REPLACE ".*\\." "" _short "${_c}")
  if(NOT _c IN_LIST VORNIMP_JVM_DEDICATED_TESTS)
    vornimp_jvm_test(${_c} NAME jvm.jni.${_short} JVM_ARGS ${_jni_path})
  endif()
endforeach()
vornimp_jvm_test(vorn.test.map.ConversionOutOfMemoryTest NAME jvm.jni.ConversionOutOfMemoryTest
  JVM_ARGS -Xmx64m ${_jni_path})
vornimp_jvm_test(vorn.test.robust.OutOfMemoryTest NAME jvm.jni.OutOfMemoryTest
  JVM_ARGS -Xmx1g -XX:+UseSerialGC -Xint ${_jni_path})
vornimp_jvm_test(vorn.test.map.OlderJavaClassesTest NAME jvm.jni.OlderJavaClassesTest
  CLASSPATH ${_older_jar} ${VORNIMP_JAVA_JAR} ${VORNIMP_TESTKIT_JAR} ${VORNIMP_JVM_TESTS_JAR}
  JVM_ARGS ${_jni_path})
if(TARGET localrefprobe)
  vornimp_jvm_test(vorn.test.localrefs.LocalReferencesTest NAME jvm.jni.LocalReferencesTest
    CLASSPATH ${VORNIMP_JAVA_JAR} ${VORNIMP_TESTKIT_JAR} ${VORNIMP_LOCALREFS_JAR} ${VORNIMP_JVM_TESTS_JAR}
    JVM_ARGS -Dvornimp.localrefprobe=$<TARGET_FILE:localrefprobe> ${_jni_path})
endif()

# Which path the library takes (vorn.test.builder.BuilderPathTest; its plain run
# expects the builder): the switch either way, a server class whose constructor
# the builder cannot reach, and server classes whose equality cannot judge the
# self-check (which =java skips).
vornimp_add_jar(vornimp_unreachable_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/unreachable
  CLASSPATH ${VORNIMP_JAVA_JAR} DEPENDS vornimp_java)
get_target_property(_unreachable_jar vornimp_unreachable_fixture JAR_FILE)
vornimp_add_jar(vornimp_identity_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/identity)
get_target_property(_identity_jar vornimp_identity_fixture JAR_FILE)
set(_path_test vorn.test.builder.BuilderPathTest)
vornimp_jvm_test(${_path_test} NAME jvm.path.SwitchJni
  JVM_ARGS -Dvornimp.objectBuilder=jni -Dvornimp.test.expectedPath=jni)
vornimp_jvm_test(${_path_test} NAME jvm.path.SwitchJava
  JVM_ARGS -Dvornimp.objectBuilder=java -Dvornimp.test.expectedPath=java)
vornimp_jvm_test(${_path_test} NAME jvm.path.UnreachableConstructor
  CLASSPATH ${_unreachable_jar} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.test.expectedPath=jni)
vornimp_jvm_test(${_path_test} NAME jvm.path.UnreachableConstructorSwitchJava
  CLASSPATH ${_unreachable_jar} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.objectBuilder=java -Dvornimp.test.expectedPath=jni)
vornimp_jvm_test(${_path_test} NAME jvm.path.IdentityEquality
  CLASSPATH ${_identity_jar} ${VORNIMP_JVM_CLASSPATH})
vornimp_jvm_test(${_path_test} NAME jvm.path.IdentityEqualitySwitchJava
  CLASSPATH ${_identity_jar} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.objectBuilder=java -Dvornimp.test.expectedPath=java)
add_dependencies(vornimp_jvm_tests vornimp_unreachable_fixture vornimp_identity_fixture)

# A server constructor that throws (fixtures/throwing: ZentoAttrData refuses
# one name), on the builder's path and on the JNI path: the two must agree.
vornimp_add_jar(vornimp_throwing_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/throwing
  CLASSPATH ${VORNIMP_JAVA_JAR} DEPENDS vornimp_java)
get_target_property(_throwing_jar vornimp_throwing_fixture JAR_FILE)
set(_throwing_test vorn.test.builder.ThrowingConstructorTest)
vornimp_jvm_test(${_throwing_test}
  CLASSPATH ${_throwing_jar} ${VORNIMP_JVM_CLASSPATH})
vornimp_jvm_test(${_throwing_test} NAME jvm.jni.ThrowingConstructorTest
  CLASSPATH ${_throwing_jar} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS ${_jni_path} -Dvornimp.test.expectedPath=jni)
add_dependencies(vornimp_jvm_tests vornimp_throwing_fixture)

# The server's loader already holds a class of the builder's name: defining the
# builder fails, and the library builds through JNI.
vornimp_add_jar(vornimp_impostor_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/impostor)
get_target_property(_impostor_jar vornimp_impostor_fixture JAR_FILE)
vornimp_jvm_test(vorn.test.builder.DefineFailureTest NAME jvm.path.DefineFails
  CLASSPATH ${_impostor_jar} ${VORNIMP_JVM_CLASSPATH})
add_dependencies(vornimp_jvm_tests vornimp_impostor_fixture)
