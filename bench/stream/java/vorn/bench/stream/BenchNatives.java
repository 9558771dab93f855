package vorn.bench.stream;

import java.nio.ByteBuffer;

import vorn.eservice.impexp.KartexObject;

/** Natives of the benchmark's baselines (bench/stream/native): none of them runs library code. */
final class BenchNatives {
    private BenchNatives() {}

    /** Address of the record of the typical map object (vorn.bench.common.TypicalObject), 0 before
     * {@link #copyTypical}. */
    static native long typicalObject();

    /** Copies the first record of the answer that the test module at {@code path} gives to a map
     * query as the typical object; its address, 0 when that failed. */
    static native long copyTypical(String path);

    /** Address of the record of a small object (a few attributes, no geometry), built once. */
    static native long smallObject();

    /** The block a sample record starts, with everything it points to. */
    static native ByteBuffer bytesOf(long record);

    static native int pointerSize();

    /** Drives the module mapped from {@code path} (the one the library has loaded). */
    static native boolean attach(String path);

    /** The hand-written conversion (exactly the JNI calls needed) of one map query's answer. */
    static native KartexObject[] floorQuery(int connection);

    /** Nanoseconds the module takes for one map query and its hand-back; -1 when it refuses. */
    static native long queryDirect(int connection);

    /** Nanoseconds the module takes for {@code times} fetches (command 6 and hand-back). */
    static native long fetchDirect(int connection, int times);

    /** Scripts the module: command 10 lists {@code count} objects "ID0", ... of code "KOD",
     * command 6 answers with the parts of {@code record} after {@code delayMicros}; the benchmark
     * module's map query answers the same objects at once. */
    static native void scriptStream(int count, long record, long delayMicros);

    /** An object with thousands of parts of every kind. */
    static native long hugeObject();

    /** Counts the local references this thread's native calls make and delete (or stops). */
    static native void countLocalRefs(boolean on);

    /** References made and not deleted since counting began; those natives returned included. */
    static native long refsLeft();

    static native long refsMade();

    /** The most references live at once since counting began. */
    static native long refsPeak();

    static native boolean ledgerBalanced();

    static native String ledgerReport();

    static native long residentBytes();

    /** CPU time of the whole process (every thread, the JVM's own included), nanoseconds. */
    static native long processCpuNanos();

    /** CPU time of the calling thread, nanoseconds. */
    static native long threadCpuNanos();
}
