package vorn.test.stream;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.common.Failures.reported;
import static vorn.test.common.StreamTrace.callerTrace;
import static vorn.test.stream.Session.assertCount;

import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Function;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.ZentoObject;
import vorn.server.kxgraphics.KXPool;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.Layout;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** getNextObject of the three store classes: order, hand-backs, failures and the stream's end. */
@ExtendWith(ModuleTest.class)
class IterationTest {
    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(Session.CONNECTION);

    @Test
    void objectsArriveLastListEntryFirstAndEachGoesBackBeforeTheNext() {
        TestModule.command(10).answer(Records.objectStatus("K1", "A", 1), Records.objectStatus("K2", "B", 1),
                Records.objectStatus("K3", "C", 1));
        TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("N", "v")));
        ObjectStore store = new ObjectStore(Session.filter().getCount());

        String[] expected = {"C", "B", "A"};
        for (int i = 0; i < 3; i++) {
            ObjectData o = store.getNextObject();
            assertEquals(expected[i], o.getIdentifier());
            assertEquals(1, o.getAttributeCount());
            assertEquals(i, TestModule.releases(6).size(), "the previous object went back first");
        }
        assertNull(store.getNextObject());
        assertEquals(List.of("vorn 10", "free 6", "free 6", "free 6", "free 10"), callerTrace());

        // Each fetch asked for one listed object, with its code and identifier.
        List<String> fetched = new ArrayList<>();
        for (Call c : TestModule.commands(6)) {
            assertEquals(Session.CONNECTION, c.connection());
            assertEquals(Layout.current().objectSize, c.request().size());
            fetched.add(c.fetchCode() + "/" + c.fetchIdentifier());
        }
        assertEquals(List.of("K3/C", "K2/B", "K1/A"), fetched);

        assertNull(store.getNextObject(), "after the end: at once, and nothing more is handed back");
        assertCount(1, Call.Entry.FREE_COOKIE, 10);
    }

    @Test
    void aFailedObjectThrowsAndTheStreamGoesOn() {
        Object[][] cases = {
            {(Function<Long, Object>) n -> new ObjectStore(n).getNextObject(),
                "Java_vorn_admin_extimp_ObjectStore_getNextObject", 866, "zły obiekt"},
            {(Function<Long, Object>) n -> new ZentoObjectStore(n).getNextObject(),
                "Java_vorn_admin_extimp_ZentoObjectStore_getNextObject", 883, "zły obiekt"},
            {(Function<Long, Object>) n -> new KartexObjectStore(n).getNextObject(),
                "Java_vorn_admin_extimp_KartexObjectStore_getNextObject", 901, null},
        };
        for (Object[] c : cases) {
            @SuppressWarnings("unchecked")
            Function<Long, Object> next = (Function<Long, Object>) c[0];
            TestModule.command(10).answer(Answer.statusList(3, "K", "ID", 1));
            TestModule.fetch("ID1").fails(5, (String) c[3]);
            long count = Session.filter().getCount();

            assertTrue(next.apply(count) != null);
            NativeException e = assertThrows(NativeException.class, () -> next.apply(count));
            String detail = "Pobieranie obiektu o identyfikatorze ID1 generuje błąd ["
                    + (c[3] == null ? "5" : c[3]) + "].";
            assertEquals(reported("Próba importu obiektu zakończyła się błędem.", detail, (String) c[1],
                    (Integer) c[2]), e.toString());
            assertTrue(next.apply(count) != null, "the object after the failed one");
            assertNull(next.apply(count));
            TestModule.assertBalanced();
        }
    }

    @Test
    void objectsWithoutContentAreNotFetchedAndTheStoreClassOnlyChoosesTheJavaClass() {
        TestModule.command(10).answer(Answer.statusList(3, "KÓD", "ID", 4));
        long count = Session.filter().getCount();

        ObjectData data = new ObjectStore(count).getNextObject();
        assertEquals(new ObjectData("ID2", 0, 0, 0, 0, 0, 0, 0, 0, 4), data);
        assertNull(data.getAttributes());
        assertNull(data.getTexts());
        ZentoObject zento = new ZentoObjectStore(count).getNextObject();
        assertEquals(new ZentoObject(true, "ID1", "KÓD", null, null, null, null, null), zento);
        KartexObject kartex = new KartexObjectStore(count).getNextObject();
        assertEquals(new KartexObject(true, "ID0", "KÓD", (byte) 0, null, null, null, null, null, null,
                null, null), kartex);
        assertNull(new ZentoObjectStore(count).getNextObject());

        assertCount(0, Call.Entry.VORN, 6);
        assertCount(0, Call.Entry.FREE_COOKIE, 6);
        assertCount(1, Call.Entry.FREE_COOKIE, 10);
    }

    @Test
    void withoutAStreamGetNextObjectReturnsNullAtOnce() {
        assertNull(new ObjectStore(0).getNextObject());
        assertNull(new ZentoObjectStore(0).getNextObject());
        assertNull(new KartexObjectStore(0).getNextObject());
        assertNull(new ObjectData("x", 1, 1, 1, 1, 1, 1, 1, 1, 1).getAttributes());
        assertEquals(0, TestModule.count(Call.Entry.VORN));
        assertEquals(0, TestModule.count(Call.Entry.FREE_COOKIE));
    }

    @Test
    void aNewFilterEndsTheUnfinishedStreamFirst() {
        TestModule.command(10).once().answer(Answer.statusList(50, "A", "OLD", 1));
        TestModule.command(6).delayMicros(200);
        long first = Session.filter().getCount();
        new ObjectStore(first).getNextObject();
        new ObjectStore(first).getNextObject();

        TestModule.command(10).answer(Answer.statusList(4, "B", "ID", 1));
        ObjectStore second = new ObjectStore(Session.filter().getCount());
        List<String> trace = callerTrace();
        assertEquals("free 10", trace.get(trace.lastIndexOf("vorn 10") - 1),
                "the first list went back before the second was asked for: " + trace);
        assertEquals(Session.reversed(4), Session.identifiers(second));
        assertCount(2, Call.Entry.FREE_COOKIE, 10);
        assertEquals(TestModule.count(Call.Entry.VORN, 6), TestModule.count(Call.Entry.FREE_COOKIE, 6));
    }

    @Test
    void releasingTheModuleEndsTheStreamFirst() {
        TestModule.command(10).answer(Answer.statusList(1000, "K", "ID", 1));
        TestModule.command(6).delayMicros(100);
        ObjectStore store = new ObjectStore(Session.filter().getCount());
        store.getNextObject();

        // Another mapping of the same module comes and goes: the interface still holds the module.
        KXPool.unloadModule(KXPool.loadModule(TestModule.dir(), TestModule.fileName()));
        assertEquals("ID998", store.getNextObject().getIdentifier());

        Session.close();
        TestModule.assertBalanced();
        long fetched = TestModule.count(Call.Entry.VORN, 6);
        sleep(20);
        assertEquals(fetched, TestModule.count(Call.Entry.VORN, 6), "no worker after the release");
        assertNull(store.getNextObject());
    }

    @Test
    void theWorkerStaysAtMostOneHundredObjectsAhead() {
        TestModule.command(10).answer(Answer.statusList(1000, "K", "ID", 1));
        ObjectStore store = new ObjectStore(Session.filter().getCount());
        assertTrue(TestModule.awaitCount(Call.Entry.VORN, 6, 100, Duration.ofSeconds(10)));
        sleep(50);
        assertCount(100, Call.Entry.VORN, 6);

        long taken = 0;
        while (store.getNextObject() != null) {
            taken++;
            long ahead = TestModule.count(Call.Entry.VORN, 6) - taken;
            assertTrue(ahead <= 100, ahead + " ahead after " + taken);
            if (taken % 10 == 0) sleep(1);
        }
        assertEquals(1000, taken);
    }

    @Test
    void theGettersReadTheStreamsCurrentObject() {
        TestModule.command(10).answer(Answer.statusList(2, "K", "ID", 1));
        TestModule.fetch("ID1").answer(Records.kartexObject().attributes(Records.attribute("A", "first")));
        TestModule.fetch("ID0").answer(Records.kartexObject().attributes(Records.attribute("A", "second"),
                Records.attribute("B", "second")));
        ObjectStore store = new ObjectStore(Session.filter().getCount());

        ObjectData first = store.getNextObject();
        assertArrayEquals(new vorn.admin.extimp.data.Attribute[] {
                new vorn.admin.extimp.data.Attribute("A", "first")}, first.getAttributes());
        ObjectData second = store.getNextObject();
        vorn.admin.extimp.data.Attribute[] secondParts = {
                new vorn.admin.extimp.data.Attribute("A", "second"),
                new vorn.admin.extimp.data.Attribute("B", "second")};
        assertArrayEquals(secondParts, first.getAttributes(), "the getters follow the stream, not their object");
        assertArrayEquals(secondParts, second.getAttributes());
        assertTrue(second.getAttributes() != second.getAttributes(), "a new array on every call");
        assertNull(store.getNextObject());
        assertNull(second.getAttributes(), "after the end");
    }

    private static void sleep(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
