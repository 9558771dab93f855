package vorn.test.stream;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static vorn.test.common.Failures.digits;

import java.nio.charset.Charset;
import java.util.Arrays;
import mox.graph.PointExt2D;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.extension.RegisterExtension;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.data.Attribute;
import vorn.admin.extimp.data.Document;
import vorn.admin.extimp.data.Relation;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
import vorn.common.impexp.kxv.Text;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Answer;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** The parts of an ObjectData object, through its eight getters: every record and argument order. */
@ExtendWith(ModuleTest.class)
class PartsTest {
    private static final Charset CP1250 = Charset.forName("windows-1250");

    @RegisterExtension
    static final OpenedInterface INTERFACE = new OpenedInterface(Session.CONNECTION);

    /** Streams the one object whose content command 6 answers with `object`. */
    private static ObjectData single(Records.KartexObject object) {
        TestModule.command(10).answer(Answer.statusList(1, "K", "ID", 1));
        TestModule.command(6).answer(object);
        return new ObjectStore(Session.filter().getCount()).getNextObject();
    }

    private static PointExt2D[] swapped(double... yxKind) {
        PointExt2D[] points = new PointExt2D[yxKind.length / 3];
        for (int i = 0; i < points.length; i++)
            points[i] = new PointExt2D(yxKind[3 * i + 1], yxKind[3 * i], (byte) (int) yxKind[3 * i + 2]);
        return points;
    }

    private static Records.Point point(double y, double x, int kind) {
        return Records.point(y, x, -1.0, kind);
    }

    @Test
    void countsInTheConstructorsOrderAndTheStatus() {
        Records.Point p = point(1, 2, 0);
        ObjectData o = single(Records.kartexObject()
                .attributes(Records.attribute("a", "1"))
                .points(p, p)
                .relations(Records.relation("r", "s", "t"), Records.relation("r", "s", "t"),
                        Records.relation("r", "s", "t"))
                .documents(Records.document(), Records.document(), Records.document(), Records.document())
                .edges(Records.edge(), Records.edge(), Records.edge(), Records.edge(), Records.edge())
                .hatchesNull(6)
                .symbolCount(7)
                .textsNull(8));
        assertEquals(new ObjectData("ID0", 1, 3, 4, 2, 5, 6, 7, 8, 1), o);
        assertNull(o.getHatches(), "a null pointer with a count");
        assertNull(o.getSymbols(), "a count without a pointer");
        assertNull(o.getTexts());
    }

    @Test
    void importParts() {
        byte[] fifth = new byte[33];
        Arrays.fill(fifth, (byte) 'x');
        fifth[0] = (byte) 0xBF;  // "ż" in Windows-1250
        String longText = digits(127);
        ObjectData o = single(Records.kartexObject()
                .attributes(Records.attribute("NAZWA", "Gdańsk"), Records.attribute(digits(31), longText))
                .relations(Records.relation("rel", "KOD", digits(47)))
                .documents(Records.document().text1("d1").text2("d2").text3("d3").text4("d4").text5(fifth).guard()));
        assertArrayEquals(new Attribute[] {new Attribute("NAZWA", "Gdańsk"),
                new Attribute(digits(31), longText)}, o.getAttributes());
        assertArrayEquals(new Relation[] {new Relation("rel", "KOD", digits(47))}, o.getRelations());
        assertArrayEquals(new Document[] {new Document("d1", "d2", "d3", "d4", new String(fifth, CP1250))},
                o.getDocuments(), "the fifth text may fill the record to its last byte");
    }

    @Test
    void pointsComeXFirstWithTheLowByteOfTheirKind() {
        ObjectData o = single(Records.kartexObject().points(
                Records.point(1.5, 2.5, 9.0, 258), point(-0.0, Double.NaN, 255), point(1e30, -7, 127)));
        assertArrayEquals(swapped(1.5, 2.5, 2, -0.0, Double.NaN, -1, 1e30, -7, 127), o.getVertices());
    }

    @Test
    void edgesHatchesAndSymbols() {
        ObjectData o = single(Records.kartexObject()
                .edges(Records.edge().text1("E1").number2(2).number3(3).text4("styl").number5(5).value6(6.5)
                                .value7(7.5).flag8(1).points(point(1, 2, 3), point(4, 5, 6)),
                        Records.edge().text1("E2").flag8(2).points(),
                        Records.edge().text1("E3").flag8(0).pointsNull(4))
                .hatches(Records.hatch().text1("H").number2(-1).number3(-2).text4("kratka").value5(0.5)
                        .value6(1.5).value7(2.5).points(point(9, 8, 7)))
                .symbols(Records.symbol().text1("S").number2(11).number3(12).text4("słup")
                        .stored(76.0, 84.0, 92.0, 100.0, 108.0)));
        assertArrayEquals(new Edge[] {
                new Edge("E1", 2, 3, "styl", 5, 6.5, 7.5, true, swapped(1, 2, 3, 4, 5, 6)),
                new Edge("E2", 0, 0, "", 0, 0, 0, true, null),
                new Edge("E3", 0, 0, "", 0, 0, 0, false, null)}, o.getEdges());
        assertArrayEquals(new Hatch[] {new Hatch("H", -1, -2, "kratka", 0.5, 1.5, 2.5, swapped(9, 8, 7))},
                o.getHatches());
        assertArrayEquals(new Symbol[] {new Symbol("S", 11, 12, "słup", 84.0, 76.0, 92.0, 108.0, 100.0)},
                o.getSymbols(), "the pairs (76, 84) and (100, 108) reach Java second member first");
    }

    @Test
    void eachTextBecomesItsVariant() {
        Records.Point[] curve = {point(1, 2, 0), point(3, 4, 1), point(5, 6, 0), point(7, 8, 1)};
        PointExt2D[] curveJava = swapped(1, 2, 0, 3, 4, 1, 5, 6, 0, 7, 8, 1);
        final double none = 1e30;
        Object[][] cases = {
            // the record's variations, the expected object
            {text(), new Text.Linear("OPIS", 5, 6, "Arial", "ul. Żółta", 9, 2.5, 200.5, 100.5, 45.0)},
            {text().padding(-3), new Text.Linear.Padded("OPIS", 5, 6, "Arial", "ul. Żółta", 9, 2.5,
                    200.5, 100.5, 45.0, -3)},
            {text().reference(5.0, 7.0), new Text.Linear.Referenced("OPIS", 5, 6, "Arial", "ul. Żółta", 9,
                    2.5, 200.5, 100.5, 45.0, 7.0, 5.0)},
            {text().reference(5.0, 7.0).padding(4), new Text.Linear.Referenced.Padded("OPIS", 5, 6, "Arial",
                    "ul. Żółta", 9, 2.5, 200.5, 100.5, 45.0, 7.0, 5.0, 4)},
            {text().points(curve).noPadding(2), new Text.Curved("OPIS", 5, 6, "Arial", "ul. Żółta", 9, 2.5,
                    curveJava)},
            {text().points(curve).padding(8), new Text.Curved.Padded("OPIS", 5, 6, "Arial", "ul. Żółta", 9,
                    2.5, curveJava, 8)},
            {text().points(curve).reference(-1.0, -2.0), new Text.Curved.Referenced("OPIS", 5, 6, "Arial",
                    "ul. Żółta", 9, 2.5, curveJava, -2.0, -1.0)},
            {text().points(curve).reference(-1.0, -2.0).padding(0), new Text.Curved.Referenced.Padded("OPIS",
                    5, 6, "Arial", "ul. Żółta", 9, 2.5, curveJava, -2.0, -1.0, 0)},
            // One reference double of 1e30 is no reference.
            {text().reference(none, 7.0).padding(1), new Text.Linear.Padded("OPIS", 5, 6, "Arial",
                    "ul. Żółta", 9, 2.5, 200.5, 100.5, 45.0, 1)},
            {text().reference(5.0, none), new Text.Linear("OPIS", 5, 6, "Arial", "ul. Żółta", 9, 2.5, 200.5,
                    100.5, 45.0)},
            // Not a number is not 1e30.
            {text().reference(Double.NaN, Double.NaN), new Text.Linear.Referenced("OPIS", 5, 6, "Arial",
                    "ul. Żółta", 9, 2.5, 200.5, 100.5, 45.0, Double.NaN, Double.NaN)},
            // Any count but 0 is curved; without points the array is null.
            {text().pointsNull(0).pointCount(-1), new Text.Curved("OPIS", 5, 6, "Arial", "ul. Żółta", 9, 2.5,
                    null)},
            {text().pointsNull(3), new Text.Curved("OPIS", 5, 6, "Arial", "ul. Żółta", 9, 2.5, null)},
        };
        Records.Text[] records = new Records.Text[cases.length];
        Text[] expected = new Text[cases.length];
        for (int i = 0; i < cases.length; i++) {
            records[i] = (Records.Text) cases[i][0];
            expected[i] = (Text) cases[i][1];
        }
        Text[] texts = single(Records.kartexObject().texts(records)).getTexts();
        assertSame(Text[].class, texts.getClass());
        for (int i = 0; i < cases.length; i++) assertEquals(expected[i], texts[i], "text " + i);
    }

    private static Records.Text text() {
        return Records.text().text1("OPIS").number2(5).number3(6).text4("Arial").displayed("ul. Żółta")
                .number6(9).value7(2.5).anchor(100.5, 200.5).afterAnchor(45.0);
    }

    @Test
    void emptyPartsAreNullNeverEmptyArrays() {
        ObjectData o = single(Records.kartexObject().attributes().pointsNull(2).relations().documentCount(-1)
                .edges().hatches().symbols().texts());
        assertNull(o.getAttributes());
        assertNull(o.getVertices());
        assertNull(o.getRelations());
        assertNull(o.getDocuments());
        assertNull(o.getEdges());
        assertNull(o.getHatches());
        assertNull(o.getSymbols());
        assertNull(o.getTexts());
    }
}
