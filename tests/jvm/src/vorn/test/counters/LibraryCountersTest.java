package vorn.test.counters;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import javax.management.DynamicMBean;
import javax.management.MBeanAttributeInfo;
import javax.management.MBeanServer;
import javax.management.ObjectName;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.eservice.extimp.NativeException;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.test.common.LibraryBean;
import vorn.testkit.Answer;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * The library's MBean read as an operator reads it, through the platform MBean server: what each
 * kind of call adds to its counters, on the path this JVM builds objects on (the plain run the
 * builder's, jvm.jni.LibraryCountersTest the JNI path), in a JVM whose class path starts with
 * fixtures/reentry (a ZentoAttrData whose constructor runs the test's action for the name WRACAJ,
 * for conversions nested until the builder's pool has no chunk left).
 */
@ExtendWith(ModuleTest.class)
class LibraryCountersTest {
    private static final int INTERFACE_CONNECTION = 1;
    private static final int QUERY_CONNECTION = 2;
    /** The chunks of the builder's pool. */
    private static final int CHUNKS = 16;

    private static final List<String> COUNTERS = List.of("MapObjectsBuiltInJava", "MapObjectsBuiltThroughJni",
            "StreamObjectsBuiltInJava", "StreamObjectsBuiltThroughJni", "JniFallbacksForWantOfAChunk",
            "ChunkPoolPeak", "StreamsStarted", "StreamsEnded", "ModuleCallsFailed");
    private static final List<String> TEXTS =
            List.of("Version", "ObjectBuilderPath", "ObjectBuilderChosenBy", "ObjectBuilderReason");

    private long module;
    private long connection;

    private static boolean builder() {
        return "java".equals(System.getProperty("vornimp.objectBuilder.path"));
    }

    @BeforeEach
    void open() {
        TestModule.connect().numbered(INTERFACE_CONNECTION);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        connection = KXConnection.connect("operator");
        assertEquals(QUERY_CONNECTION, connection);
    }

    @AfterEach
    void close() {
        KXConnection.disconnect(connection);
        assertTrue(KXPool.unloadModule(module));
        ImportFramework.closeInterface();
    }

    /** Every counter now, by attribute. */
    private static Map<String, Long> counts() throws Exception {
        Map<String, Long> counts = new TreeMap<>();
        for (String c : COUNTERS) counts.put(c, LibraryBean.count(c));
        return counts;
    }

    /** What `action` added to every counter but the pool's peak (0 where it added nothing). */
    private static Map<String, Long> added(ThrowingRunnable action) throws Throwable {
        Map<String, Long> before = counts();
        action.run();
        Map<String, Long> after = counts();
        Map<String, Long> added = new TreeMap<>();
        for (String c : COUNTERS) {
            if (!c.equals("ChunkPoolPeak")) added.put(c, after.get(c) - before.get(c));
        }
        return added;
    }

    /** Every counter but the pool's peak at 0, but those of `pairs` (attribute, count, ...). */
    private static Map<String, Long> expected(Object... pairs) {
        Map<String, Long> m = new TreeMap<>();
        for (String c : COUNTERS) if (!c.equals("ChunkPoolPeak")) m.put(c, 0L);
        for (int i = 0; i < pairs.length; i += 2) m.merge((String) pairs[i], ((Number) pairs[i + 1]).longValue(), Long::sum);
        return m;
    }

    /** Map objects built on this JVM's path: `inJava` by the builder (through JNI on the JNI path), `alone` through JNI. */
    private static Object[] mapObjects(int inJava, int alone) {
        return builder() ? new Object[] {"MapObjectsBuiltInJava", inJava, "MapObjectsBuiltThroughJni", alone}
                : new Object[] {"MapObjectsBuiltThroughJni", inJava + alone};
    }

    private static Object[] streamObjects(int n) {
        return new Object[] {builder() ? "StreamObjectsBuiltInJava" : "StreamObjectsBuiltThroughJni", n};
    }

    private static Object[] join(Object[]... parts) {
        List<Object> all = new ArrayList<>();
        for (Object[] p : parts) all.addAll(Arrays.asList(p));
        return all.toArray();
    }

    private interface ThrowingRunnable {
        void run() throws Throwable;
    }

    private static Records.KartexObject typical(String identifier) {
        return Records.kartexObject("K", identifier).attributes(Records.attribute("NAZWA", "Wisła"))
                .edges(Records.edge().points(Records.point(1, 2, 0, 0), Records.point(3, 4, 0, 1)));
    }

    /** An object whose points take more than a chunk of the builder's buffer. */
    private static Records.KartexObject largerThanAChunk() {
        Records.Point[] points = new Records.Point[20_000];
        for (int i = 0; i < points.length; i++) points[i] = Records.point(i, -i, 0, 0);
        return Records.kartexObject("K", "DUZY").edges(Records.edge().points(Arrays.asList(points)));
    }

    @Test
    void theLibraryRegistersItsMBeanWithItsCountersAndHowItBuilds() throws Exception {
        assertEquals("vornimp:type=Library", LibraryBean.name());
        assertEquals("registered with the platform MBean server", System.getProperty("vornimp.mbean.reason"));
        assertEquals(List.of(LibraryBean.name()), new ArrayList<>(LibraryBean.registered()));

        Map<String, Object> attributes = LibraryBean.attributes(LibraryBean.name());
        List<String> names = new ArrayList<>(COUNTERS);
        names.addAll(TEXTS);
        names.sort(null);
        assertEquals(names, new ArrayList<>(attributes.keySet()));
        assertEquals(ImportFramework.getVersion(), attributes.get("Version"));
        assertEquals(System.getProperty("vornimp.objectBuilder.path"), attributes.get("ObjectBuilderPath"));
        assertEquals(System.getProperty("vornimp.objectBuilder.chosenBy"), attributes.get("ObjectBuilderChosenBy"));
        assertEquals(System.getProperty("vornimp.objectBuilder.reason"), attributes.get("ObjectBuilderReason"));
        // Read-only, as a tool shows them.
        MBeanServer server = ManagementFactory.getPlatformMBeanServer();
        for (MBeanAttributeInfo a : server.getMBeanInfo(new ObjectName(LibraryBean.name())).getAttributes()) {
            assertTrue(a.isReadable() && !a.isWritable(), a.getName());
            assertEquals(COUNTERS.contains(a.getName()) ? "long" : "java.lang.String", a.getType(), a.getName());
            assertFalse(a.getDescription().isEmpty(), a.getName());
        }
    }

    @Test
    void mapQueriesCountTheirObjectsByTheWayTheyWereBuiltAndTheirFailures() throws Throwable {
        Object[][] cases = {
            {"three objects", Answer.list(typical("A"), typical("B"), typical("C")), false, mapObjects(3, 0)},
            // The builder builds the one object its buffer cannot take through JNI, alone.
            {"two objects and one larger than a chunk", Answer.list(typical("A"), largerThanAChunk(), typical("C")),
                false, mapObjects(2, 1)},
            {"a query the module fails", Answer.empty(), true, new Object[] {"ModuleCallsFailed", 1}},
        };
        for (Object[] c : cases) {
            TestModule.reset();
            if ((Boolean) c[2]) {
                TestModule.getObjects(QUERY_CONNECTION).fails(-1, "przekroczony czas").answer((Answer) c[1]);
            } else {
                TestModule.getObjects(QUERY_CONNECTION).answer((Answer) c[1]);
            }
            Map<String, Long> added = added(() -> {
                try {
                    KXFunctions.getObjects("", 0, null, null, connection);
                } catch (NativeException e) {
                    assertTrue((Boolean) c[2], c[0] + ": " + e);
                }
            });
            assertEquals(expected((Object[]) c[3]), added, (String) c[0]);
            TestModule.assertBalanced();
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"KartexObjectStore", "ZentoObjectStore", "ObjectStore"})
    void aStreamReadToItsEndCountsItsStartItsEndItsObjectsAndItsFailedFetch(String storeClass) throws Throwable {
        // More objects than a batch, and one whose fetch fails.
        int n = 120;
        TestModule.command(10).answer(Answer.statusList(n, "K", "ID", 1));
        TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("NAZWA", "Wisła")));
        TestModule.fetch("ID7").fails(5, "brak obiektu");
        Map<String, Long> added = added(() -> {
            assertNotNull(ImportFramework.filterKartexObjects("T", "K", false, 0));
            int objects = 0, failed = 0;
            for (int i = 0; i <= n; i++) {
                try {
                    Object o = switch (storeClass) {
                        case "KartexObjectStore" -> new KartexObjectStore(0).getNextObject();
                        case "ZentoObjectStore" -> new ZentoObjectStore(0).getNextObject();
                        default -> new ObjectStore(0).getNextObject();
                    };
                    if (o == null) break;
                    objects++;
                } catch (NativeException e) {
                    failed++;
                }
            }
            assertEquals(n - 1, objects);
            assertEquals(1, failed);
        });
        // ObjectData are always built through JNI, and not counted.
        Object[] objects = storeClass.equals("ObjectStore") ? new Object[0] : streamObjects(n - 1);
        assertEquals(expected(join(objects, new Object[] {"StreamsStarted", 1, "StreamsEnded", 1,
                "ModuleCallsFailed", 1})), added);
    }

    @Test
    void streamsEndedByANewFilterOrByTheCloseAreCountedAndOneThatDidNotStartIsNot() throws Throwable {
        TestModule.command(10).answer(Answer.statusList(5, "K", "ID", 1));
        TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("NAZWA", "Wisła")));
        Map<String, Long> added = added(() -> {
            KartexObjectStore store = ImportFramework.filterKartexObjects("T", "K", false, 0);
            assertNotNull(store.getNextObject());
            assertNotNull(ImportFramework.filterKartexObjects("T", "K", false, 0).getNextObject());
            ImportFramework.closeInterface();
        });
        assertEquals(expected(join(streamObjects(2), new Object[] {"StreamsStarted", 2, "StreamsEnded", 2})), added);

        TestModule.connect().numbered(INTERFACE_CONNECTION);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        TestModule.command(10).fails(5, "brak listy");
        added = added(() -> assertThrows(NativeException.class, () -> ImportFramework.filterKartexObjects("T", "K",
                false, 0)));
        assertEquals(expected("ModuleCallsFailed", 1), added);
    }

    @Test
    void everyCallTheModuleFailsIsCountedOnce() throws Throwable {
        // Two codes the module cannot describe: two failed calls in one native.
        TestModule.command(4).fails(5, "zły kod");
        TestModule.command(2).fails(5, "zły parametr");
        Map<String, Long> added = added(() -> {
            assertThrows(NativeException.class, () -> ImportFramework.getCodesDef(new String[] {"A", "B"}));
            assertThrows(NativeException.class, () -> ImportFramework.setParams(new String[] {"P", "1"}));
            TestModule.connect().fails("odmowa");
            assertThrows(NativeException.class, () -> KXConnection.connect("operator"));
            // Not the module's failures.
            assertThrows(NativeException.class, () -> KXPool.loadModule(TestModule.dir(), "brak.so"));
        });
        assertEquals(expected("ModuleCallsFailed", 4), added);
    }

    private static void onNextCallBack(Runnable action) {
        try {
            Class.forName("vorn.testfixture.CallBack").getMethod("once", Runnable.class).invoke(null, action);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError("the reentry fixture is not on the class path", e);
        }
    }

    /**
     * From the constructor of the map object's attribute at `depth`, a map query once more, until
     * `last` queries are nested: each holds a chunk of the builder's pool while its objects are
     * built, so that the query after the pool's last chunk finds none free.
     */
    private void nestQueries(int depth, int last) {
        onNextCallBack(() -> {
            if (depth + 1 < last) nestQueries(depth + 1, last);
            assertEquals(1, KXFunctions.getObjects("", 0, null, null, connection).length);
        });
    }

    @Test
    void aCallThatFindsEveryChunkInUseFallsBackToJniAndIsCounted() throws Throwable {
        TestModule.getObjects(QUERY_CONNECTION).answer(
                Answer.copies(Records.kartexObject("K", "MAPA").attributes(Records.attribute("WRACAJ", "tak")), 1));
        int queries = CHUNKS + 1;
        Map<String, Long> added = added(() -> {
            nestQueries(1, queries);
            assertEquals(1, KXFunctions.getObjects("", 0, null, null, connection).length);
        });
        assertEquals(queries, TestModule.count(vorn.testkit.Call.Entry.GET_OBJECTS_EXT), "nested queries");
        if (builder()) {
            assertEquals(expected("MapObjectsBuiltInJava", CHUNKS, "MapObjectsBuiltThroughJni", 1,
                    "JniFallbacksForWantOfAChunk", 1), added);
            assertEquals(CHUNKS, LibraryBean.count("ChunkPoolPeak"));
        } else {
            assertEquals(expected("MapObjectsBuiltThroughJni", queries), added);
            assertEquals(0, LibraryBean.count("ChunkPoolPeak"));
        }
    }

    /**
     * A counter whose high half changes while it is read, as a 32-bit JVM reads a long in two
     * halves: read by the MBean's own class (not registered, over a buffer of the test's, whose
     * counter a thread adds to with atomic 64-bit adds of a step a little above 2^26, so that its
     * high half changes every 64 adds), every value read is one the counter had (a multiple of the
     * step), and none is below one read before.
     */
    @Test
    void aCounterIsNeverReadTorn() throws Throwable {
        ObjectName name = new ObjectName(LibraryBean.name());
        ClassLoader loader = ManagementFactory.getPlatformMBeanServer().getClassLoaderFor(name);
        Class<?> counters = Class.forName("vornimp.internal.LibraryCounters", true, loader);
        ByteBuffer buffer = ByteBuffer.allocateDirect(32);
        DynamicMBean bean = (DynamicMBean) counters.getConstructor(ByteBuffer.class, int.class, String[].class,
                String[].class, String[].class, String[].class, String[].class)
                .newInstance(buffer, 8, new String[] {"C"}, new String[] {"c"}, new String[0], new String[0],
                        new String[0]);
        VarHandle word = MethodHandles.byteBufferViewVarHandle(long[].class, ByteOrder.nativeOrder());
        word.setVolatile(buffer, 8, 0x1_0000_0002L);
        assertEquals(0x1_0000_0002L, bean.getAttribute("C"));

        long step = (1L << 26) + 1;
        word.setVolatile(buffer, 8, 0L);
        AtomicBoolean done = new AtomicBoolean();
        Thread adder = new Thread(() -> {
            while (!done.get()) word.getAndAdd(buffer, 8, step);
        });
        adder.start();
        List<String> wrong = new ArrayList<>();
        long reads = 0;
        try {
            long end = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(500);
            long last = 0;
            while (System.nanoTime() < end && wrong.size() < 10) {
                long v = (Long) bean.getAttribute("C");
                reads++;
                if (v % step != 0) wrong.add(Long.toHexString(v) + ", a value the counter never had");
                if (v < last) wrong.add(Long.toHexString(v) + " after " + Long.toHexString(last));
                last = v;
            }
        } finally {
            done.set(true);
            adder.join();
        }
        assertEquals(List.of(), wrong, reads + " reads");
    }

    /**
     * Where no MBean can be registered (a JVM without java.management; one whose platform MBean
     * server cannot be made), the library loads and works all the same, registers none and says
     * why.
     */
    @Test
    void whereNoMBeanCanBeRegisteredTheLibraryLoadsAndSaysWhy() throws Exception {
        String[][] cases = {
            {"--limit-modules=java.base", "the JVM has no platform MBean server: java.lang.NoClassDefFoundError: "
                    + "java/lang/management/ManagementFactory"},
            {"-Djavax.management.builder.initial=vorn.test.NoSuchBuilder", "the MBean cannot be registered with the "
                    + "platform MBean server: javax.management.JMRuntimeException: Failed to load MBeanServerBuilder "
                    + "class vorn.test.NoSuchBuilder"},
        };
        for (String[] c : cases) {
            File output = File.createTempFile("vornimp-nombean-", ".txt");
            output.deleteOnExit();
            List<String> command = List.of(System.getProperty("vornimp.java.runtime"), "-Xcheck:jni", c[0],
                    "-Dvornimp.library=" + System.getProperty("vornimp.library"), "-cp",
                    System.getProperty("java.class.path"), LoadAlone.class.getName());
            Process p = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(output).start();
            assertTrue(p.waitFor(60, TimeUnit.SECONDS), c[0] + ": the JVM did not end");
            String out = Files.readString(output.toPath(), StandardCharsets.UTF_8);
            assertEquals(0, p.exitValue(), c[0] + ": " + out);
            assertFalse(out.contains("WARNING"), c[0] + ": " + out);
            Map<String, String> said = new LinkedHashMap<>();
            for (String line : out.split("\n")) {
                int eq = line.indexOf('=');
                if (eq > 0) said.put(line.substring(0, eq), line.substring(eq + 1));
            }
            assertEquals(ImportFramework.getVersion(), said.get("version"), c[0] + ": " + out);
            assertEquals("", said.get("name"), c[0] + ": " + out);
            assertTrue(String.valueOf(said.get("reason")).startsWith(c[1]), c[0] + ": " + out);
        }
    }
}
