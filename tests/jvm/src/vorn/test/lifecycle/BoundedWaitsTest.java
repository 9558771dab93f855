package vorn.test.lifecycle;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.eservice.extimp.NativeException;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Every wait of the library ends: against a module call that never returns (a held call of the
 * test module) or a server constructor that does not return for a while, each call that waits
 * gives up within its bound and says so, or is ended by the close or the release that ends
 * what it waits for; a close that cannot close leaves the interface open for a later one. In a
 * JVM whose class path starts with the reentry fixture (its constructor runs the test's action).
 */
@ExtendWith(ModuleTest.class)
class BoundedWaitsTest {
    /** The store's patience for its reader lock, as line 850 says it. */
    private static final int READER_PATIENCE_SECONDS = 10;
    /** The bounds with slack for a loaded machine. */
    private static final Duration READER_BOUND = Duration.ofSeconds(READER_PATIENCE_SECONDS + 8);
    private static final Duration CLOSE_BOUND = Duration.ofSeconds(5);
    private static final Duration JOIN_BOUND = Duration.ofSeconds(30);

    /** Runs `call` on this thread: it must return (or throw) within `bound`; what it threw, or null. */
    private static Throwable within(Duration bound, String what, Callable<?> call) {
        long start = System.nanoTime();
        Throwable thrown = null;
        try {
            call.call();
        } catch (Throwable e) {
            thrown = e;
        }
        long took = (System.nanoTime() - start) / 1_000_000;
        System.out.println(what + ": " + took + " ms" + (thrown == null ? "" : ", " + thrown));
        assertTrue(took < bound.toMillis(), what + " took " + took + " ms");
        return thrown;
    }

    private static NativeException reportedAt(int line, Throwable thrown) {
        assertTrue(thrown instanceof NativeException, "expected a NativeException, got " + thrown);
        NativeException e = (NativeException) thrown;
        assertEquals(line, e.getLineNumber(), e.toString());
        return e;
    }

    /** The stream is busy: the text of line 850, naming the native that gave up. */
    private static void assertBusy(Throwable thrown, String native_) {
        NativeException e = reportedAt(850, thrown);
        assertEquals("Strumień obiektów jest zajęty.", e.getShortMessage());
        assertEquals("Inny wątek korzysta ze strumienia obiektów od ponad " + READER_PATIENCE_SECONDS
                + " s (czeka na moduł albo na konstruktor klasy serwera); wywołanie zostało przerwane.",
                e.getDetailMessage());
        assertTrue(e.getFunctionName().endsWith(native_), e.getFunctionName());
    }

    private static void open() {
        TestModule.connect().numbered(1);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
    }

    /** The interface is still open: a close now (nothing held any more) closes it for real. */
    private static void assertClosesNow() {
        long before = TestModule.count(Call.Entry.DISCONNECT);
        assertTrue(ImportFramework.closeInterface(), "a later close closes");
        assertEquals(before + 1, TestModule.count(Call.Entry.DISCONNECT), "the connection went");
        assertFalse(ImportFramework.closeInterface(), "nothing is open any more");
    }

    /** What another thread does to the stream while its reader lock is held. */
    private static Callable<?> otherCall(String which) {
        switch (which) {
            case "getNextObject":
                return () -> new KartexObjectStore(3).getNextObject();
            case "getAttributes":
                return () -> new ObjectData("X", 0, 0, 0, 0, 0, 0, 0, 0, 1).getAttributes();
            case "filterKartexObjects":
                return () -> ImportFramework.filterKartexObjects("T", "K", false, 0);
            default:
                throw new IllegalArgumentException(which);
        }
    }

    private static String nativeName(String which) {
        switch (which) {
            case "getNextObject":
                return "KartexObjectStore_getNextObject";
            case "getAttributes":
                return "ObjectData_getAttributes";
            default:
                return "ImportFramework_" + which;
        }
    }

    /**
     * A reader's hand-back of the object before (EDIFreeVornCookie 6) never returns, under the
     * reader lock: another thread's stream call gives up within the store's patience and says
     * so; a close gives up within its own, having stopped the stream, and leaves the interface
     * open; let go, the reader sees the stream's end and a close closes.
     */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"getNextObject", "getAttributes", "filterKartexObjects"})
    void aHandBackThatNeverReturnsHoldsNoOtherCallForEver(String which) throws Exception {
        open();
        TestModule.command(10).answer(Answer.statusList(3, "K", "ID", 1));
        TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("A", "b")));
        ObjectStore store = new ObjectStore(ImportFramework.filterKartexObjects("T", "K", false, 0).getCount());
        assertEquals("ID2", store.getNextObject().getIdentifier());
        TestModule.release(6).once().holds();
        Background<ObjectData> reader = new Background<>(store::getNextObject);
        assertTrue(TestModule.awaitHeld(1, JOIN_BOUND));

        assertBusy(within(READER_BOUND, which, otherCall(which)), nativeName(which));
        reportedAt(158, within(CLOSE_BOUND, "closeInterface", ImportFramework::closeInterface));

        TestModule.releaseHeld();
        assertNull(reader.join(JOIN_BOUND), "the close stopped the stream");
        assertClosesNow();
    }

    /** The same for a list request (command 10) that never returns, made under the reader lock. */
    @Test
    void aListRequestThatNeverReturnsHoldsNoOtherCallForEver() throws Exception {
        open();
        TestModule.command(10).holds().answer(Answer.statusList(3, "K", "ID", 1));
        Background<KartexObjectStore> filter =
                new Background<>(() -> ImportFramework.filterKartexObjects("T", "K", false, 0));
        assertTrue(TestModule.awaitHeld(1, JOIN_BOUND));

        assertBusy(within(READER_BOUND, "getNextObject", otherCall("getNextObject")), nativeName("getNextObject"));
        reportedAt(158, within(CLOSE_BOUND, "closeInterface", ImportFramework::closeInterface));

        TestModule.releaseHeld();
        assertNotNull(filter.join(JOIN_BOUND));
        assertClosesNow();
    }

    /**
     * A reader waits for a fetch that never returns: that is a wait for the module, which the
     * close ends (the reader sees the end of the stream); the close itself leaves the worker
     * inside and the interface open, and once the fetch returns a close closes.
     */
    @Test
    void aReaderOfAFetchThatNeverReturnsIsEndedByTheClose() throws Exception {
        open();
        TestModule.command(10).answer(Answer.statusList(3, "K", "ID", 1));
        TestModule.command(6).holds();
        KartexObjectStore store = ImportFramework.filterKartexObjects("T", "K", false, 0);
        assertTrue(TestModule.awaitHeld(1, JOIN_BOUND));
        Background<Object> reader = new Background<>(store::getNextObject);

        reportedAt(158, within(CLOSE_BOUND, "closeInterface", ImportFramework::closeInterface));
        assertNull(reader.join(JOIN_BOUND), "the reader sees the end of the stream");
        assertEquals(0, TestModule.count(Call.Entry.DISCONNECT), "the worker's connection stays");

        TestModule.releaseHeld();
        assertTrue(TestModule.awaitCount(Call.Entry.FREE_COOKIE, 10, 1, JOIN_BOUND), "the worker gave the list back");
        assertClosesNow();
    }

    /**
     * A close while another thread's reader is inside a server constructor for three seconds:
     * it gives up and closes nothing; once the reader is done, a second close disconnects and
     * releases the module.
     */
    @Test
    void aCloseThatGaveUpLeavesTheInterfaceForTheNextClose() throws Exception {
        open();
        TestModule.command(10).answer(Answer.statusList(3, "K", "ID", 1));
        TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("WRACAJ", "tak")));
        KartexObjectStore store = ImportFramework.filterKartexObjects("T", "K", false, 0);
        Class.forName("vorn.testfixture.CallBack").getMethod("once", Runnable.class).invoke(null,
                (Runnable) () -> {
                    try {
                        Thread.sleep(3000);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                });
        Background<Object> reader = new Background<>(store::getNextObject);
        long deadline = System.nanoTime() + JOIN_BOUND.toNanos();
        while (TestModule.count(Call.Entry.VORN, 6) == 0 && System.nanoTime() < deadline) Thread.sleep(1);
        Thread.sleep(200);  // into the constructor

        reportedAt(158, within(CLOSE_BOUND, "closeInterface", ImportFramework::closeInterface));
        assertEquals(0, TestModule.count(Call.Entry.DISCONNECT));
        assertNotNull(reader.join(JOIN_BOUND), "the reader got its object");
        assertClosesNow();
    }

    private static Path freshRelay() throws IOException {
        Path dir = Files.createTempDirectory("vornimp-relay-");
        dir.toFile().deleteOnExit();
        Path copy = dir.resolve(TestModule.relayFileName());
        Files.copy(Paths.get(TestModule.dir(), TestModule.relayFileName()), copy);
        copy.toFile().deleteOnExit();
        return copy;
    }

    /**
     * Every table of entry points held by a map query that never returns, each into a load of its
     * own of a module whose mappings were all released: a further load waits for a free table a
     * bounded time, and for the calls into its module another, then fails and says so.
     */
    @Test
    void aLoadWhileEveryTableIsHeldFailsWithinItsBound() throws Exception {
        Path relay = freshRelay();
        String dir = relay.getParent().toString(), file = relay.getFileName().toString();
        TestModule.connect().numbered(1);
        TestModule.getObjects().holds().answer(Answer.copies(Records.kartexObject("K", "ID"), 1));
        List<Background<Object>> queries = new ArrayList<>();
        long module = 0;
        for (int i = 0; i < 16; i++) {
            module = KXPool.loadModule(dir, file);
            assertNotEquals(0, module);
            long connection = KXConnection.connect("operator");
            queries.add(new Background<>(() -> KXFunctions.getObjects("", 0, null, null, connection)));
            assertTrue(TestModule.awaitHeld(i + 1, JOIN_BOUND));
        }
        // Every mapping released; the last release waits for the queries a bounded time and
        // leaves the module mapped for them.
        for (int i = 0; i < 15; i++) assertTrue(KXPool.unloadModule(module));
        final long last = module;
        reportedAt(158, within(CLOSE_BOUND, "unloadModule", () -> KXPool.unloadModule(last)));
        Throwable failed = within(Duration.ofSeconds(4), "loadModule", () -> KXPool.loadModule(dir, file));
        NativeException e = reportedAt(135, failed);
        assertEquals("Nie można załadować modułu.", e.getShortMessage());

        TestModule.releaseHeld();
        for (Background<Object> q : queries) assertNotNull(q.join(JOIN_BOUND));
    }
}
