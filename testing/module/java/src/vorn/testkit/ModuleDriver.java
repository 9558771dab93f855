package vorn.testkit;

/**
 * Calls the test module's entry points directly, the way the library does: for
 * tests of the kit itself and for checking a script without the library.
 * Addresses are native pointers as longs; reading one that is not valid
 * crashes the JVM.
 */
public final class ModuleDriver {
    private ModuleDriver() {}

    /** A record in native memory (zero-filled beyond the given bytes). */
    public static final class NativeRecord implements AutoCloseable {
        public final long address;
        public final int length;

        NativeRecord(byte[] bytes) {
            TestModule.load();
            this.address = nAllocate(bytes);
            this.length = bytes.length;
        }

        /** EDIVorn(connection, 0, command, this record). */
        public int vorn(int connection, int command) {
            return nVorn(connection, command, address);
        }

        /** EDIFreeVornCookie(command, this record). */
        public int release(int command) {
            return nFreeCookie(command, address);
        }

        /** The record's current bytes. */
        public RecordView view() {
            return new RecordView(nRead(address, length));
        }

        @Override
        public void close() {
            nRelease(address);
        }
    }

    /** A zeroed request record of an EDIVorn command with its size word set. */
    public static NativeRecord request(int command) {
        int size = Layout.current().requestSize(command);
        if (size == 0) throw new IllegalArgumentException("no request record known for command " + command);
        return new NativeRecord(Records.raw(new byte[size]).size(size).bytes());
    }

    public static NativeRecord record(byte[] bytes) {
        return new NativeRecord(bytes);
    }

    /** Native memory at an address (an answer array, say). */
    public static RecordView read(long address, int length) {
        TestModule.load();
        return new RecordView(nRead(address, length));
    }

    /** EDIConnect with this login; the handle. Any error text is handed back at once. */
    public static int connect(String login) {
        TestModule.load();
        long[] text = new long[1];
        int handle = nConnect(login == null ? null : NativeText.encode(login), text);
        if (text[0] != 0) nFree(text[0]);
        return handle;
    }

    /** EDIGetLastError's text (handed back with EDIFree), or null when it gave none. */
    public static String lastError(int connection) {
        TestModule.load();
        long text = nGetLastError(connection);
        if (text == 0) return null;
        String s = NativeText.decode(nRead(text, nStrlen(text)));
        nFree(text);
        return s;
    }

    /** EDIFree of any address (to provoke misuses). */
    public static int free(long text) {
        TestModule.load();
        return nFree(text);
    }

    /** EDIVornGetObjectsExt without codes or boundaries: {result, answer address, answer count}. */
    public static long[] getObjects(int connection, String query, int mode) {
        TestModule.load();
        long[] answer = new long[2];
        int result = nGetObjects(connection, query == null ? null : NativeText.encode(query), mode, 0, answer);
        return new long[] {result, answer[0], answer[1]};
    }

    /** EDIFreeVornGetObjects with this array and count. */
    public static int freeObjects(long array, int count) {
        TestModule.load();
        return nFreeObjects(array, count);
    }

    static native long nAllocate(byte[] bytes);
    static native void nRelease(long address);
    static native byte[] nRead(long address, int length);
    static native int nStrlen(long address);
    static native int nConnect(byte[] login, long[] text);
    static native long nDisconnect(int connection);
    static native long nGetLastError(int connection);
    static native int nFree(long text);
    static native int nVorn(int connection, int command, long record);
    static native int nFreeCookie(int command, long record);
    static native int nGetObjects(int connection, byte[] query, int mode, long statistics, long[] answer);
    static native int nFreeObjects(long array, int count);
}
