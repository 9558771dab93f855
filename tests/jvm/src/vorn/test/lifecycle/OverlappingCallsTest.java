package vorn.test.lifecycle;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.time.Duration;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.AfterEach;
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
 * Calls that overlap although the server should not overlap them: none of them crashes,
 * hangs or hands anything back twice.
 */
@ExtendWith(ModuleTest.class)
class OverlappingCallsTest {
    private final List<Throwable> failures = Collections.synchronizedList(new ArrayList<>());

    @AfterEach
    void close() {
        try {
            ImportFramework.closeInterface();
        } catch (NativeException e) {
            // a module released under the interface's feet is reported here
        }
        assertEquals(List.of(), failures);
    }

    private Thread start(Runnable body) {
        Thread t = new Thread(() -> {
            try {
                body.run();
            } catch (Throwable e) {
                failures.add(e);
            }
        });
        t.start();
        return t;
    }

    private static void join(Thread t) throws InterruptedException {
        t.join(Duration.ofSeconds(30).toMillis());
        assertFalse(t.isAlive(), "a thread hangs");
    }

    @Test
    void releasingTheModuleWaitsForTheMapQueriesInFlight() throws Exception {
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
        TestModule.connect().numbered(1);
        TestModule.getObjects().delayMicros(2_000).answer(Answer.copies(Records.kartexObject("K", "ID")
                .edges(Records.edge().points(Records.point(1, 2, 0, 0))), 20));
        AtomicInteger answered = new AtomicInteger();
        List<Thread> threads = new ArrayList<>();
        for (int i = 0; i < 8; i++) {
            long connection = KXConnection.connect("operator");
            threads.add(start(() -> {
                for (KartexObject[] answer; (answer = KXFunctions.getObjects("", 0, null, null, connection)) != null; ) {
                    assertEquals(20, answer.length);
                    answered.incrementAndGet();
                }
            }));
        }
        long deadline = System.nanoTime() + Duration.ofSeconds(20).toNanos();
        while (TestModule.count(Call.Entry.GET_OBJECTS_EXT) < 40 && System.nanoTime() < deadline) Thread.sleep(1);
        assertTrue(KXPool.unloadModule(module));
        for (Thread t : threads) join(t);
        // Every query the module answered got its answer converted and handed back.
        assertEquals(TestModule.count(Call.Entry.GET_OBJECTS_EXT), answered.get());
        assertEquals(answered.get(), TestModule.count(Call.Entry.FREE_GET_OBJECTS));
    }

    /** A stream read on one thread while another ends it in one of three ways. */
    @ParameterizedTest
    @ValueSource(strings = {"closeInterface", "filterKartexObjects", "unloadModule"})
    void aStreamEndedUnderItsReaderEndsForTheReader(String ender) throws Exception {
        TestModule.command(10).answer(Answer.statusList(100_000, "K", "ID", 1));
        TestModule.command(6).delayMicros(100).answer(Records.kartexObject().attributes(Records.attribute("A", "B")));
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());  // the same mapping again
        KartexObjectStore filtered = ImportFramework.filterKartexObjects("T", "K", false, 0);
        AtomicInteger read = new AtomicInteger();
        Thread reader = start(() -> {
            KartexObjectStore store = new KartexObjectStore(filtered.getCount());
            while (store.getNextObject() != null) read.incrementAndGet();
        });
        assertTrue(TestModule.awaitCount(Call.Entry.FREE_COOKIE, 6, 50, Duration.ofSeconds(20)));
        switch (ender) {
            case "closeInterface":
                ImportFramework.closeInterface();
                break;
            case "filterKartexObjects":
                TestModule.command(10).answer(Answer.statusList(3, "K", "NOWY", 1));
                KartexObjectStore again = ImportFramework.filterKartexObjects("T", "K", false, 0);
                assertEquals(3, again.getCount());
                break;
            default:
                // Both mappings go: the second release is the last and ends the stream.
                assertTrue(KXPool.unloadModule(module));
                assertTrue(KXPool.unloadModule(module));
                module = 0;
                break;
        }
        join(reader);
        assertTrue(read.get() < 100_000, "the reader saw the end of the stream");
        if (module != 0) KXPool.unloadModule(module);
        if (!ender.equals("closeInterface")) {
            try {
                ImportFramework.closeInterface();
            } catch (NativeException e) {
                assertEquals(158, e.getLineNumber());  // its module was released already
            }
        }
        assertEquals(1, TestModule.releases(10).size() - (ender.equals("filterKartexObjects") ? 1 : 0));
    }

    @Test
    void twoReadersShareOneStreamAndEveryObjectGoesBackOnce() throws Exception {
        int n = 20_000;
        TestModule.callLogLimit(0);
        TestModule.command(10).answer(Answer.statusList(n, "K", "ID", 1));
        TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("A", "B")));
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        KartexObjectStore filtered = ImportFramework.filterKartexObjects("T", "K", false, 0);
        Set<String> seen = Collections.synchronizedSet(new HashSet<>());
        AtomicReference<String> twice = new AtomicReference<>();
        List<Thread> readers = new ArrayList<>();
        for (int i = 0; i < 2; i++) {
            readers.add(start(() -> {
                KartexObjectStore store = new KartexObjectStore(filtered.getCount());
                for (KartexObject o; (o = store.getNextObject()) != null; )
                    if (!seen.add(o.getIdentifier())) twice.set(o.getIdentifier());
            }));
        }
        for (Thread t : readers) join(t);
        assertNull(twice.get(), "an object came twice");
        assertEquals(n, seen.size());
        assertEquals(n, TestModule.count(Call.Entry.FREE_COOKIE, 6));
        assertEquals(1, TestModule.count(Call.Entry.FREE_COOKIE, 10));
    }
}
