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

# Which path the library takes and why (vorn.test.builder.BuilderPathTest; its
# plain run expects the builder, chosen by the check): the switch either way, a
# server class whose constructor the builder cannot reach, and server classes
# as a server has them (fixtures/*: identity equality, for one class or for
# all (identityall: the value classes' base with identity), private final fields
# without accessors, fewer fields than arguments, derived fields, a subclass
# adding fields, fields that differ on every construction), each taking the
# builder unless the builder's objects really differ (fixtures/caller, and
# fixtures/doublebits in the bits of one double).
vornimp_add_jar(vornimp_unreachable_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/unreachable
  CLASSPATH ${VORNIMP_JAVA_JAR} DEPENDS vornimp_java)
get_target_property(_unreachable_jar vornimp_unreachable_fixture JAR_FILE)
set(_path_test vorn.test.builder.BuilderPathTest)
vornimp_jvm_test(${_path_test} NAME jvm.path.SwitchJni
  JVM_ARGS -Dvornimp.objectBuilder=jni -Dvornimp.test.expectedPath=jni
  "-Dvornimp.test.expectedReason=the property vornimp.objectBuilder is jni")
vornimp_jvm_test(${_path_test} NAME jvm.path.SwitchJava
  JVM_ARGS -Dvornimp.objectBuilder=java -Dvornimp.test.expectedPath=java
  "-Dvornimp.test.expectedReason=the property vornimp.objectBuilder is java")
vornimp_jvm_test(${_path_test} NAME jvm.path.UnreachableConstructor
  CLASSPATH ${_unreachable_jar} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.test.expectedPath=jni
  "-Dvornimp.test.expectedReason=of class vorn.common.impexp.kxv.Symbol is not public")
vornimp_jvm_test(${_path_test} NAME jvm.path.UnreachableConstructorSwitchJava
  CLASSPATH ${_unreachable_jar} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.objectBuilder=java -Dvornimp.test.expectedPath=jni -Dvornimp.test.expectedChosenBy=check
  "-Dvornimp.test.expectedReason=of class vorn.common.impexp.kxv.Symbol is not public")
set(_builder_reason "-Dvornimp.test.expectedReason=the builder built the known objects exactly as JNI does")
foreach(_fixture identity identityall privatefinal fewerfields derived subclass counter caller doublebits)
  vornimp_add_jar(vornimp_${_fixture}_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/${_fixture}
    CLASSPATH ${VORNIMP_JAVA_JAR} DEPENDS vornimp_java)
  get_target_property(_jar vornimp_${_fixture}_fixture JAR_FILE)
  set(_fixture_jar_${_fixture} ${_jar})
  add_dependencies(vornimp_jvm_tests vornimp_${_fixture}_fixture)
endforeach()
vornimp_jvm_test(${_path_test} NAME jvm.path.IdentityEquality
  CLASSPATH ${_fixture_jar_identity} ${VORNIMP_JVM_CLASSPATH} JVM_ARGS ${_builder_reason})
vornimp_jvm_test(${_path_test} NAME jvm.path.IdentityEqualitySwitchJava
  CLASSPATH ${_fixture_jar_identity} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.objectBuilder=java -Dvornimp.test.expectedPath=java)
vornimp_jvm_test(${_path_test} NAME jvm.path.IdentityEqualityEverywhere
  CLASSPATH ${_fixture_jar_identityall} ${VORNIMP_JVM_CLASSPATH} JVM_ARGS ${_builder_reason})
vornimp_jvm_test(${_path_test} NAME jvm.path.PrivateFinalFields
  CLASSPATH ${_fixture_jar_privatefinal} ${VORNIMP_JVM_CLASSPATH} JVM_ARGS ${_builder_reason})
vornimp_jvm_test(${_path_test} NAME jvm.path.FewerFieldsThanArguments
  CLASSPATH ${_fixture_jar_fewerfields} ${VORNIMP_JVM_CLASSPATH} JVM_ARGS ${_builder_reason})
vornimp_jvm_test(${_path_test} NAME jvm.path.DerivedFields
  CLASSPATH ${_fixture_jar_derived} ${VORNIMP_JVM_CLASSPATH} JVM_ARGS ${_builder_reason})
vornimp_jvm_test(${_path_test} NAME jvm.path.SubclassAddsFields
  CLASSPATH ${_fixture_jar_subclass} ${VORNIMP_JVM_CLASSPATH} JVM_ARGS ${_builder_reason})
# Fields that differ on every construction are learnt from two JNI builds and
# not compared; the builder is used.
vornimp_jvm_test(${_path_test} NAME jvm.path.FieldsDifferingOnEveryConstruction
  CLASSPATH ${_fixture_jar_counter} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.test.unstableFields=serial,madeAt
  "-Dvornimp.test.expectedReason=exactly as JNI does (2 fields that differ between two JNI builds not compared)")
# A class whose objects record who made them: the builder's differ from JNI's
# in one field, and the reason names it with both values.
vornimp_jvm_test(${_path_test} NAME jvm.path.ObjectsThatDiffer
  CLASSPATH ${_fixture_jar_caller} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.test.expectedPath=jni -Dvornimp.test.unstableFields=madeBy
  "-Dvornimp.test.expectedReason=field vorn.eservice.impexp.Description.madeBy differs: builder")
# The same with the difference in the bits of one double alone (a zero's
# sign, equal as a number): doubles are compared by their bits, builder's
# object against JNI's.
vornimp_jvm_test(${_path_test} NAME jvm.path.ObjectsThatDifferInOneDoublesBits
  CLASSPATH ${_fixture_jar_doublebits} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.test.expectedPath=jni
  "-Dvornimp.test.expectedReason=field vorn.eservice.impexp.Vertex.origin differs: builder -0, JNI 0")
# The same fixtures through both paths, object for object, in the differential test.
foreach(_fixture identity identityall privatefinal fewerfields derived subclass)
  vornimp_jvm_test(vorn.test.builder.BuilderDifferentialTest NAME jvm.differential.${_fixture}
    CLASSPATH ${_fixture_jar_${_fixture}} ${VORNIMP_JVM_CLASSPATH})
endforeach()
add_dependencies(vornimp_jvm_tests vornimp_unreachable_fixture)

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
  CLASSPATH ${_impostor_jar} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.test.expectedPath=jni)
add_dependencies(vornimp_jvm_tests vornimp_impostor_fixture)
