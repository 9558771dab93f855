package vorn.test.reentry;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.admin.extimp.data.Attribute;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.KartexObject;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * A server constructor that calls back into the library while the library builds its object,
 * in a JVM whose class path starts with fixtures/reentry (its ZentoAttrData runs the test's
 * action for the name WRACAJ). Every native of the library, called from inside the conversion of
 * a stream's object and of a map query's answer, either works or raises a NativeException; none
 * hangs, and the outer call returns whole objects. Run once on the builder's path and once on
 * the JNI path.
 */
@ExtendWith(ModuleTest.class)
class ReentryTest {
    private static final Duration BOUND = Duration.ofSeconds(20);
    private static final int INTERFACE_CONNECTION = 1;
    private static final int QUERY_CONNECTION = 2;

    /** The module's handle (the interface's one mapping) and the query's connection. */
    private long module;
    private long queryConnection;

    @BeforeEach
    void open() {
        TestModule.connect().numbered(INTERFACE_CONNECTION);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        // The same handle as the interface's; given back at once, so that the interface's
        // mapping is the last one.
        module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertTrue(KXPool.unloadModule(module));
        queryConnection = KXConnection.connect("operator");
        assertEquals(QUERY_CONNECTION, queryConnection);

        TestModule.command(10).answer(Answer.statusList(3, "K", "ID", 1));
        TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("WRACAJ", "tak")));
        TestModule.getObjects(QUERY_CONNECTION).answer(Answer.copies(
                Records.kartexObject("K", "MAPA").attributes(Records.attribute("WRACAJ", "tak")), 2));
        // What a nested query on the interface's connection gets.
        TestModule.getObjects(INTERFACE_CONNECTION).answer(Answer.copies(
                Records.kartexObject("K", "WEWN").attributes(Records.attribute("A", "b")), 3));
    }

    @AfterEach
    void close() {
        ImportFramework.closeInterface();
        // Mappings that a nested load or open made.
        for (;;) {
            try {
                if (!KXPool.unloadModule(module)) break;
            } catch (NativeException e) {
                break;  // none left
            }
        }
    }

    /** The natives, each as the server would call it. */
    private Map<String, Supplier<Object>> natives() {
        Map<String, Supplier<Object>> n = new java.util.LinkedHashMap<>();
        n.put("KXPool.loadModule", () -> KXPool.loadModule(TestModule.dir(), TestModule.fileName()));
        n.put("KXPool.unloadModule", () -> KXPool.unloadModule(module));
        n.put("KXConnection.connect", () -> KXConnection.connect("operator"));
        n.put("KXConnection.disconnect", () -> {
            KXConnection.disconnect(queryConnection);
            return null;
        });
        n.put("KXFunctions.getObjects", () -> KXFunctions.getObjects("", 0, null, null, INTERFACE_CONNECTION));
        n.put("KXFunctions.getObjectsWithStatistics",
                () -> KXFunctions.getObjectsWithStatistics("", 0, null, null, INTERFACE_CONNECTION, new EdiStatistics()));
        n.put("ImportFramework.openInterface",
                () -> ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        n.put("ImportFramework.closeInterface", ImportFramework::closeInterface);
        n.put("ImportFramework.getVersion", ImportFramework::getVersion);
        n.put("ImportFramework.getConfigs", ImportFramework::getConfigs);
        n.put("ImportFramework.getCodeInfos", ImportFramework::getCodeInfos);
        n.put("ImportFramework.getCodesDef", () -> ImportFramework.getCodesDef(new String[] {"K"}));
        n.put("ImportFramework.setParams", () -> {
            ImportFramework.setParams(new String[] {"P", "1"});
            return null;
        });
        n.put("ImportFramework.setExportParam", () -> {
            ImportFramework.setExportParam("a", "b", "c");
            return null;
        });
        n.put("ImportFramework.crossCheck",
                () -> ImportFramework.crossCheck(new ObjectStatusInfo[] {new ObjectStatusInfo("K", "ID", false)}));
        n.put("ImportFramework.getDeleteObjects", () -> ImportFramework.getDeleteObjects("S"));
        n.put("ImportFramework.endImport", () -> {
            ImportFramework.endImport("a", "b", "c");
            return null;
        });
        n.put("ImportFramework.deleteExport", () -> {
            ImportFramework.deleteExport("a", "b", "c");
            return null;
        });
        n.put("ImportFramework.filterKartexObjects", () -> ImportFramework.filterKartexObjects("T", "K", false, 0));
        n.put("ObjectStore.getNextObject", () -> new ObjectStore(0).getNextObject());
        n.put("ZentoObjectStore.getNextObject", () -> new ZentoObjectStore(0).getNextObject());
        n.put("KartexObjectStore.getNextObject", () -> new KartexObjectStore(0).getNextObject());
        ObjectData data = new ObjectData("K", 0, 0, 0, 0, 0, 0, 0, 0, 0);
        n.put("ObjectData.getAttributes", data::getAttributes);
        n.put("ObjectData.getVertices", data::getVertices);
        n.put("ObjectData.getRelations", data::getRelations);
        n.put("ObjectData.getDocuments", data::getDocuments);
        n.put("ObjectData.getEdges", data::getEdges);
        n.put("ObjectData.getHatches", data::getHatches);
        n.put("ObjectData.getSymbols", data::getSymbols);
        n.put("ObjectData.getTexts", data::getTexts);
        return n;
    }

    /**
     * The line of the NativeException each native raises from inside a conversion, where it
     * does not simply work: whatever would end the stream, take its next object or release the
     * module under the conversion.
     */
    private static Integer refusal(String outer, String nested) {
        switch (nested) {
            case "KXPool.unloadModule":
                return 161;
            case "ImportFramework.closeInterface":
            // An open on the open interface closes it first, which waits for this thread.
            case "ImportFramework.openInterface":
                return 240;
            case "ImportFramework.filterKartexObjects":
            case "ObjectStore.getNextObject":
            case "ZentoObjectStore.getNextObject":
            case "KartexObjectStore.getNextObject":
                return outer.equals("stream") ? 848 : null;
            default:
                return null;
        }
    }

    static Stream<Arguments> cases() {
        List<Arguments> cases = new ArrayList<>();
        for (String outer : List.of("stream", "map"))
            for (String nested : new ReentryTest().natives().keySet()) cases.add(Arguments.of(outer, nested));
        return cases.stream();
    }

    private static void onNextCallBack(Runnable action) throws Exception {
        Class.forName("vorn.testfixture.CallBack").getMethod("once", Runnable.class).invoke(null, action);
    }

    /** Runs `body` on a thread of its own, failing the test when it does not end within the bound. */
    private static <T> T bounded(Supplier<T> body) throws Exception {
        AtomicReference<T> result = new AtomicReference<>();
        AtomicReference<Throwable> thrown = new AtomicReference<>();
        Thread t = new Thread(() -> {
            try {
                result.set(body.get());
            } catch (Throwable e) {
                thrown.set(e);
            }
        });
        t.setDaemon(true);
        t.start();
        t.join(BOUND.toMillis());
        assertFalse(t.isAlive(), "the outer call hangs");
        if (thrown.get() != null) throw new AssertionError("the outer call failed", thrown.get());
        return result.get();
    }

    private static void assertWhole(AttrData[] attributes) {
        assertEquals(1, attributes.length);
        assertEquals("WRACAJ", attributes[0].getText1());
        assertEquals("tak", attributes[0].getText2());
    }

    @ParameterizedTest(name = "{1} inside the conversion of a {0}")
    @MethodSource("cases")
    void everyNativeWorksOrRaisesFromInsideAConstructor(String outer, String nested) throws Exception {
        Supplier<Object> call = natives().get(nested);
        AtomicReference<Object> nestedResult = new AtomicReference<>();
        AtomicReference<Throwable> nestedThrown = new AtomicReference<>();
        AtomicReference<Boolean> ran = new AtomicReference<>(false);
        onNextCallBack(() -> {
            ran.set(true);
            try {
                nestedResult.set(call.get());
            } catch (Throwable e) {
                nestedThrown.set(e);
            }
        });

        if (outer.equals("stream")) {
            KartexObjectStore store = ImportFramework.filterKartexObjects("T", "K", false, 0);
            assertNotNull(store);
            KartexObject first = bounded(store::getNextObject);
            assertNotNull(first);
            assertWhole(first.getAttributes());
            assertTrue(ran.get(), "the constructor never called back");
            // The stream goes on: the object converted was not handed back under its conversion.
            for (int i = 1; i < 3; i++) {
                KartexObject next = bounded(store::getNextObject);
                assertNotNull(next, "object " + i);
                assertWhole(next.getAttributes());
            }
            assertNull(bounded(store::getNextObject));
        } else {
            KartexObject[] answer = bounded(() -> KXFunctions.getObjects("", 0, null, null, queryConnection));
            assertNotNull(answer);
            assertEquals(2, answer.length);
            for (KartexObject o : answer) {
                assertEquals("MAPA", o.getIdentifier());
                assertWhole(o.getAttributes());
            }
            assertTrue(ran.get(), "the constructor never called back");
        }

        Integer refused = refusal(outer, nested);
        Throwable e = nestedThrown.get();
        if (refused != null) {
            assertTrue(e instanceof NativeException, nested + " was not refused: " + nestedResult.get() + " / " + e);
            assertEquals(refused.intValue(), ((NativeException) e).getLineNumber(), e.toString());
        } else if (e != null) {
            fail(nested + " failed from inside the conversion", e);
        } else {
            checkWhatItGave(outer, nested, nestedResult.get());
        }
    }

    /** What the natives that work give from inside the conversion. */
    private void checkWhatItGave(String outer, String nested, Object result) {
        switch (nested) {
            case "KXPool.loadModule":
                assertEquals(module, result);
                break;
            case "KXFunctions.getObjects":
            case "KXFunctions.getObjectsWithStatistics": {
                KartexObject[] objects = (KartexObject[]) result;
                assertEquals(3, objects.length);
                for (KartexObject o : objects) assertEquals("WEWN", o.getIdentifier());
                break;
            }
            case "ObjectData.getAttributes":
                if (outer.equals("stream")) {
                    // The parts of the object being converted.
                    Attribute[] parts = (Attribute[]) result;
                    assertEquals(1, parts.length);
                    assertEquals("WRACAJ", parts[0].getText1());
                } else {
                    assertNull(result);
                }
                break;
            case "ImportFramework.getVersion":
                assertNotEquals(null, result);
                break;
            default:
                break;
        }
    }
}
