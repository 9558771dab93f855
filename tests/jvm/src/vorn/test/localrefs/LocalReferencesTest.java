package vorn.test.localrefs;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.function.Function;
import java.util.function.IntFunction;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.ZentoObject;
import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.LocalRefs;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Every conversion holds a few local references at once, however large it is, and leaves none
 * behind but its result. Each case runs at a small and at a large size through {@link LocalRefs}:
 * the high-water mark must be the same at both sizes and below {@link #BOUND}; the probe must have
 * seen the larger run make more references (else it counted nothing); and global references made
 * during a call must be gone by its end.
 */
@ExtendWith(ModuleTest.class)
class LocalReferencesTest {
    /** Local references a conversion may hold at once, whatever its size. */
    private static final long BOUND = 40;
    private static final int SMALL = 100;
    private static final int LARGE = 10_000;

    /** What a run of probed calls did; the worst call counts. */
    static final class Worst {
        long highWater;
        long leftBehind;
        long created;
        long foreignDeletes;
        long globalsKept;
        long unbalancedPops;
        String detail = "no call";
        int calls;

        /** Takes in the counts of the call just made. */
        void add() {
            LocalRefs.Counts c = LocalRefs.last();
            if (calls == 0 || c.highWater > highWater || c.leftBehind() > leftBehind) detail = c.toString();
            calls++;
            highWater = Math.max(highWater, c.highWater);
            leftBehind = Math.max(leftBehind, c.leftBehind());
            created += c.created;
            foreignDeletes += c.foreignDeletes;
            globalsKept += c.globalsMade - c.globalsDeleted;
            unbalancedPops += c.unbalancedPops;
        }

        @Override
        public String toString() {
            return calls + " calls, worst: " + detail;
        }
    }

    /** Scripts the module for size n, makes the probed calls, checks their results. */
    interface Run extends IntFunction<Worst> {}

    private static void assertConstant(Run run, int small, int large) {
        run.apply(small);  // one-time work (class resolution) stays out of the measurement
        Worst s = run.apply(small);
        // At the small size first: under -Xcheck:jni every JNI call walks the thread's local
        // references, so a leaking conversion at the large size would take hours, not fail.
        assertSound(s);
        Worst l = run.apply(large);
        assertSound(l);
        assertTrue(l.created > s.created, () -> "the probe saw no more references at the larger size: " + l);
        assertEquals(s.highWater, l.highWater, () -> "the high-water mark grows with the size: " + s + " / " + l);
    }

    private static void assertSound(Worst w) {
        assertTrue(w.highWater <= BOUND, () -> "more than " + BOUND + " at once: " + w);
        assertEquals(0, w.leftBehind, () -> "references left behind: " + w);
        assertEquals(0, w.foreignDeletes, () -> "deletes of references the call did not make: " + w);
        assertEquals(0, w.globalsKept, () -> "global references kept: " + w);
        assertEquals(0, w.unbalancedPops, w::toString);
    }

    // ---- fixtures --------------------------------------------------------------------

    private static Records.Point point(int i) {
        return Records.point(i, -i, 0, i % 3);
    }

    private static List<Records.Point> points(int n) {
        List<Records.Point> p = new ArrayList<>();
        for (int i = 0; i < n; i++) p.add(point(i));
        return p;
    }

    /** The eight text variants: linear or curved, with or without a reference, padded or not. */
    private static List<Records.Text> textVariants() {
        List<Records.Text> texts = new ArrayList<>();
        for (boolean curved : new boolean[] {false, true})
            for (boolean referenced : new boolean[] {false, true})
                for (boolean padded : new boolean[] {false, true}) {
                    Records.Text t = Records.text().text1("T").text4("czcionka").displayed("Nazwa ulicy");
                    if (curved) t.points(point(1), point(2), point(3));
                    else t.anchor(5, 6);
                    if (referenced) t.reference(7, 8);
                    if (padded) t.padding(2);
                    texts.add(t);
                }
        return texts;
    }

    /** A map object with `k` parts of every kind (texts: k times the eight variants). */
    private static Records.KartexObject object(int k) {
        List<Records.Attribute> attributes = new ArrayList<>();
        List<Records.Relation> relations = new ArrayList<>();
        List<Records.Document> documents = new ArrayList<>();
        List<Records.Edge> edges = new ArrayList<>();
        List<Records.Hatch> hatches = new ArrayList<>();
        List<Records.Symbol> symbols = new ArrayList<>();
        List<Records.Text> texts = new ArrayList<>();
        for (int i = 0; i < k; i++) {
            attributes.add(Records.attribute("NAZWA" + i, "Gdańsk"));
            relations.add(Records.relation("rel", "K2", "ID-r" + i));
            documents.add(Records.document().text1("d1").text2("d2").text3("d3").text4("d4").text5("d5"));
            edges.add(Records.edge().text1("krawędź").text4("linia").points(points(50)));
            hatches.add(Records.hatch().text1("szraf").text4("wzór").points(points(4)));
            symbols.add(Records.symbol().text1("znak").text4("sym").stored(1, 2, 3, 4, 5));
            texts.addAll(textVariants());
        }
        return Records.kartexObject("K1", "ID").attributes(attributes).relations(relations).documents(documents)
                .points(points(k)).edges(edges).hatches(hatches).symbols(symbols).texts(texts);
    }

    // ---- map queries -------------------------------------------------------------------

    /** A query of n objects, with n codes and n boundaries in the request. */
    private static Run mapQuery(long connection, boolean withStatistics) {
        return n -> {
            TestModule.getObjects().answer(Answer.copies(object(1), n).numbered("ID", 0))
                    .statistics(1, 2, 3, 4, 5, 6, 7, 8);
            String[] codes = new String[n];
            TFlaggedBoundary[] boundaries = new TFlaggedBoundary[n];
            for (int i = 0; i < n; i++) {
                codes[i] = "K" + i;
                boundaries[i] = new TFlaggedBoundary(i, i, i + 1, i + 1, (byte) 1);
            }
            KartexObject[] objects = withStatistics
                    ? LocalRefs.getObjectsWithStatistics("q", 0, codes, boundaries, connection, new EdiStatistics())
                    : LocalRefs.getObjects("q", 0, codes, boundaries, connection);
            Worst w = new Worst();
            w.add();
            assertEquals(n, objects.length);
            assertEquals("ID" + (n - 1), objects[n - 1].getIdentifier());
            return w;
        };
    }

    @Test
    void mapQueriesHoldAFewReferencesWhateverTheAnswersSize() {
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
        TestModule.connect().returns(61);
        long connection = KXConnection.connect("operator");
        try {
            assertConstant(mapQuery(connection, false), SMALL, LARGE);
            assertConstant(mapQuery(connection, true), SMALL, LARGE);

            // A failed query converts its answer too, then reports.
            assertConstant(n -> {
                TestModule.getObjects().fails(-1, "przekroczony czas").answer(Answer.copies(object(1), n));
                assertThrows(NativeException.class, () -> LocalRefs.getObjects("q", 0, null, null, connection));
                Worst w = new Worst();
                w.add();
                return w;
            }, SMALL, LARGE);
        } finally {
            KXConnection.disconnect(connection);
            KXPool.unloadModule(module);
        }
    }

    // ---- the object stream -------------------------------------------------------------

    /** The eight getters of ObjectData, through the probe. */
    private static final List<Function<ObjectData, Object[]>> GETTERS = List.of(LocalRefs::getAttributes,
            LocalRefs::getVertices, LocalRefs::getRelations, LocalRefs::getDocuments, LocalRefs::getEdges,
            LocalRefs::getHatches, LocalRefs::getSymbols, LocalRefs::getTexts);

    /** How a stream is read: the store class, and what is converted per object. */
    enum Reader {
        KARTEX {
            @Override
            void read(KartexObjectStore store, int parts, Worst w) {
                for (KartexObject o; (o = LocalRefs.getNextObjectKartex(store)) != null; w.add())
                    assertEquals(8 * parts, o.getTexts().length);
                w.add();
            }
        },
        ZENTO {
            @Override
            void read(KartexObjectStore store, int parts, Worst w) {
                ZentoObjectStore zento = new ZentoObjectStore(store.getCount());
                for (ZentoObject o; (o = LocalRefs.getNextObjectZento(zento)) != null; w.add())
                    assertNotNull(o.getIdentifier());
                w.add();
            }
        },
        OBJECT_DATA {
            @Override
            void read(KartexObjectStore store, int parts, Worst w) {
                ObjectStore data = new ObjectStore(store.getCount());
                for (ObjectData o; (o = LocalRefs.getNextObjectData(data)) != null; ) {
                    w.add();
                    for (Function<ObjectData, Object[]> getter : GETTERS) {
                        Object[] got = getter.apply(o);
                        w.add();
                        assertEquals(getter == GETTERS.get(7) ? 8 * parts : parts, got.length);
                    }
                }
                w.add();
            }
        };

        /** Reads the stream to its end (the last call gives null); every call goes into `w`. */
        abstract void read(KartexObjectStore store, int parts, Worst w);
    }

    static Stream<Reader> readers() {
        return Stream.of(Reader.values());
    }

    /**
     * A stream of `objects` objects of `parts` parts of each kind, read to its end. Every call is
     * measured: the filter, each getNextObject (the last one gives null and drains), each getter.
     */
    private static Worst stream(Reader reader, int objects, int parts) {
        TestModule.command(10).answer(Answer.statusList(objects, "K1", "ID", 1));
        TestModule.command(6).answer(object(parts));
        Worst w = new Worst();
        KartexObjectStore store = LocalRefs.filterKartexObjects("TERYT", "K1", false, 0);
        w.add();
        assertNotNull(store);
        assertEquals(objects, store.getCount());
        reader.read(store, parts, w);
        int perObject = reader == Reader.OBJECT_DATA ? 1 + GETTERS.size() : 1;
        assertEquals(1 + objects * perObject + 1, w.calls);
        return w;
    }

    @ParameterizedTest
    @MethodSource("readers")
    void theStreamHoldsAFewReferencesPerCallWhateverTheObjectsSize(Reader reader) {
        TestModule.connect().returns(62);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        try {
            // 100 objects of one part of each kind, then 2,000 of twenty.
            assertConstant(parts -> stream(reader, parts == 1 ? 100 : 2_000, parts), 1, 20);
        } finally {
            ImportFramework.closeInterface();
        }
    }

    // ---- metadata, cross-check, deletions --------------------------------------------

    private static Worst one() {
        Worst w = new Worst();
        w.add();
        return w;
    }

    private static String[] codes(int n) {
        String[] codes = new String[n];
        for (int i = 0; i < n; i++) codes[i] = "KOD" + i;
        return codes;
    }

    static Stream<Arguments> interfaceCalls() {
        Records.CodeDefinition definition = Records.codeDefinition()
                .attributes(Records.attributeDefinition().text1("a1").text2("opis").text4("typ").text6("j"),
                        Records.attributeDefinition().text1("a2").text2("opis").text4("typ").text6("j"))
                .relations(Records.relationDefinition("r1", "relacja"))
                .configurations(Records.codeConfiguration().text1("c1").text4("c4").value5(1.5));
        return Stream.of(
                Arguments.of("getCodesDef", (Run) n -> {
                    TestModule.command(4).answer(definition);
                    assertEquals(n, LocalRefs.getCodesDef(codes(n)).length);
                    return one();
                }),
                Arguments.of("getCodesDef, every code failing", (Run) n -> {
                    TestModule.command(4).fails(-1, "brak kodu");
                    NativeException e = assertThrows(NativeException.class, () -> LocalRefs.getCodesDef(codes(n)));
                    assertEquals(1, e.getSuppressed().length);
                    return one();
                }),
                Arguments.of("crossCheck", (Run) n -> {
                    TestModule.command(7).answer(Answer.statusList(n, "K1", "ID", 2));
                    ObjectStatusInfo[] objects = new ObjectStatusInfo[n];
                    for (int i = 0; i < n; i++) objects[i] = new ObjectStatusInfo("K1", "ID" + i, false);
                    assertEquals(n, LocalRefs.crossCheck(objects).length);
                    return one();
                }),
                Arguments.of("getDeleteObjects", (Run) n -> {
                    TestModule.command(11).answer(Answer.statusList(n, "K1", "ID", 1));
                    assertEquals(n, LocalRefs.getDeleteObjects("wszystkie").length);
                    return one();
                }),
                Arguments.of("getConfigs", (Run) n -> {
                    TestModule.command(1).answer(Answer.copies(Records.configuration("A", "Opis", 3), n));
                    assertEquals(n, LocalRefs.getConfigs().length);
                    return one();
                }),
                Arguments.of("getCodeInfos, extended", (Run) n -> {
                    TestModule.command(8).answer(Answer.copies(
                            Records.codeInfoExt().text1("K").text3("t3").text5("t5").text6("t6"), n));
                    assertEquals(n, LocalRefs.getCodeInfos().length);
                    return one();
                }),
                Arguments.of("getCodeInfos, basic", (Run) n -> {
                    TestModule.command(8).result(1);
                    TestModule.command(3).answer(Answer.copies(
                            Records.codeInfo().text1("K").text3("t3").text5("t5").text6("t6"), n));
                    assertEquals(n, LocalRefs.getCodeInfos().length);
                    return one();
                }),
                Arguments.of("setParams", (Run) n -> {
                    LocalRefs.setParams(codes(n));
                    return one();
                }));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("interfaceCalls")
    void importInterfaceCallsHoldAFewReferencesWhateverTheirSize(String name, Run run) {
        TestModule.connect().returns(64);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        try {
            assertConstant(run, SMALL, LARGE);
        } finally {
            ImportFramework.closeInterface();
        }
    }

    /** The probe itself: what it counts for known work, with references kept and freed in a frame. */
    @ParameterizedTest(name = "made {0}, kept {1}")
    @CsvSource({"0, 0", "10, 0", "10, 4", "1000, 4"})
    void theProbeCountsWhatACallMakesKeepsAndFrees(int made, int kept) {
        assertEquals("frame", LocalRefs.selfCheck(made, kept));
        LocalRefs.Counts c = LocalRefs.last();
        assertEquals(kept + 3, c.highWater, c::toString);
        assertEquals(kept, c.leftBehind(), c::toString);
        assertTrue(c.resultIsLocal, c::toString);
        assertEquals(made + 6, c.created, c::toString);
        assertEquals(c.created - kept - 1, c.deleted, c::toString);
        assertTrue(c.detail.contains("alive at return: NewStringUTF " + kept + ", PopLocalFrame 1")
                || kept == 0 && c.detail.contains("alive at return: PopLocalFrame 1"), c.detail);
    }
}
