package vorn.test.stream;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import mox.graph.PointExt2D;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
import vorn.common.impexp.kxv.Text;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.Description;
import vorn.eservice.impexp.Document;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.RelData;
import vorn.eservice.impexp.Vertex;
import vorn.eservice.impexp.ZentoAttrData;
import vorn.eservice.impexp.ZentoObject;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Answer;
import vorn.testkit.ModuleTest;
import vorn.testkit.NativeText;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** Whole objects of the stream: KartexObject and ZentoObject with all their parts. */
@ExtendWith(ModuleTest.class)
class WholeObjectsTest {
    private static final Charset CP1250 = Charset.forName("windows-1250");

    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(Session.CONNECTION);

    private static void answer(Records.KartexObject object) {
        TestModule.command(10).answer(Records.objectStatus("K", "X", 1));
        TestModule.command(6).answer(object);
    }

    private static KartexObject kartex(Records.KartexObject object) {
        answer(object);
        return new KartexObjectStore(Session.filter().getCount()).getNextObject();
    }

    private static ZentoObject zento(Records.KartexObject object) {
        answer(object);
        return new ZentoObjectStore(Session.filter().getCount()).getNextObject();
    }

    /** An object whose parts are one of each kind. */
    private static Records.KartexObject fullObject() {
        return Records.kartexObject()
                .attributes(Records.attribute("NAZWA", "Wisła"))
                .points(Records.point(1.5, 2.5, 9.0, 258))
                .relations(Records.relation("r1", "środek", "ID-R"))
                .documents(Records.document().text1("a").text2("b").text3("c").text4("d").text5("e"))
                .edges(Records.edge().text1("E").points(Records.point(3, 4, 0, 1)))
                .hatches(Records.hatch().text1("H").points(Records.point(5, 6, 0, 0)))
                .symbols(Records.symbol().text1("S").stored(1, 2, 3, 4, 5))
                .texts(Records.text().text1("T").text4("f").displayed("opis").number6(3).value7(0.5)
                        .anchor(10, 20).afterAnchor(30).reference(40, 50));
    }

    @Test
    void aKartexObjectTakesEveryPartInItsConstructorsOrder() {
        KartexObject o = kartex(fullObject());
        KartexObject expected = new KartexObject(false, "X", "K", (byte) 0,
                new AttrData[] {new ZentoAttrData("NAZWA", "Wisła")},
                new RelData[] {new RelData("r1", "ID-R")},
                new Document[] {new Document("a", "b", "c", "d", "e")},
                new PointExt2D[] {new PointExt2D(2.5, 1.5, (byte) 2)},
                new Edge[] {new Edge("E", 0, 0, "", 0, 0, 0, false, new PointExt2D[] {new PointExt2D(4, 3, (byte) 1)})},
                new Hatch[] {new Hatch("H", 0, 0, "", 0, 0, 0, new PointExt2D[] {new PointExt2D(6, 5, (byte) 0)})},
                new Symbol[] {new Symbol("S", 0, 0, "", 2, 1, 3, 5, 4)},
                new Text[] {new Text.Linear.Referenced("T", 0, 0, "f", "opis", 3, 0.5, 20, 10, 30, 50, 40)});
        assertEquals(expected, o);
        assertSame(ZentoAttrData.class, o.getAttributes()[0].getClass());
    }

    @Test
    void theFlagsByteMarksEdgesAndHatchesWithoutPoints() {
        Records.Point p = Records.point(1, 2, 3, 4);
        Object[][] cases = {
            // object, flags byte
            {Records.kartexObject(), 0},
            {Records.kartexObject().edges(Records.edge().points(p), Records.edge().pointsNull(2)), 1},
            {Records.kartexObject().hatches(Records.hatch().pointsNull(0)), 2},
            {Records.kartexObject().edges(Records.edge().pointsNull(1)).hatches(Records.hatch().points(p),
                    Records.hatch().pointsNull(1)), 3},
            // A pointer with a count of 0 is a pointer.
            {Records.kartexObject().edges(Records.edge().points()), 0},
            // Edges are only examined when the pair has a pointer and a count.
            {Records.kartexObject().edges(Records.edge().pointsNull(1)).edgeCount(0), 0},
            {Records.kartexObject().edgesNull(2).hatchesNull(1), 0},
        };
        for (Object[] c : cases) {
            KartexObject o = kartex((Records.KartexObject) c[0]);
            assertEquals((byte) (int) (Integer) c[1], o.getFlags(), o.toString());
        }
    }

    @Test
    void theBooleanIsTrueForAnyStatusButOne() {
        for (int status : new int[] {1, 0, 2, -1}) {
            KartexObject o = kartex(Records.kartexObject().status(status).attributes(Records.attribute("a", "b")));
            assertEquals(status != 1, o.isFlag1(), "status " + status);
        }
    }

    @Test
    void identifiersAndCodesReachJavaThroughTheCodePageWhatEverTheirBytes() {
        byte[] full = new byte[48];
        Arrays.fill(full, (byte) 'I');
        byte[][] identifiers = {
            "PL.1465/2".getBytes(StandardCharsets.US_ASCII),
            "Łódź".getBytes(StandardCharsets.UTF_8),           // valid UTF-8, but text is Windows-1250
            "Łódź".getBytes(CP1250),
            "PÓŁNOC".getBytes(CP1250),                       // Ó Ł is D3 A3: a valid UTF-8 pair
            {(byte) 0xF0, (byte) 0x9F, (byte) 0x9A, (byte) 0x80},  // a four-byte form
            {'a', (byte) 0xC3},                              // a cut sequence
            {(byte) 0xE0, (byte) 0x80, (byte) 0xAF},           // an overlong form
            full,                                            // fills the list's field
        };
        String[] expected = new String[identifiers.length];
        for (int i = 0; i < identifiers.length; i++) expected[i] = NativeText.decode(identifiers[i]);
        expected[identifiers.length - 1] = "I".repeat(47);
        assertEquals("PÓŁNOC", expected[3]);
        for (int i = 0; i < identifiers.length; i++) {
            byte[] code = Arrays.copyOf(identifiers[i], Math.min(identifiers[i].length, 32));
            TestModule.command(10).answer(Records.objectStatus().code(code).identifier(identifiers[i]).status(3));
            long count = Session.filter().getCount();
            KartexObject k = new KartexObjectStore(count).getNextObject();
            assertEquals(expected[i], k.getIdentifier(), "identifier " + i);
            // The object carries the list's texts cut to 47 and 31 bytes.
            assertEquals(i == identifiers.length - 1 ? "I".repeat(31) : expected[i], k.getCode(), "code " + i);
            assertNull(new ObjectStore(count).getNextObject());
        }
    }

    @Test
    void aZentoObjectTakesVerticesInRecordOrderAndTextsAsDescriptions() {
        ZentoObject o = zento(fullObject());
        ZentoObject expected = new ZentoObject(false, "X", "K",
                new Vertex[] {new Vertex(1.5, 2.5, 9.0, 258)},
                new AttrData[] {new ZentoAttrData("NAZWA", "Wisła")},
                new Description[] {new Description("f", "opis", 10, 20, 30, 3, 0.5, 40, 50, 1)},
                new RelData[] {new RelData("r1", "ID-R")},
                new Document[] {new Document("a", "b", "c", "d", "e")});
        assertEquals(expected, o);
    }

    @Test
    void aDescriptionIsPlacedAtItsFirstPointOrElseAtItsAnchor() {
        Records.Text base = Records.text().text4("x").displayed("y").anchor(10, 20).afterAnchor(30);
        ZentoObject o = zento(Records.kartexObject().texts(
                base,
                Records.text().text4("x").displayed("y").anchor(10, 20).afterAnchor(30)
                        .points(Records.point(7, 8, 0, 0), Records.point(9, 9, 0, 0)).padding(5),
                Records.text().text4("x").displayed("y").anchor(10, 20).afterAnchor(30).pointsNull(0)
                        .pointCount(-2)));
        double none = 1e30;
        assertArrayEquals(new Description[] {
                new Description("x", "y", 10, 20, 30, 0, 0, none, none, 1),
                new Description("x", "y", 7, 8, 30, 0, 0, none, none, 1),
                new Description("x", "y", 10, 20, 30, 0, 0, none, none, 1)}, o.getDescriptions());
    }
}
