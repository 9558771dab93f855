package vorn.bench.stream;

import java.nio.ByteBuffer;

/** Natives of the benchmark library (bench/stream/native). */
final class BenchNatives {
    private BenchNatives() {}

    /** Address of the record of a typical map object (a few attributes, one edge of 50 points,
     * one hatch, one symbol, two texts), built once. */
    static native long typicalObject();

    /** Address of the record of a small object (a few attributes, no geometry), built once. */
    static native long smallObject();

    /** The block a sample record starts, with everything it points to. */
    static native ByteBuffer bytesOf(long record);

    static native int pointerSize();

    /** Drives the module mapped from {@code path} (the one the library has loaded). */
    static native boolean attach(String path);

    /** The library's conversion of the record, {@code times} times; the last object. */
    static native Object convertLibrary(long record, int times);

    /** The hand-written conversion (exactly the JNI calls needed), {@code times} times. */
    static native Object convertMinimal(long record, int times);

    /** Nanoseconds the module takes for {@code times} fetches (command 6 and hand-back). */
    static native long fetchDirect(int connection, int times);

    /** Nanoseconds of one whole stream through a store of its own, without Java objects. */
    static native long storeStream(int connection);

    /** Scripts the test module: command 10 lists {@code count} objects, command 6 answers
     * with the parts of {@code record} after {@code delayMicros}. */
    static native void scriptStream(int count, long record, long delayMicros);

    /** An object with thousands of parts of every kind. */
    static native long hugeObject();

    /** Counts the local references this thread's native calls make and delete (or stops). */
    static native void countLocalRefs(boolean on);

    /** References made and not deleted since counting began; those natives returned included. */
    static native long refsLeft();

    static native long refsMade();

    /** The most live local references during one library conversion of the record; left[0]
     * gets the references left after it (1: the object itself). */
    static native long conversionPeakRefs(long record, long[] left);

    static native boolean ledgerBalanced();

    static native String ledgerReport();

    static native long residentBytes();
}
