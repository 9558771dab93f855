package vorn.testkit;

/**
 * Loads the library under test (system property {@code vornimp.library}) once
 * per JVM, from Java, so that its JNI_OnLoad resolves classes through the
 * application class loader.
 */
public final class VornLibrary {
    private static boolean loaded;

    private VornLibrary() {}

    public static synchronized void load() {
        if (loaded) return;
        System.load(TestModule.property("vornimp.library"));
        loaded = true;
    }
}
