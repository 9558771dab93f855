package vorn.test.kit;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.Layout;
import vorn.testkit.Ledger;
import vorn.testkit.ModuleDriver;
import vorn.testkit.ModuleDriver.NativeRecord;
import vorn.testkit.RecordView;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** The kit against the module alone: scripts go in, the driver reads the answers back. */
class TestKitSmokeTest {
    private final Layout l = Layout.current();

    @BeforeEach
    void reset() {
        TestModule.reset();
    }

    @AfterEach
    void clear() {
        TestModule.reset();
    }

    @Test
    void listAnswerRoundTripsAndTheCallLogKeepsTheRequest() {
        TestModule.command(1).answer(Records.configuration("Ąb", "drugi", 7), Records.configuration()
                .text1(new byte[] {'x', 'y', 0, 'z'}).number3(-1));
        try (NativeRecord list = ModuleDriver.request(1)) {
            assertEquals(0, list.vorn(5, 1));
            RecordView after = list.view();
            assertEquals(2, after.intAt(l.listCount));
            List<RecordView> items = ModuleDriver.read(after.pointerAt(l.listItems), 2 * 104).split(104);
            assertEquals("Ąb", items.get(0).textAt(4, 32));
            assertEquals("drugi", items.get(0).textAt(36, 64));
            assertEquals(7, items.get(0).intAt(100));
            assertEquals('z', items.get(1).byteAt(7));
            assertEquals(-1, items.get(1).intAt(100));

            assertFalse(TestModule.ledger().balanced(), "the answer is outstanding until handed back");
            list.release(1);
        }
        Call vorn = TestModule.commands(1).get(0);
        assertEquals(5, vorn.connection());
        assertEquals(l.listSize, vorn.request().size());
        assertEquals(0, vorn.request().pointerAt(l.listItems), "the log holds the request before the answer");
        assertEquals(1, TestModule.releases(1).size());
        TestModule.assertBalanced();
    }

    @Test
    void nestedPartsKeyedFetchesAndFailureTexts() {
        TestModule.command(6).answer(Records.kartexObject().edges(Records.edge().text1("krawędź")
                .points(Records.point(1.5, 2.5, 9.0, 258), Records.point(3, 4, 5, 1))).textsNull(3));
        TestModule.fetch("ID7").fails(3, "brak obiektu ID7");
        try (NativeRecord hit = ModuleDriver.request(6); NativeRecord miss = ModuleDriver.request(6)) {
            assertEquals(0, hit.vorn(1, 6));
            RecordView object = hit.view();
            assertEquals(1, object.intAt(Layout.OBJECT_STATUS));
            assertEquals(1, object.intAt(l.objectEdgeCount));
            assertEquals(0, object.pointerAt(l.objectTexts));
            assertEquals(3, object.intAt(l.objectTextCount));
            RecordView edge = ModuleDriver.read(object.pointerAt(l.objectEdges), l.edgeSize);
            assertEquals("krawędź", edge.textAt(4, 32));
            assertEquals(2, edge.intAt(l.edgePointCount));
            RecordView point = ModuleDriver.read(edge.pointerAt(l.edgePoints), 64).split(32).get(0);
            assertEquals(2.5, point.doubleAt(12));
            assertEquals(258, point.intAt(28));

            byte[] id = Records.raw(new byte[l.objectSize]).size(l.objectSize).putText(36, 48, "ID7").bytes();
            try (NativeRecord keyed = ModuleDriver.record(id)) {
                assertEquals(3, keyed.vorn(1, 6));
                assertEquals("brak obiektu ID7", ModuleDriver.lastError(1));
                keyed.release(6);
            }
            hit.release(6);
            assertEquals(0, miss.vorn(1, 6));
            miss.release(6);
        }
        TestModule.assertBalanced();
    }

    @Test
    void generatedListsAndCopiesOfATemplate() {
        TestModule.command(10).result(-4)
                .answer(Answer.statusList(100_000, "K", "ID", 1).numberedCodes("K", 1));
        TestModule.getObjects(9).statistics(1, 2, 3, 4, 5, 6, 7, 8)
                .answer(Answer.copies(Records.kartexObject("K2", "x").attributes(Records.attribute("a", "b")), 1000)
                        .numbered("OB", 1));
        try (NativeRecord filter = ModuleDriver.request(10)) {
            assertEquals(-4, filter.vorn(1, 10));
            RecordView f = filter.view();
            assertEquals(100_000, f.intAt(l.filterCount));
            RecordView last = ModuleDriver.read(f.pointerAt(l.filterList) + 99_999L * 88, 88);
            assertEquals("ID99999", last.textAt(36, 48));
            assertEquals("K100000", last.textAt(4, 32));
            assertEquals(1, last.intAt(84));
            filter.release(10);
        }
        long[] answer = ModuleDriver.getObjects(9, "zapytanie", 2);
        assertEquals(1000, answer[2]);
        RecordView second = ModuleDriver.read(answer[1] + l.objectSize, l.objectSize);
        assertEquals("OB2", second.textAt(36, 48));
        RecordView firstAttribute = ModuleDriver.read(second.pointerAt(l.objectAttributes), 164);
        assertEquals("b", firstAttribute.textAt(36, 128));
        ModuleDriver.freeObjects(answer[1], 1000);

        Call query = TestModule.calls(Call.Entry.GET_OBJECTS_EXT).get(0);
        assertEquals("zapytanie", query.queryText());
        assertEquals(2, query.mode());
        assertTrue(query.answerPresetNull() && query.statisticsNull());
        TestModule.assertBalanced();
    }

    @Test
    void copiesWithOwnPartsPointIntoTheirOwnRepetitionOfEveryList() {
        Records.KartexObject object = Records.kartexObject("K3", "")
                .attributes(Records.attribute("a", "b"), Records.attribute("c", "d"))
                .edges(Records.edge().text1("e").points(Records.point(1, 2, 0, 1), Records.point(3, 4, 0, 1)))
                .points();
        for (boolean own : new boolean[] {false, true}) {
            Answer a = Answer.copies(object, 3).numbered("OB", 0);
            TestModule.getObjects().answer(own ? a.ownParts() : a);
            long[] answer = ModuleDriver.getObjects(1, "", 2);
            assertEquals(3, answer[2]);
            long[] attributes = new long[3], edges = new long[3], points = new long[3], ownPoints = new long[3];
            for (int i = 0; i < 3; i++) {
                RecordView o = ModuleDriver.read(answer[1] + (long) i * l.objectSize, l.objectSize);
                assertEquals("OB" + i, o.textAt(36, 48));
                attributes[i] = o.pointerAt(l.objectAttributes);
                edges[i] = o.pointerAt(l.objectEdges);
                ownPoints[i] = o.pointerAt(l.objectPoints);
                assertEquals("d", ModuleDriver.read(attributes[i] + 164, 164).textAt(36, 128));
                RecordView edge = ModuleDriver.read(edges[i], l.edgeSize);
                points[i] = edge.pointerAt(l.edgePoints);
                assertEquals(4.0, ModuleDriver.read(points[i] + 32, 32).doubleAt(12));
            }
            for (int i = 0; i < 3; i++) {
                String why = (own ? "own parts" : "shared parts") + ", copy " + i;
                assertEquals(attributes[0] + (own ? i * 2L * 164 : 0), attributes[i], why);
                assertEquals(edges[0] + (own ? i * (long) l.edgeSize : 0), edges[i], why);
                assertEquals(points[0] + (own ? i * 2L * 32 : 0), points[i], why);
                assertTrue(ownPoints[i] != 0, why);
            }
            ModuleDriver.freeObjects(answer[1], 3);
            TestModule.assertBalanced();
        }
    }

    @Test
    void misusesAreReportedAndTheLoginIsNeverKept() {
        TestModule.expectLogin("tajne-haslo");
        TestModule.connect().fails("odmowa");
        assertEquals(0, ModuleDriver.connect("inne"));
        Call connect = TestModule.calls(Call.Entry.CONNECT).get(0);
        assertTrue(connect.loginGiven() && connect.loginExpected() && !connect.loginMatched());

        try (NativeRecord def = ModuleDriver.request(4)) {
            def.vorn(1, 4);
            def.release(3);
            def.release(4);
            def.release(4);
        }
        ModuleDriver.free(12345);
        Ledger ledger = TestModule.ledger();
        assertEquals(3, ledger.misuses, ledger.report());
        assertTrue(ledger.report().contains("wrong command code"), ledger.report());
        assertTrue(ledger.report().contains("second release"), ledger.report());
        assertTrue(ledger.report().contains("never handed out"), ledger.report());
        assertFalse(ledger.report().contains("tajne"), "the login must not appear anywhere");
        AssertionError e = assertThrows(AssertionError.class, TestModule::assertBalanced);
        assertTrue(e.getMessage().contains("misuse"));
    }

    @Test
    void scriptsRefuseAnswersThatDoNotFitTheirCall() {
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                () -> TestModule.command(3).answer(Records.codeInfoExt()));
        assertTrue(e.getMessage().contains("CodeInfo"), e.getMessage());
        assertThrows(IllegalArgumentException.class, () -> TestModule.command(9).answer(Records.configuration()));
        assertThrows(IllegalArgumentException.class, () -> Records.objectStatus().code("x".repeat(32)));
        assertNull(ModuleDriver.lastError(42));
        assertThrows(IllegalStateException.class, () -> TestModule.release(6).answer(Records.kartexObject()));
    }

    @Test
    void theHeapInUseFollowsAnAnswerHandedOutAndBack() {
        org.junit.jupiter.api.Assumptions.assumeTrue(vorn.testkit.AddressSpace.heapInUse() >= 0);
        TestModule.quarantineBytes(0);
        TestModule.getObjects().answer(Answer.copies(Records.kartexObject("K", "ID"), 100_000));
        long before = vorn.testkit.AddressSpace.heapInUse();
        long[] answer = ModuleDriver.getObjects(1, "q", 0);
        long out = vorn.testkit.AddressSpace.heapInUse();
        ModuleDriver.freeObjects(answer[1], 100_000);
        long back = vorn.testkit.AddressSpace.heapInUse();
        // The JVM allocates meanwhile too: nine tenths of the answer's size either way.
        long size = 100_000L * l.objectSize * 9 / 10;
        assertTrue(out - before >= size, "in use grew by " + (out - before) + " for an answer of " + size);
        assertTrue(out - back >= size, "in use fell by " + (out - back) + " when it came back");
    }

    @Test
    void aHeldMapReleaseReturnsOnlyWhenLetGoAndHoldsCanBeUndone() throws Exception {
        TestModule.getObjects().answer(Answer.copies(Records.kartexObject("K", "ID"), 2));
        TestModule.mapRelease().holds();
        long[] answer = ModuleDriver.getObjects(1, "q", 0);
        Thread release = new Thread(() -> ModuleDriver.freeObjects(answer[1], 2));
        release.start();
        assertTrue(TestModule.awaitHeld(1, java.time.Duration.ofSeconds(10)));
        assertFalse(TestModule.ledger().balanced(), "the answer is out while its release is held");
        TestModule.releaseHeld();
        release.join(10_000);
        assertFalse(release.isAlive());
        TestModule.assertBalanced();

        TestModule.mapRelease().holds(false);
        long[] again = ModuleDriver.getObjects(1, "q", 0);
        ModuleDriver.freeObjects(again[1], 2);  // would wait for ever while held
        assertEquals(0, TestModule.heldCalls());
        TestModule.assertBalanced();
    }
}
