package vorn.test.robust;

import static java.nio.charset.StandardCharsets.ISO_8859_1;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.robust.Graph.NO_ZERO_DOUBLE;
import static vorn.test.robust.Graph.NO_ZERO_INT;

import java.util.ArrayList;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.KartexObject;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Answers a careless or hostile module can give: texts without terminators against guard pages,
 * part lists whose pointer and count disagree, failures that still carry records.
 */
@ExtendWith(ModuleTest.class)
class ModuleAnswersTest {
    private long module;
    private long connection;
    private boolean interfaceOpen;

    private void openMap() {
        module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
        TestModule.connect().returns(61);
        connection = KXConnection.connect("operator");
        assertNotEquals(0, connection);
    }

    private void openInterface() {
        TestModule.connect().returns(62);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
        interfaceOpen = true;
    }

    @AfterEach
    void close() {
        if (connection != 0) KXConnection.disconnect(connection);
        if (module != 0) assertTrue(KXPool.unloadModule(module));
        if (interfaceOpen) ImportFramework.closeInterface();
    }

    /** Every part of a map object, each text field full; code and identifier too when asked. */
    private static Records.KartexObject fullObject(Graph g, boolean withCodeAndIdentifier) {
        Records.KartexObject o = Records.kartexObject();
        if (withCodeAndIdentifier) o.code(g.full(32)).identifier(g.full(48));
        return o.status(1)
                .attributes(Records.attribute().text1(g.full(32)).text2(g.full(128)))
                .relations(Records.relation().text1(g.full(32)).text2(g.full(32)).text3(g.full(48)))
                .documents(Records.document().text1(g.full(32)).text2(g.full(128)).text3(g.full(128))
                        .text4(g.full(128)).text5(g.full(33)))
                .points(Records.point(1, 2, 3, 4))
                .edges(Records.edge().text1(g.full(32)).number2(NO_ZERO_INT).text4(g.full(32))
                        .number5(NO_ZERO_INT).points(Records.point(1, 2, 0, 1)))
                .hatches(Records.hatch().text1(g.full(32)).number2(NO_ZERO_INT).text4(g.full(32))
                        .value5(NO_ZERO_DOUBLE).points(Records.point(1, 2, 0, 1)))
                .symbols(Records.symbol().text1(g.full(32)).number2(NO_ZERO_INT).text4(g.full(32))
                        .value6(NO_ZERO_DOUBLE))
                .texts(Records.text().text1(g.full(32)).number2(NO_ZERO_INT).text4(g.full(32))
                                .displayed(g.full(128)).number6(NO_ZERO_INT),
                        Records.text().text1(g.full(32)).number2(NO_ZERO_INT).text4(g.full(32))
                                .displayed(g.full(128)).number6(NO_ZERO_INT).points(Records.point(1, 2, 0, 1)));
    }

    @Test
    void mapObjectsWithEveryTextFieldFullAgainstGuardPages() {
        openMap();
        Graph g = new Graph();
        TestModule.getObjects().guardPages().answer(fullObject(g, true), Records.kartexObject()
                .code(g.full(32)).identifier(g.full(48)).status(NO_ZERO_INT));
        KartexObject[] objects = KXFunctions.getObjects("q", 0, null, null, connection);
        assertEquals(2, objects.length);
        g.assertFieldsWholeAndAlone(objects, "F");  // a map relation has no middle text
    }

    /** The three store classes and the ObjectData getters over one fully filled stream object. */
    static Stream<Arguments> streamReaders() {
        Supplier<Object> objectData = () -> {
            ObjectData o = new ObjectStore(1).getNextObject();
            return new Object[] {o, o.getAttributes(), o.getRelations(), o.getDocuments(), o.getVertices(),
                    o.getEdges(), o.getHatches(), o.getSymbols(), o.getTexts()};
        };
        Supplier<Object> zento = () -> new ZentoObjectStore(1).getNextObject();
        Supplier<Object> kartex = () -> new KartexObjectStore(1).getNextObject();
        // Letters in the order fullObject hands them out after the list's code (A) and identifier (B):
        // ObjectData has no code; a ZentoObject has no middle relation text and no edges, hatches,
        // symbols or first text fields.
        return Stream.of(Arguments.of("ObjectData", objectData, "A"),
                Arguments.of("ZentoObject", zento, "FMNOPQRSV"),
                Arguments.of("KartexObject", kartex, "F"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("streamReaders")
    void streamObjectsWithEveryTextFieldFullAgainstGuardPages(String name, Supplier<Object> read,
            String absent) {
        openInterface();
        Graph g = new Graph();
        TestModule.command(10).guardPages().answer(Records.objectStatus().code(g.full(32)).identifier(g.full(48)).status(1));
        TestModule.command(6).guardPages().answer(fullObject(g, false));
        KartexObjectStore store = ImportFramework.filterKartexObjects("T", "K", false, 0);
        assertNotNull(store);
        Object result = read.get();
        assertNotNull(result);
        g.assertFieldsWholeAndAlone(result, absent);
        assertNull(new ObjectStore(1).getNextObject());
    }

    @Test
    void catalogueDefinitionsAndDeletionsWithEveryTextFieldFullAgainstGuardPages() {
        openInterface();
        Graph g = new Graph();
        TestModule.command(1).guardPages().answer(Records.configuration().text1(g.full(32)).text2(g.full(64))
                .number3(NO_ZERO_INT));
        TestModule.command(8).guardPages().answer(Records.codeInfoExt().text1(g.full(32)).number2(NO_ZERO_INT)
                .text3(g.full(32)).number4(NO_ZERO_INT).text5(g.full(32)).text6(g.full(64))
                .number8(NO_ZERO_INT).number7(NO_ZERO_INT));
        String code = new String(g.full(32), 0, 31, ISO_8859_1);
        TestModule.definition(code).guardPages().answer(Records.codeDefinition()
                .attributes(Records.attributeDefinition().text1(g.full(32)).text2(g.full(64)).number3(NO_ZERO_INT)
                        .text4(g.full(32)).number5(NO_ZERO_INT).text6(g.full(16)).flag7(1).number8(NO_ZERO_INT))
                .relations(Records.relationDefinition().text1(g.full(32)).text2(g.full(64)))
                .configurations(Records.codeConfiguration().text1(g.full(32)).number2(NO_ZERO_INT)
                        .text4(g.full(32)).value5(NO_ZERO_DOUBLE)));
        TestModule.command(11).guardPages().answer(Records.objectStatus().code(g.full(32)).identifier(g.full(48))
                .status(1));
        List<Object> all = new ArrayList<>();
        all.add(ImportFramework.getConfigs());
        all.add(ImportFramework.getCodeInfos());
        all.add(ImportFramework.getCodesDef(new String[] {code}));
        all.add(ImportFramework.getDeleteObjects("S"));
        for (Object o : all) assertNotNull(o);
        g.assertEveryFieldWholeAndAlone(all.toArray());
    }

    @Test
    void basicCatalogueWithEveryTextFieldFullAgainstAGuardPage() {
        openInterface();
        Graph g = new Graph();
        TestModule.command(8).result(1);
        TestModule.command(3).guardPages().answer(Records.codeInfo().text1(g.full(32)).text3(g.full(32))
                .text5(g.full(32)).text6(g.full(64)).number7(NO_ZERO_INT));
        g.assertEveryFieldWholeAndAlone(ImportFramework.getCodeInfos());
    }

    /** A part list whose pointer and count disagree, or whose count is absurd. */
    static Stream<Arguments> brokenPartLists() {
        List<Arguments> cases = new ArrayList<>();
        String[] kinds = {"attributes", "relations", "documents", "points", "edges", "hatches", "symbols", "texts"};
        int[] counts = {3, -1, Integer.MIN_VALUE, Integer.MAX_VALUE};
        for (String kind : kinds) {
            for (int count : counts) cases.add(Arguments.of(kind, "null pointer, count " + count, count, true));
            cases.add(Arguments.of(kind, "valid pointer, count -1", -1, false));
            cases.add(Arguments.of(kind, "valid pointer, count MIN_VALUE", Integer.MIN_VALUE, false));
        }
        return cases.stream();
    }

    private static Records.KartexObject withBrokenPart(String kind, int count, boolean nullPointer) {
        Records.KartexObject o = Records.kartexObject("K", "ID").status(1);
        Records.Point p = Records.point(1, 2, 3, 4);
        switch (kind) {
            case "attributes": return nullPointer ? o.attributesNull(count) : o.attributes(Records.attribute("a", "b")).attributeCount(count);
            case "relations": return nullPointer ? o.relationsNull(count) : o.relations(Records.relation("a", "b", "c")).relationCount(count);
            case "documents": return nullPointer ? o.documentsNull(count) : o.documents(Records.document()).documentCount(count);
            case "points": return nullPointer ? o.pointsNull(count) : o.points(p).pointCount(count);
            case "edges": return nullPointer ? o.edgesNull(count) : o.edges(Records.edge().points(p)).edgeCount(count);
            case "hatches": return nullPointer ? o.hatchesNull(count) : o.hatches(Records.hatch().points(p)).hatchCount(count);
            case "symbols": return nullPointer ? o.symbolsNull(count) : o.symbols(Records.symbol()).symbolCount(count);
            case "texts": return nullPointer ? o.textsNull(count) : o.texts(Records.text()).textCount(count);
            default: throw new IllegalArgumentException(kind);
        }
    }

    @ParameterizedTest(name = "{0}: {1}")
    @MethodSource("brokenPartLists")
    void aPartListWithoutRecordsBecomesNullEverywhere(String kind, String what, int count, boolean nullPointer) {
        openMap();
        TestModule.getObjects().guardPages().answer(withBrokenPart(kind, count, nullPointer));
        KartexObject[] objects = KXFunctions.getObjects("q", 0, null, null, connection);
        assertEquals(1, objects.length);
        assertEquals("ID", objects[0].getIdentifier());
        assertEquals(List.of(), nonNullParts(objects[0]), "parts of the map object");

        KXConnection.disconnect(connection);
        connection = 0;
        openInterface();
        TestModule.command(10).answer(Records.objectStatus("K", "ID", 1));
        TestModule.command(6).guardPages().answer(withBrokenPart(kind, count, nullPointer));
        assertNotNull(ImportFramework.filterKartexObjects("T", "K", false, 0));
        ObjectData o = new ObjectStore(1).getNextObject();
        Object[] parts = {o.getAttributes(), o.getRelations(), o.getDocuments(), o.getVertices(), o.getEdges(),
                o.getHatches(), o.getSymbols(), o.getTexts()};
        for (Object part : parts) assertNull(part, "a part of the stream object");
    }

    private static List<Object> nonNullParts(KartexObject o) {
        List<Object> parts = new ArrayList<>();
        for (Object part : new Object[] {o.getAttributes(), o.getRelations(), o.getDocuments(), o.getPoints(),
                o.getEdges(), o.getHatches(), o.getSymbols(), o.getTexts()})
            if (part != null) parts.add(part);
        return parts;
    }

    /** Lists whose pointer and count disagree, for every call that takes a list answer. */
    static Stream<Arguments> brokenLists() {
        List<Arguments> cases = new ArrayList<>();
        Object[][] calls = {
            {"getConfigs", 1, (Supplier<Object>) ImportFramework::getConfigs, Records.configuration("a", "b", 1)},
            {"getCodeInfos", 8, (Supplier<Object>) ImportFramework::getCodeInfos, Records.codeInfoExt()},
            {"getDeleteObjects", 11, (Supplier<Object>) () -> ImportFramework.getDeleteObjects("S"),
                    Records.objectStatus("K", "I", 1)},
        };
        for (Object[] c : calls) {
            cases.add(Arguments.of(c[0], "null pointer, count 5", c[1], c[2], Answer.nullList(5)));
            cases.add(Arguments.of(c[0], "null pointer, count MAX_VALUE", c[1], c[2], Answer.nullList(Integer.MAX_VALUE)));
            cases.add(Arguments.of(c[0], "one record, count -7", c[1], c[2], Answer.list((vorn.testkit.Rec<?>) c[3]).count(-7)));
            cases.add(Arguments.of(c[0], "one record, count MIN_VALUE", c[1], c[2],
                    Answer.list((vorn.testkit.Rec<?>) c[3]).count(Integer.MIN_VALUE)));
        }
        return cases.stream();
    }

    @ParameterizedTest(name = "{0}: {1}")
    @MethodSource("brokenLists")
    void aListWithoutRecordsGivesNull(String call, String what, int command, Supplier<Object> method, Answer answer) {
        openInterface();
        TestModule.command(command).answer(answer);
        assertNull(method.get());
    }

    @Test
    void aMapAnswerWithANullPointerAndAHugeCountGivesNullAndNothingGoesBack() {
        openMap();
        TestModule.getObjects().answer(Answer.nullList(Integer.MAX_VALUE));
        assertNull(KXFunctions.getObjects("q", 0, null, null, connection));
        TestModule.getObjects().answer(Answer.list(Records.kartexObject("K", "ID")).count(-3));
        assertNull(KXFunctions.getObjects("q", 0, null, null, connection));
    }

    /**
     * A module that fails but still hangs records on the request: the failure is reported and
     * every array it handed out comes back (the ledger check after each case proves it).
     */
    static Stream<Arguments> failuresWithRecords() {
        Records.KartexObject object = Records.kartexObject("K", "ID").status(1)
                .attributes(Records.attribute("a", "b")).edges(Records.edge().points(Records.point(1, 2, 3, 4)));
        return Stream.of(
                Arguments.of("definition", (Runnable) () -> {
                    TestModule.definition("K").fails(5, "zły kod").answer(Records.codeDefinition()
                            .attributes(Records.attributeDefinition().text1("a")));
                    ImportFramework.getCodesDef(new String[] {"K"});
                }),
                Arguments.of("deletions", (Runnable) () -> {
                    TestModule.command(11).fails(5, "brak").answer(Records.objectStatus("K", "I", 1));
                    ImportFramework.getDeleteObjects("S");
                }),
                Arguments.of("object list", (Runnable) () -> {
                    TestModule.command(10).fails(5, "brak").answer(Records.objectStatus("K", "I", 1));
                    ImportFramework.filterKartexObjects("T", "K", false, 0);
                }),
                Arguments.of("object fetch", (Runnable) () -> {
                    TestModule.command(10).answer(Records.objectStatus("K", "ID", 1));
                    TestModule.command(6).fails(5, "brak").answer(object);
                    ImportFramework.filterKartexObjects("T", "K", false, 0);
                    new ObjectStore(1).getNextObject();
                }),
                Arguments.of("cross-check", (Runnable) () -> {
                    TestModule.command(7).fails(5, "brak").answer(Records.objectStatus("K", "I", 1));
                    ImportFramework.crossCheck(new ObjectStatusInfo[] {new ObjectStatusInfo("K", "I", false)});
                }));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("failuresWithRecords")
    void aFailureThatStillCarriesRecordsIsReportedAndHandsEverythingBack(String name, Runnable call) {
        openInterface();
        NativeException e = assertThrows(NativeException.class, call::run);
        assertTrue(e.getDetailMessage().contains("brak") || e.getDetailMessage().contains("zły kod"),
                e.getDetailMessage());
        ImportFramework.closeInterface();
        interfaceOpen = false;
    }

    @Test
    void aMapQueryThatFailsWithRecordsHandsThemBack() {
        openMap();
        TestModule.getObjects().fails(9, "brak").answer(Records.kartexObject("K", "ID")
                .texts(Records.text().points(Records.point(1, 2, 3, 4))));
        assertThrows(NativeException.class, () -> KXFunctions.getObjects("q", 0, null, null, connection));
    }
}
