package vorn.testkit;

/**
 * The soft address-space limit of this process (Linux {@code RLIMIT_AS}): set it a little above
 * what the process maps now, and the next native allocation that needs more address space fails
 * (malloc returns null, a new thread gets no stack).
 *
 * <p>The JVM allocates natively too, and most of its own allocations are fatal when they fail:
 * keep the limit on around one native call only, and restore it in {@code finally}
 * ({@link #limited} does both). Check {@link #usable()} first: under AddressSanitizer (its runtime
 * preloaded into the JVM) an allocation that fails aborts the process instead of returning null.
 *
 * <pre>
 * assumeTrue(AddressSpace.usable());
 * String huge = "ż".repeat(32 &lt;&lt; 20);
 * assertThrows(OutOfMemoryError.class, () -&gt; AddressSpace.limited(16 &lt;&lt; 20, () -&gt; call(huge)));
 * </pre>
 */
public final class AddressSpace {
    private AddressSpace() {}

    /** Code run with the limit on. */
    @FunctionalInterface
    public interface Body {
        void run() throws Throwable;
    }

    /**
     * Whether a limit makes allocations fail softly here: on Linux, and not under
     * AddressSanitizer ({@code LD_PRELOAD} naming its runtime).
     */
    public static boolean usable() {
        if (!System.getProperty("os.name", "").startsWith("Linux")) return false;
        String preload = System.getenv("LD_PRELOAD");
        return preload == null || !preload.contains("asan");
    }

    /** The bytes of address space this process maps now ({@code /proc/self/statm}). */
    public static long size() {
        TestModule.load();
        return nVirtualSize();
    }

    /**
     * The bytes the C allocator has handed out to the whole process and not yet got back (not
     * what it keeps for later, which the resident size counts too); -1 where the allocator does
     * not say (glibc older than 2.33, another C library, an allocator that replaces it).
     */
    public static long heapInUse() {
        TestModule.load();
        return nHeapInUse();
    }

    /**
     * Sets the soft limit to the current virtual size plus {@code headroomBytes} (at most the hard
     * limit). Returns the limit set. The limit before the first call is kept for {@link #restore()}.
     *
     * @throws IllegalStateException when the limit cannot be read or set
     */
    public static long limit(long headroomBytes) {
        TestModule.load();
        return nLimit(headroomBytes);
    }

    /** Puts the soft limit back to what it was before {@link #limit}; false when none was set. */
    public static boolean restore() {
        TestModule.load();
        return nRestore();
    }

    /** Runs {@code body} with the limit set to {@code headroomBytes} above the current size. */
    public static void limited(long headroomBytes, Body body) throws Throwable {
        limit(headroomBytes);
        try {
            body.run();
        } finally {
            restore();
        }
    }

    static native long nVirtualSize();
    static native long nHeapInUse();
    static native long nLimit(long headroomBytes);
    static native boolean nRestore();
}
