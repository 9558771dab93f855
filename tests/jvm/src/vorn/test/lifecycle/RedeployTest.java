package vorn.test.lifecycle;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.lang.reflect.Array;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.time.Duration;
import java.util.Comparator;
import java.util.Map;
import java.util.Set;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import vorn.test.common.LibraryBean;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * A redeploy: the library, copied to a directory of its own and loaded in a class loader of its
 * own, is used (a map query, a stream left unfinished) and dropped with its loader, while its
 * MBean is registered with the platform MBean server. Once the JVM has unloaded it, it is
 * unmapped, its MBean is gone, the interface's connection is closed and the stream's list given
 * back; another build of the library copied to the same path then runs its own code, with an
 * MBean of its own. The module is a copy of the relay, which the test kit never maps. Runs in a JVM
 * of its own, on either building path (vornimp.objectBuilder).
 */
class RedeployTest {
    private static final Duration UNLOAD_BOUND = Duration.ofSeconds(60);

    private static boolean mapped(Path file) throws Exception {
        String real = file.toRealPath().toString();
        return Files.readAllLines(Paths.get("/proc/self/maps")).stream().anyMatch(l -> l.endsWith(real));
    }

    private static URLClassLoader newLoader() throws Exception {
        URL classes = new File(System.getProperty("vornimp.java.jar")).toURI().toURL();
        URL tests = Loader.class.getProtectionDomain().getCodeSource().getLocation();
        return new URLClassLoader(new URL[] {classes, tests}, ClassLoader.getPlatformClassLoader());
    }

    private static Object call(ClassLoader loader, String className, String method, Object... args) throws Exception {
        Class<?> c = Class.forName(className, true, loader);
        for (Method m : c.getMethods()) {
            if (m.getName().equals(method) && m.getParameterCount() == args.length)
                return m.invoke(null, args);
        }
        throw new NoSuchMethodException(className + "." + method);
    }

    private static void loadLibrary(ClassLoader loader, Path library) throws Exception {
        call(loader, Loader.class.getName(), "load", library.toString());
    }

    private static String version(ClassLoader loader) throws Exception {
        return (String) call(loader, "vorn.admin.extimp.ImportFramework", "getVersion");
    }

    /** Uses the library in `loader` as a server would, and leaves a stream unfinished. */
    private static void use(ClassLoader loader, Path relay) throws Exception {
        String dir = relay.getParent().toString(), file = relay.getFileName().toString();
        long module = (Long) call(loader, "vorn.server.kxgraphics.KXPool", "loadModule", dir, file);
        assertNotEquals(0, module);
        long connection = (Long) call(loader, "vorn.server.kxgraphics.KXConnection", "connect", "operator");
        Object objects = call(loader, "vorn.server.kxgraphics.KXFunctions", "getObjects", "", 0, null, null, connection);
        assertEquals(3, Array.getLength(objects));
        call(loader, "vorn.server.kxgraphics.KXConnection", "disconnect", connection);
        assertEquals(true, call(loader, "vorn.server.kxgraphics.KXPool", "unloadModule", module));

        assertEquals(true, call(loader, "vorn.admin.extimp.ImportFramework", "openInterface", dir, file, "operator"));
        Object store = call(loader, "vorn.admin.extimp.ImportFramework", "filterKartexObjects", "T", "K", false, 0);
        assertNotNull(store);
        Object first = store.getClass().getMethod("getNextObject").invoke(store);
        assertNotNull(first);
    }

    /**
     * Deletes the tree under `root`, deepest first. Unlinking a file that is still mapped is
     * safe here: the mapping keeps its pages, only the name goes.
     */
    private static void deleteTree(Path root) throws IOException {
        try (Stream<Path> paths = Files.walk(root)) {
            for (Path p : paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList())) Files.delete(p);
        }
    }

    @Test
    void aDroppedLibraryIsUnmappedAndANewBuildFromTheSamePathRunsItsOwnCode() throws Exception {
        Path root = Files.createTempDirectory("vornimp-redeploy-");
        Throwable failure = null;
        try {
            redeploy(root);
        } catch (Throwable e) {
            failure = e;
            throw e;
        } finally {
            // Nothing of the copies stays behind, whether the test passed or not; a failure to
            // delete fails a test that passed and is attached to one that did not.
            try {
                deleteTree(root);
            } catch (IOException e) {
                if (failure == null) throw e;
                failure.addSuppressed(e);
            }
        }
        assertFalse(Files.exists(root), "the test's directory stayed behind");
    }

    private static void redeploy(Path root) throws Exception {
        Path library = Files.createDirectories(root.resolve("lib")).resolve("libvornimp.so");
        Path relay = Files.createDirectories(root.resolve("module")).resolve(TestModule.relayFileName());
        Files.copy(Paths.get(System.getProperty("vornimp.library")), library);
        Files.copy(Paths.get(TestModule.dir(), TestModule.relayFileName()), relay);

        TestModule.load();
        TestModule.reset();
        TestModule.command(10).answer(Answer.statusList(10, "K", "ID", 1));
        TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("NAZWA", "Wisła")));
        TestModule.getObjects().answer(Answer.copies(Records.kartexObject("K", "ID")
                .attributes(Records.attribute("A", "b")).edges(Records.edge().points(Records.point(1, 2, 0, 0))), 3));

        URLClassLoader first = newLoader();
        loadLibrary(first, library);
        assertEquals("13.1.0.0", version(first));
        use(first, relay);
        assertTrue(mapped(library));
        assertTrue(mapped(relay));
        // Its MBean counted what it did, and is registered while its loader goes.
        assertEquals(Set.of("vornimp:type=Library"), LibraryBean.registered());
        Map<String, Object> counts = LibraryBean.attributes("vornimp:type=Library");
        assertEquals("13.1.0.0", counts.get("Version"));
        assertEquals(3L, (Long) counts.get("MapObjectsBuiltInJava") + (Long) counts.get("MapObjectsBuiltThroughJni"));
        assertEquals(1L, counts.get("StreamsStarted"));
        assertEquals(0L, counts.get("StreamsEnded"));
        first.close();
        first = null;

        long deadline = System.nanoTime() + UNLOAD_BOUND.toNanos();
        while ((mapped(library) || mapped(relay)) && System.nanoTime() < deadline) {
            System.gc();
            Thread.sleep(50);
        }
        assertFalse(mapped(library), "the library stayed mapped after its loader went");
        assertFalse(mapped(relay), "the module stayed mapped after the library's unload");
        assertEquals(Set.of(), LibraryBean.registered(), "the unload left the library's MBean registered");
        // The unload ended the stream and closed the interface's connection.
        assertEquals(TestModule.count(Call.Entry.CONNECT), TestModule.count(Call.Entry.DISCONNECT));
        assertEquals(1, TestModule.count(Call.Entry.FREE_COOKIE, 10));
        TestModule.assertBalanced();

        // The new build, in place of the old file.
        Path staged = library.resolveSibling("staged.so");
        Files.copy(Paths.get(System.getProperty("vornimp.library.other")), staged);
        Files.move(staged, library, StandardCopyOption.REPLACE_EXISTING);
        URLClassLoader second = newLoader();
        loadLibrary(second, library);
        assertEquals("13.1.0.0-other-build", version(second));
        // One MBean, the new build's, counting from nothing.
        assertEquals(Set.of("vornimp:type=Library"), LibraryBean.registered());
        counts = LibraryBean.attributes("vornimp:type=Library");
        assertEquals("13.1.0.0-other-build", counts.get("Version"));
        assertEquals(0L, counts.get("StreamsStarted"));
        second.close();
    }
}
