package vorn.test.lifecycle;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import vorn.test.common.LibraryBean;
import vorn.testkit.Answer;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Two applications, each with its own copy of the library (a file of its own, loaded in a loader
 * of its own that holds the classes with natives), over the server's data classes in one loader
 * both share: both copies use the builder class defined in that loader, and each must still read
 * exactly its own stream, in order, while the other reads at the same time and the collector runs.
 * Each copy registers an MBean of its own, which counts that copy's objects.
 */
class TwoCopiesTest {
    private static final int OBJECTS = 3000;
    private static final int ROUNDS = 4;

    /** The classes that declare the library's natives: each application has its own. */
    private static final Set<String> WITH_NATIVES = Set.of("vorn.admin.extimp.ImportFramework",
            "vorn.admin.extimp.ObjectStore", "vorn.admin.extimp.ZentoObjectStore",
            "vorn.admin.extimp.KartexObjectStore", "vorn.admin.extimp.ObjectData",
            "vorn.server.kxgraphics.KXPool", "vorn.server.kxgraphics.KXConnection",
            "vorn.server.kxgraphics.KXFunctions");

    /** The server's data classes, without those that declare natives. */
    private static final class DataClasses extends URLClassLoader {
        DataClasses(URL jar) {
            super(new URL[] {jar}, ClassLoader.getPlatformClassLoader());
        }

        @Override
        protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
            if (WITH_NATIVES.contains(name)) throw new ClassNotFoundException(name);
            return super.loadClass(name, resolve);
        }
    }

    private static Object call(ClassLoader loader, String className, String method, Object... args)
            throws Exception {
        for (Method m : Class.forName(className, true, loader).getMethods())
            if (m.getName().equals(method) && m.getParameterCount() == args.length) return m.invoke(null, args);
        throw new NoSuchMethodException(className + "." + method);
    }

    /** An application: its loader, with a copy of the library loaded in it. */
    private static ClassLoader application(ClassLoader shared, String name) throws Exception {
        Path dir = Files.createTempDirectory("vornimp-copy-" + name + "-");
        dir.toFile().deleteOnExit();
        Path library = dir.resolve(Paths.get(System.getProperty("vornimp.library")).getFileName());
        Files.copy(Paths.get(System.getProperty("vornimp.library")), library);
        library.toFile().deleteOnExit();
        URL classes = new File(System.getProperty("vornimp.java.jar")).toURI().toURL();
        URL tests = Loader.class.getProtectionDomain().getCodeSource().getLocation();
        ClassLoader loader = new URLClassLoader(new URL[] {classes, tests}, shared);
        call(loader, Loader.class.getName(), "load", library.toString());
        // A copy that falls back to JNI would share nothing: the test is for the builder.
        assertEquals("java", System.getProperty("vornimp.objectBuilder.path"),
                System.getProperty("vornimp.objectBuilder.reason"));
        return loader;
    }

    /** Reads the stream started in `loader` to its end, in a thread of its own: its identifiers. */
    private static Thread reader(ClassLoader loader, String storeClass, List<String> seen,
            AtomicReference<Throwable> failure) throws Exception {
        Object store = Class.forName("vorn.admin.extimp." + storeClass, true, loader)
                .getConstructor(long.class).newInstance((long) OBJECTS);
        Method next = store.getClass().getMethod("getNextObject");
        Thread t = new Thread(() -> {
            try {
                for (Object o = next.invoke(store); o != null; o = next.invoke(store))
                    seen.add((String) o.getClass().getMethod("getIdentifier").invoke(o));
            } catch (Throwable e) {
                failure.compareAndSet(null, e);
            }
        });
        t.start();
        return t;
    }

    private static List<String> expected(String prefix) {
        List<String> ids = new ArrayList<>();
        for (int i = OBJECTS - 1; i >= 0; i--) ids.add(prefix + i);
        return ids;
    }

    @ParameterizedTest
    @ValueSource(strings = {"KartexObjectStore", "ZentoObjectStore"})
    void eachCopyReadsItsOwnStream(String storeClass) throws Exception {
        TestModule.load();
        TestModule.reset();
        TestModule.callLogLimit(0);
        ClassLoader shared = new DataClasses(new File(System.getProperty("vornimp.java.jar")).toURI().toURL());
        ClassLoader a = application(shared, "a");
        String beanA = LibraryBean.name();
        ClassLoader b = application(shared, "b");
        String beanB = LibraryBean.name();
        // The copies of an earlier run may still be there, not yet collected.
        assertNotEquals(beanA, beanB);
        assertTrue(LibraryBean.registered().containsAll(Set.of(beanA, beanB)), LibraryBean.registered().toString());
        TestModule.connect().numbered(1);
        String framework = "vorn.admin.extimp.ImportFramework";
        assertEquals(true, call(a, framework, "openInterface", TestModule.dir(), TestModule.fileName(), "operator"));
        assertEquals(true, call(b, framework, "openInterface", TestModule.dir(), TestModule.fileName(), "operator"));
        TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("NAZWA", "Wisła")));

        for (int round = 0; round < ROUNDS; round++) {
            TestModule.command(10).once().answer(Answer.statusList(OBJECTS, "KA", "A", 1));
            TestModule.command(10).once().answer(Answer.statusList(OBJECTS, "KB", "B", 1));
            assertTrue(call(a, framework, "filterKartexObjects", "T", "KA", false, 0) != null);
            assertTrue(call(b, framework, "filterKartexObjects", "T", "KB", false, 0) != null);
            List<String> seenA = new ArrayList<>(), seenB = new ArrayList<>();
            AtomicReference<Throwable> failure = new AtomicReference<>();
            Thread readA = reader(a, storeClass, seenA, failure);
            Thread readB = reader(b, storeClass, seenB, failure);
            // Collections meanwhile: a batch that only the other copy's reader held would go.
            while (readA.isAlive() || readB.isAlive()) {
                System.gc();
                Thread.sleep(2);
            }
            readA.join(60_000);
            readB.join(60_000);
            final int r = round;
            assertNull(failure.get(), () -> "round " + r + ": " + failure.get());
            assertEquals(expected("A"), seenA, "round " + round + ": the first copy's stream");
            assertEquals(expected("B"), seenB, "round " + round + ": the second copy's stream");
        }
        assertEquals(true, call(a, framework, "closeInterface"));
        assertEquals(true, call(b, framework, "closeInterface"));
        TestModule.assertBalanced();
        for (String bean : List.of(beanA, beanB)) {
            Map<String, Object> counts = LibraryBean.attributes(bean);
            assertEquals((long) ROUNDS * OBJECTS, counts.get("StreamObjectsBuiltInJava"), bean);
            assertEquals((long) ROUNDS, counts.get("StreamsStarted"), bean);
            assertEquals((long) ROUNDS, counts.get("StreamsEnded"), bean);
        }
    }
}
