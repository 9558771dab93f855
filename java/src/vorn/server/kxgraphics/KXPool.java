package vorn.server.kxgraphics;

/** Loads and releases the import module. */
public final class KXPool {
    private KXPool() {}

    /** Makes {@code directory} the working directory and maps {@code file}; the module handle, or 0. */
    public static native long loadModule(String directory, String file);

    /** Releases a module handle from {@link #loadModule}; true when released. */
    public static native boolean unloadModule(long module);
}
