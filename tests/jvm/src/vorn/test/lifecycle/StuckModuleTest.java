package vorn.test.lifecycle;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.KartexObject;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Module management while a call is inside the module, on a copy of the relay module made for
 * each test (the kit never maps it, so a release really unmaps it): a release waits for the
 * calls in flight, but only a bounded time; a call that stays inside leaves the module mapped,
 * the release says so and returns; a load never waits.
 */
@ExtendWith(ModuleTest.class)
class StuckModuleTest {
    /** How long a release may take: the library's patience (a second) and some slack. */
    private static final Duration RELEASE_BOUND = Duration.ofSeconds(4);
    private static final Duration LOAD_BOUND = Duration.ofMillis(500);
    private static final Duration JOIN_BOUND = Duration.ofSeconds(20);

    /** A fresh copy of the relay in a directory of its own: its path. */
    private static Path freshRelay() throws IOException {
        Path dir = Files.createTempDirectory("vornimp-relay-");
        dir.toFile().deleteOnExit();
        Path copy = dir.resolve(TestModule.relayFileName());
        Files.copy(Paths.get(TestModule.dir(), TestModule.relayFileName()), copy);
        copy.toFile().deleteOnExit();
        return copy;
    }

    private static boolean mapped(Path library) throws IOException {
        String real = library.toRealPath().toString();
        return Files.readAllLines(Paths.get("/proc/self/maps")).stream().anyMatch(l -> l.endsWith(real));
    }

    private static long load(Path relay) {
        return KXPool.loadModule(relay.getParent().toString(), relay.getFileName().toString());
    }

    private static long millisSince(long start) {
        return (System.nanoTime() - start) / 1_000_000;
    }

    /** `what` returns within `bound`; its result. */
    private static <T> T within(Duration bound, String what, Supplier<T> call) {
        long start = System.nanoTime();
        T result = call.get();
        long took = millisSince(start);
        assertTrue(took < bound.toMillis(), what + " took " + took + " ms");
        return result;
    }

    private static void assertNotReleased(NativeException e) {
        assertEquals(158, e.getLineNumber(), e.toString());
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"unloadModule", "closeInterface"})
    void aMapQueryStuckInTheModuleHoldsUpNoReleaseAndNoLoad(String release) throws Exception {
        Path relay = freshRelay();
        TestModule.connect().numbered(1);
        assertTrue(ImportFramework.openInterface(relay.getParent().toString(), relay.getFileName().toString(), "operator"));
        long module = load(relay);  // the interface's mapping, once more
        assertNotEquals(0, module);
        TestModule.getObjects().holds().answer(Answer.copies(Records.kartexObject("K", "ID"), 3));
        Background<KartexObject[]> query = new Background<>(() -> KXFunctions.getObjects("", 0, null, null, 1));
        assertTrue(TestModule.awaitHeld(1, JOIN_BOUND));

        // A load never waits for the call: the call goes on with the table it holds.
        long again = within(LOAD_BOUND, "a load", () -> load(relay));
        assertEquals(module, again);
        assertTrue(within(LOAD_BOUND, "a release of a mapping that is not the last", () -> KXPool.unloadModule(again)));
        // The last mapping: waits a bounded time, then leaves the module mapped and says so.
        assertTrue(KXPool.unloadModule(module));
        NativeException e = assertThrows(NativeException.class, () -> within(RELEASE_BOUND, release, () ->
                release.equals("unloadModule") ? KXPool.unloadModule(module) : ImportFramework.closeInterface()));
        assertNotReleased(e);
        assertTrue(mapped(relay), "the module went with a call inside it");
        // The interface's module was released under it already: its close says so at once.
        if (release.equals("unloadModule"))
            assertNotReleased(assertThrows(NativeException.class,
                    () -> within(LOAD_BOUND, "closeInterface", ImportFramework::closeInterface)));
        assertFalse(within(LOAD_BOUND, "a close with nothing open", ImportFramework::closeInterface));

        TestModule.releaseHeld();
        KartexObject[] answer = query.join(JOIN_BOUND);
        assertEquals(3, answer.length);
        assertEquals(1, TestModule.count(Call.Entry.FREE_GET_OBJECTS));
    }

    @Test
    void aStreamFetchStuckInTheModuleHoldsUpNoReleaseAndNoLoad() throws Exception {
        Path relay = freshRelay();
        assertTrue(ImportFramework.openInterface(relay.getParent().toString(), relay.getFileName().toString(), "operator"));
        TestModule.command(10).answer(Answer.statusList(3, "K", "ID", 1));
        TestModule.command(6).holds();
        KartexObjectStore store = ImportFramework.filterKartexObjects("T", "K", false, 0);
        assertEquals(3, store.getCount());
        assertTrue(TestModule.awaitHeld(1, JOIN_BOUND));
        Background<KartexObject> reader = new Background<>(store::getNextObject);

        long module = within(LOAD_BOUND, "a load", () -> load(relay));
        assertNotEquals(0, module);
        assertTrue(within(LOAD_BOUND, "a release of a mapping that is not the last", () -> KXPool.unloadModule(module)));
        NativeException e = assertThrows(NativeException.class,
                () -> within(RELEASE_BOUND, "closeInterface", ImportFramework::closeInterface));
        assertNotReleased(e);
        // The reader that waited for the object sees the end of the stream.
        assertNull(reader.join(JOIN_BOUND));
        assertTrue(mapped(relay), "the module went with the worker inside it");
        assertEquals(0, TestModule.count(Call.Entry.DISCONNECT), "the worker's connection was closed under it");

        // Let out, the worker hands back what it fetched and the list.
        TestModule.releaseHeld();
        assertTrue(TestModule.awaitCount(Call.Entry.FREE_COOKIE, 10, 1, JOIN_BOUND));
        assertTrue(TestModule.awaitCount(Call.Entry.FREE_COOKIE, 6, 1, JOIN_BOUND));
    }

    /**
     * A filter inside its list request when the last mapping goes: the release waits for it, and
     * the stream it then starts ends before the module is unmapped, its blocks handed back while
     * the module is still there (the worker would otherwise fetch from an unmapped module).
     */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"unloadModule", "closeInterface"})
    void aStreamStartedWhileTheLastMappingGoesEndsBeforeTheModuleDoes(String release) throws Exception {
        Path relay = freshRelay();
        long module = 0;
        if (release.equals("unloadModule")) module = load(relay);
        else assertTrue(ImportFramework.openInterface(relay.getParent().toString(), relay.getFileName().toString(), "operator"));
        TestModule.command(10).holds().answer(Answer.statusList(50, "K", "ID", 1));
        TestModule.command(6).delayMicros(20_000);
        Background<KartexObjectStore> filter = new Background<>(() -> ImportFramework.filterKartexObjects("T", "K", false, 0));
        assertTrue(TestModule.awaitHeld(1, JOIN_BOUND));

        long m = module;
        Background<Boolean> released = new Background<>(() -> release.equals("unloadModule")
                ? KXPool.unloadModule(m) : ImportFramework.closeInterface());
        Thread.sleep(100);  // the release now waits for the filter
        TestModule.releaseHeld();
        KartexObjectStore store = filter.join(JOIN_BOUND);
        assertEquals(50, store.getCount());
        assertTrue(released.join(RELEASE_BOUND), release);
        assertFalse(mapped(relay), "the module stayed mapped");
        // The stream ended with the module: its list and every object fetched went back.
        long fetched = TestModule.count(Call.Entry.VORN, 6);
        assertTrue(fetched < 50, "the stream read on: " + fetched);
        assertEquals(1L, TestModule.count(Call.Entry.FREE_COOKIE, 10));
        assertEquals(fetched, TestModule.count(Call.Entry.FREE_COOKIE, 6));
        assertNull(store.getNextObject());
    }

    /**
     * A command inside the module while the interface is closed and opened again on another
     * connection: its failure carries the module's text for the connection the command went to.
     */
    @Test
    void aFailuresTextComesFromTheConnectionItsCommandWentTo() throws Exception {
        long extra = KXPool.loadModule(TestModule.dir(), TestModule.fileName());  // the close's mapping is not the last
        assertNotEquals(0, extra);
        TestModule.connect().numbered(1);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        TestModule.command(11).holds().fails("brak danych na połączeniu 1");
        Background<Throwable> query = new Background<>(() -> {
            try {
                return ImportFramework.getDeleteObjects("x") == null ? null : new AssertionError("an answer");
            } catch (NativeException e) {
                return e;
            }
        });
        try {
            assertTrue(TestModule.awaitHeld(1, JOIN_BOUND));
            assertTrue(within(RELEASE_BOUND, "closeInterface", ImportFramework::closeInterface));
            assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
            TestModule.releaseHeld();

            Throwable failed = query.join(JOIN_BOUND);
            assertTrue(failed instanceof NativeException, String.valueOf(failed));
            assertEquals("Błąd podczas pobierania obiektów do usuniecia -> [brak danych na połączeniu 1]",
                    ((NativeException) failed).getDetailMessage());
            assertEquals(1, TestModule.commands(11).get(0).connection());
        } finally {
            TestModule.releaseHeld();
            ImportFramework.closeInterface();
            KXPool.unloadModule(extra);
        }
    }

    /** A call that returns within the patience is waited for, and then the module really goes. */
    @Test
    void aReleaseWaitsForTheCallsInFlightThenUnmapsTheModule() throws Exception {
        Path relay = freshRelay();
        long module = load(relay);
        long connection = KXConnection.connect("operator");
        TestModule.getObjects().delayMicros(300_000).answer(Answer.copies(Records.kartexObject("K", "ID"), 2));
        Background<KartexObject[]> query = new Background<>(
                () -> KXFunctions.getObjects("", 0, null, null, connection));
        long deadline = System.nanoTime() + JOIN_BOUND.toNanos();
        while (TestModule.count(Call.Entry.GET_OBJECTS_EXT) == 0 && System.nanoTime() < deadline) Thread.sleep(1);
        assertEquals(1, TestModule.count(Call.Entry.GET_OBJECTS_EXT));
        assertTrue(mapped(relay));

        assertTrue(within(RELEASE_BOUND, "unloadModule", () -> KXPool.unloadModule(module)));
        assertFalse(mapped(relay), "the module stayed mapped");
        assertEquals(2, query.join(JOIN_BOUND).length);
        assertEquals(1, TestModule.count(Call.Entry.FREE_GET_OBJECTS));
        // The table went with the module: a query now finds no module.
        assertNull(KXFunctions.getObjects("", 0, null, null, connection));
    }
}
