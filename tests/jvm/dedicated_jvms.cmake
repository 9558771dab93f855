# A JVM whose class path lacks vorn/common/impexp/kxv/Hatch and whose
# mox/graph/PointExt2D has another constructor: library load must report both.
vornimp_add_jar(vornimp_wrongctor_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/wrongctor)
get_target_property(_wrongctor_jar vornimp_wrongctor_fixture JAR_FILE)
set(_classes_without_hatch ${CMAKE_CURRENT_BINARY_DIR}/vornimp_java_without_hatch.jar)
add_custom_command(OUTPUT ${_classes_without_hatch}
  COMMAND ${CMAKE_COMMAND} -DIN=${VORNIMP_JAVA_JAR} -DOUT=${_classes_without_hatch}
          -DDROP=vorn/common/impexp/kxv/Hatch.class -DJAR=${VORNIMP_JAR}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/without_hatch -P ${CMAKE_CURRENT_SOURCE_DIR}/drop_from_jar.cmake
  DEPENDS ${VORNIMP_JAVA_JAR} ${CMAKE_CURRENT_SOURCE_DIR}/drop_from_jar.cmake
  VERBATIM)
add_custom_target(vornimp_java_without_hatch ALL DEPENDS ${_classes_without_hatch} vornimp_java)

list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.load.BrokenClassPathTest)
vornimp_jvm_test(vorn.test.load.BrokenClassPathTest
  CLASSPATH ${_wrongctor_jar} ${_classes_without_hatch} ${VORNIMP_JVM_TESTS_JAR})

# A JVM whose vorn.idl.TFlaggedBoundary has no flag and whose EdiStatistics has
# no s7: the map queries must fail soundly on both.
vornimp_add_jar(vornimp_older_classes_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/older)
get_target_property(_older_jar vornimp_older_classes_fixture JAR_FILE)
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.map.OlderJavaClassesTest)
vornimp_jvm_test(vorn.test.map.OlderJavaClassesTest
  CLASSPATH ${_older_jar} ${VORNIMP_JAVA_JAR} ${VORNIMP_TESTKIT_JAR} ${VORNIMP_JVM_TESTS_JAR})

# A heap far too small for the answer: the conversion stops with
# OutOfMemoryError and the answer still goes back to the module.
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.map.ConversionOutOfMemoryTest)
vornimp_jvm_test(vorn.test.map.ConversionOutOfMemoryTest JVM_ARGS -Xmx64m)

# The library's natives called through a JNI environment that counts local
# references (testing/localrefs); only where the probe can be built.
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.localrefs.LocalReferencesTest)
if(TARGET localrefprobe)
  vornimp_jvm_test(vorn.test.localrefs.LocalReferencesTest
    CLASSPATH ${VORNIMP_JAVA_JAR} ${VORNIMP_TESTKIT_JAR} ${VORNIMP_LOCALREFS_JAR} ${VORNIMP_JVM_TESTS_JAR}
    JVM_ARGS -Dvornimp.localrefprobe=$<TARGET_FILE:localrefprobe>)
endif()

# Native allocations and a thread refused under a soft address-space limit
# (vorn.testkit.AddressSpace) set around single native calls. Interpreted, with
# the serial collector: no compiler or collector thread of the JVM allocates
# natively while the limit is on (most of the JVM's own allocations are fatal
# when they fail). The heap holds the test's huge texts.
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.robust.OutOfMemoryTest)
vornimp_jvm_test(vorn.test.robust.OutOfMemoryTest JVM_ARGS -Xmx1g -XX:+UseSerialGC -Xint)

# A server constructor that calls back into the library (fixtures/reentry:
# ZentoAttrData runs the test's action for the name WRACAJ), on the builder's
# path and on the JNI path.
vornimp_add_jar(vornimp_reentry_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/reentry
  CLASSPATH ${VORNIMP_JAVA_JAR} DEPENDS vornimp_java)
get_target_property(_reentry_jar vornimp_reentry_fixture JAR_FILE)
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.reentry.ReentryTest)
vornimp_jvm_test(vorn.test.reentry.ReentryTest
  CLASSPATH ${_reentry_jar} ${VORNIMP_JVM_CLASSPATH})
vornimp_jvm_test(vorn.test.reentry.ReentryTest NAME jvm.jni.ReentryTest
  CLASSPATH ${_reentry_jar} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.objectBuilder=jni)
add_dependencies(vornimp_jvm_tests vornimp_reentry_fixture)

# Threads inside the library while the JVM ends: the child JVMs put the
# reentry fixture first on their class path, for a constructor that never
# returns.
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.lifecycle.ExitWhileBusyTest)
vornimp_jvm_test(vorn.test.lifecycle.ExitWhileBusyTest JVM_ARGS -Dvornimp.fixture.reentry=${_reentry_jar})

# Every wait of the library against a module call that never returns and a
# server constructor that takes seconds (the reentry fixture's).
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.lifecycle.BoundedWaitsTest)
vornimp_jvm_test(vorn.test.lifecycle.BoundedWaitsTest CLASSPATH ${_reentry_jar} ${VORNIMP_JVM_CLASSPATH})

# A JVM without vorn.idl.TFlaggedBoundary: the boundary reader's "class
# missing" report (fixtures/noboundary declares KXFunctions' boundaries as
# plain objects, so that the query still reaches the library).
vornimp_add_jar(vornimp_noboundary_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/noboundary
  CLASSPATH ${VORNIMP_JAVA_JAR} DEPENDS vornimp_java)
get_target_property(_noboundary_jar vornimp_noboundary_fixture JAR_FILE)
set(_classes_without_boundary ${CMAKE_CURRENT_BINARY_DIR}/vornimp_java_without_boundary.jar)
add_custom_command(OUTPUT ${_classes_without_boundary}
  COMMAND ${CMAKE_COMMAND} -DIN=${VORNIMP_JAVA_JAR} -DOUT=${_classes_without_boundary}
          -DDROP=vorn/idl/TFlaggedBoundary.class -DJAR=${VORNIMP_JAR}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/without_boundary -P ${CMAKE_CURRENT_SOURCE_DIR}/drop_from_jar.cmake
  DEPENDS ${VORNIMP_JAVA_JAR} ${CMAKE_CURRENT_SOURCE_DIR}/drop_from_jar.cmake
  VERBATIM)
add_custom_target(vornimp_java_without_boundary ALL DEPENDS ${_classes_without_boundary} vornimp_java)
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.regression.MissingBoundaryClassTest)
vornimp_jvm_test(vorn.test.regression.MissingBoundaryClassTest
  CLASSPATH ${_noboundary_jar} ${_classes_without_boundary} ${VORNIMP_TESTKIT_JAR} ${VORNIMP_JVM_TESTS_JAR})
add_dependencies(vornimp_jvm_tests vornimp_noboundary_fixture vornimp_java_without_boundary)

# A redeploy: the library dropped with its class loader is unmapped, and
# another build of it (vornimp_other_build) copied to the same path runs its
# own code. On the JNI path and on the builder's path.
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.lifecycle.RedeployTest)
vornimp_jvm_test(vorn.test.lifecycle.RedeployTest NAME jvm.jni.RedeployTest
  JVM_ARGS -Dvornimp.objectBuilder=jni -Dvornimp.library.other=$<TARGET_FILE:vornimp_other_build>)
# Named apart from vorn.test.builder.RedeployTest (jvm.RedeployTest).
vornimp_jvm_test(vorn.test.lifecycle.RedeployTest NAME jvm.lifecycle.RedeployTest
  JVM_ARGS -Dvornimp.library.other=$<TARGET_FILE:vornimp_other_build>)
add_dependencies(vornimp_jvm_tests vornimp_other_build testmodule_relay)

# Codes and identifiers of status answers through the JNI path's decoder too.
vornimp_jvm_test(vorn.test.regression.StatusCodePageTest NAME jvm.jni.StatusCodePageTest
  JVM_ARGS -Dvornimp.objectBuilder=jni)

# The stream with objects built ahead in batches against the stream without
# them (-Dvornimp.stream.batch=1), in a JVM whose class path starts with
# fixtures/tracked (its ZentoAttrData is noted at every construction and
# refuses one name): the two runs are held to the same expected stream.
vornimp_add_jar(vornimp_tracked_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/tracked
  CLASSPATH ${VORNIMP_JAVA_JAR} DEPENDS vornimp_java)
get_target_property(_tracked_jar vornimp_tracked_fixture JAR_FILE)
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.stream.BatchedStreamTest)
vornimp_jvm_test(vorn.test.stream.BatchedStreamTest
  CLASSPATH ${_tracked_jar} ${VORNIMP_JVM_CLASSPATH})
vornimp_jvm_test(vorn.test.stream.BatchedStreamTest NAME jvm.unbatched.BatchedStreamTest
  CLASSPATH ${_tracked_jar} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.stream.batch=1)
add_dependencies(vornimp_jvm_tests vornimp_tracked_fixture)

# Two copies of the library, each in an application loader of its own, over
# the server's data classes in one loader both share (they use one builder
# class): a JVM of their own, with no other copy of the library.
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.lifecycle.TwoCopiesTest)
vornimp_jvm_test(vorn.test.lifecycle.TwoCopiesTest)

# The check at load over server classes that hold more than their own fields
# (vorn.test.builder.LoadCheckTest, which prints how long System.load took;
# its plain run is an ordinary load). Attributes that all refer to one table
# of 5,000 rows of 200 fields (fixtures/sharedtable): the check does not walk
# what both sides share, and the builder is used. The test takes half a
# second; a check that walks the table takes 20 s under -Xcheck:jni, and the
# timeout fails it. Attributes that differ from JNI's behind
# 150,000 objects of their own (fixtures/largegraph) or at the end of a chain
# 40 links deep (fixtures/deepchain): the check reaches its bound, says so and
# builds through JNI. Attributes in rings of their own that point back at
# them (fixtures/ring): the cycles end the walk, not a bound, and the builder
# is used.
foreach(_fixture sharedtable largegraph deepchain ring)
  vornimp_add_jar(vornimp_${_fixture}_fixture SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/${_fixture}
    CLASSPATH ${VORNIMP_JAVA_JAR} DEPENDS vornimp_java)
  get_target_property(_fixture_jar_${_fixture} vornimp_${_fixture}_fixture JAR_FILE)
  add_dependencies(vornimp_jvm_tests vornimp_${_fixture}_fixture)
endforeach()
vornimp_jvm_test(vorn.test.builder.LoadCheckTest NAME jvm.loadcheck.SharedTable
  CLASSPATH ${_fixture_jar_sharedtable} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS "-Dvornimp.test.expectedReason=the builder built the known objects exactly as JNI does")
set_tests_properties(jvm.loadcheck.SharedTable PROPERTIES TIMEOUT 10)
vornimp_jvm_test(vorn.test.builder.LoadCheckTest NAME jvm.loadcheck.LargeGraph
  CLASSPATH ${_fixture_jar_largegraph} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.test.expectedPath=jni
  "-Dvornimp.test.expectedReason=the check reached its bound of 1000000 fields at field ")
vornimp_jvm_test(vorn.test.builder.LoadCheckTest NAME jvm.loadcheck.DeepChain
  CLASSPATH ${_fixture_jar_deepchain} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.test.expectedPath=jni
  "-Dvornimp.test.expectedReason=the check reached its bound of 32 levels at field vorn.testfixture.Link.next")
vornimp_jvm_test(vorn.test.builder.LoadCheckTest NAME jvm.loadcheck.Ring
  CLASSPATH ${_fixture_jar_ring} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS "-Dvornimp.test.expectedReason=the builder built the known objects exactly as JNI does")

# The library's MBean read through the platform MBean server after calls of
# every kind, on the builder's path and on the JNI path, in a JVM whose class
# path starts with the reentry fixture (conversions nested until the builder's
# pool has no chunk left).
list(APPEND VORNIMP_JVM_DEDICATED_TESTS vorn.test.counters.LibraryCountersTest)
vornimp_jvm_test(vorn.test.counters.LibraryCountersTest
  CLASSPATH ${_reentry_jar} ${VORNIMP_JVM_CLASSPATH})
vornimp_jvm_test(vorn.test.counters.LibraryCountersTest NAME jvm.jni.LibraryCountersTest
  CLASSPATH ${_reentry_jar} ${VORNIMP_JVM_CLASSPATH}
  JVM_ARGS -Dvornimp.objectBuilder=jni)
