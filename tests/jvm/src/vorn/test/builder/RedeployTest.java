package vorn.test.builder;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.net.URL;
import java.net.URLClassLoader;
import org.junit.jupiter.api.Test;

/**
 * A redeploy: the server's classes stay in a parent loader while the library is loaded, unloaded
 * and loaded again in child loaders. The builder defined in the parent by the first load is the
 * library's own, so every later load uses it again instead of falling back to JNI.
 */
class RedeployTest {
    private static final int CYCLES = 3;
    private static final long PATIENCE_NANOS = 30_000_000_000L;

    /** A child of `server` holding this test's classes (LibraryLoader among them). */
    private static URLClassLoader child(ClassLoader server) {
        URL tests = LibraryLoader.class.getProtectionDomain().getCodeSource().getLocation();
        return new URLClassLoader(new URL[] {tests}, server);
    }

    /**
     * Loads the library in a new child loader; while the previous child's library has not been
     * unloaded the JVM refuses, and the collector is asked again, for a bounded time.
     */
    private static void loadInNewChild(ClassLoader server) throws Exception {
        long deadline = System.nanoTime() + PATIENCE_NANOS;
        for (;;) {
            try (URLClassLoader loader = child(server)) {
                Class.forName(LibraryLoader.class.getName(), true, loader).getMethod("load", String.class)
                        .invoke(null, System.getProperty("vornimp.library"));
                return;
            } catch (InvocationTargetException e) {
                if (!(e.getCause() instanceof UnsatisfiedLinkError)) throw e;
                if (System.nanoTime() > deadline) throw new AssertionError("the library was never unloaded", e);
            }
            System.gc();
            Thread.sleep(20);
        }
    }

    @Test
    void everyLoadAfterTheFirstUsesTheBuilderTheFirstDefined() throws Exception {
        URL classes = new File(System.getProperty("vornimp.java.jar")).toURI().toURL();
        try (URLClassLoader server = new URLClassLoader(new URL[] {classes}, ClassLoader.getPlatformClassLoader())) {
            Class<?> first = null;
            for (int cycle = 0; cycle < CYCLES; cycle++) {
                System.clearProperty("vornimp.objectBuilder.path");
                loadInNewChild(server);
                String reason = System.getProperty("vornimp.objectBuilder.reason");
                assertEquals("java", System.getProperty("vornimp.objectBuilder.path"), "load " + cycle + ": " + reason);
                assertEquals("check", System.getProperty("vornimp.objectBuilder.chosenBy"));
                assertTrue(reason.startsWith("the builder built the known objects exactly as JNI does"), reason);
                Class<?> builder = Class.forName(BuilderPath.BUILDER_CLASS, false, server);
                assertSame(server, builder.getClassLoader());
                if (first == null) first = builder;
                assertSame(first, builder, "load " + cycle + " defined no second builder");
            }
        }
    }
}
