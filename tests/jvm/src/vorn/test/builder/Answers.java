package vorn.test.builder;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import vorn.testkit.Records;

/** Module answers for the differential test: fixed adversarial ones and seeded random ones. */
final class Answers {
    private Answers() {}

    private static final double NO_REFERENCE = Records.Text.NO_REFERENCE;

    /** Doubles that are easy to get wrong: NaNs with payloads (quiet and signalling), zeros, limits. */
    private static final long[] ODD_DOUBLES = {0x7FF8000000000123L, 0x7FF0000000000001L, 0xFFF8000000000000L,
            0x8000000000000000L, 0L, 0x7FF0000000000000L, 0xFFF0000000000000L, 1L, 0x7FEFFFFFFFFFFFFFL,
            Double.doubleToRawLongBits(NO_REFERENCE)};

    /** A typical map object: attributes, a relation, an edge, a hatch, a symbol, two texts. */
    static Records.KartexObject typical() {
        List<Records.Point> edge = new ArrayList<>();
        for (int i = 0; i < 50; i++) edge.add(Records.point(i * 0.5, i * 0.25, 0, i & 3));
        return Records.kartexObject("BUDYNEK", "ID").status(1)
                .attributes(Records.attribute("NAZWA", "Wisła"), Records.attribute("KOLOR", "żółty"),
                        Records.attribute("PIĘTRA", "4"))
                .relations(Records.relation("R", "DZIALKA", "ID-7"))
                .documents(Records.document().text1("D").text5("Łódź"))
                .points(Records.point(1, 2, 3, 4))
                .edges(Records.edge().text1("E").number2(3).value6(1.5).flag8(1).points(edge))
                .hatches(Records.hatch().text1("H").value5(-2).points(edge.subList(0, 5)))
                .symbols(Records.symbol().text1("S").value5(1).value6(2).value9(-0.0))
                .texts(Records.text().displayed("Ulica Długa").anchor(5, 6),
                        Records.text().displayed("łuk").points(edge.subList(0, 3)).padding(7));
    }

    /** One text of each of the eight variants. */
    static Records.KartexObject everyTextVariant() {
        List<Records.Text> texts = new ArrayList<>();
        for (int v = 0; v < 8; v++) {
            Records.Text t = Records.text().text1("T" + v).number2(v).number3(-v).text4("t4").displayed("ąę" + v)
                    .number6(100 + v).value7(v * 1.25).anchor(-1, -2).afterAnchor(0.5);
            if (v >= 4) t.points(Records.point(1, 2, 3, 4), Records.point(5, 6, 7, 8));
            if (v % 4 == 1 || v % 4 == 2) t.reference(Double.longBitsToDouble(0x7FF8000000000123L), 3);
            if (v % 4 >= 2) t.padding(40 + v);
            texts.add(t);
        }
        // A NaN reference counts as a reference; one coordinate alone does not.
        texts.add(Records.text().reference(Double.NaN, Double.NaN));
        texts.add(Records.text().referenceX(3));
        // A negative point count is a curved text without points.
        texts.add(Records.text().pointsNull(-2));
        return Records.kartexObject("K", "TEXTS").texts(texts);
    }

    private static byte[] filled(int width, int first) {
        byte[] b = new byte[width];
        for (int i = 0; i < width; i++) b[i] = (byte) (first + i);
        return b;
    }

    /** Every text field filled to its last byte, with bytes of the code page's upper half too. */
    static Records.KartexObject fullFields(boolean withCodeAndIdentifier) {
        Records.KartexObject o = Records.kartexObject();
        if (withCodeAndIdentifier) o.code(filled(32, 0x80)).identifier(filled(48, 0xA0));
        return o.status(1)
                .attributes(Records.attribute().text1(filled(32, 0xC0)).text2(filled(128, 0x41)))
                .relations(Records.relation().text1(filled(32, 0x61)).text2(filled(32, 0x90)).text3(filled(48, 0xB0)))
                .documents(Records.document().text1(filled(32, 0x21)).text2(filled(128, 0x80)).text3(filled(128, 0x81))
                        .text4(filled(128, 0x82)).text5(filled(33, 0xDE)))
                .points(Records.point(1, 2, 3, 4))
                .edges(Records.edge().text1(filled(32, 0xE0)).text4(filled(32, 0x30)).points(Records.point(1, 2, 0, 1)))
                .hatches(Records.hatch().text1(filled(32, 0x50)).text4(filled(32, 0x70)).points(Records.point(1, 2, 0, 1)))
                .symbols(Records.symbol().text1(filled(32, 0xF0)).text4(filled(32, 0x88)))
                .texts(Records.text().text1(filled(32, 0x99)).text4(filled(32, 0xA9)).displayed(filled(128, 0x80)),
                        Records.text().text1(filled(32, 0x7F)).displayed(filled(128, 0x20)).points(Records.point(1, 2, 0, 1)));
    }

    /** Part lists whose pointer and count disagree, or whose count is absurd, one per object. */
    static List<Records.KartexObject> brokenPartLists() {
        List<Records.KartexObject> out = new ArrayList<>();
        int[] counts = {3, -1, Integer.MIN_VALUE, Integer.MAX_VALUE};
        Records.Point p = Records.point(1, 2, 3, 4);
        for (int count : counts) {
            out.add(Records.kartexObject("K", "A").attributesNull(count));
            out.add(Records.kartexObject("K", "R").relationsNull(count));
            out.add(Records.kartexObject("K", "D").documentsNull(count));
            out.add(Records.kartexObject("K", "P").pointsNull(count));
            out.add(Records.kartexObject("K", "E").edgesNull(count));
            out.add(Records.kartexObject("K", "H").hatchesNull(count));
            out.add(Records.kartexObject("K", "S").symbolsNull(count));
            out.add(Records.kartexObject("K", "T").textsNull(count));
            out.add(Records.kartexObject("K", "EP").edges(Records.edge().pointsNull(count)));
            out.add(Records.kartexObject("K", "HP").hatches(Records.hatch().pointsNull(count)));
        }
        for (int count : new int[] {-1, Integer.MIN_VALUE, 0}) {
            out.add(Records.kartexObject("K", "a").attributes(Records.attribute("a", "b")).attributeCount(count));
            out.add(Records.kartexObject("K", "p").points(p).pointCount(count));
            out.add(Records.kartexObject("K", "e").edges(Records.edge().points(p)).edgeCount(count));
            out.add(Records.kartexObject("K", "t").texts(Records.text().points(p).pointCount(count)));
        }
        return out;
    }

    /**
     * Part counts no answer can hold, each over one real part in an array that ends at a guard
     * page: the JNI path refuses them (OutOfMemoryError) before it reads a part, and so must the
     * builder. One object per list and count, the count on the object or on a part's points.
     */
    static List<Records.KartexObject> absurdCounts() {
        List<Records.KartexObject> out = new ArrayList<>();
        Records.Point p = Records.point(1, 2, 3, 4);
        for (int count : new int[] {Integer.MAX_VALUE, Integer.MAX_VALUE - 8}) {
            out.add(Records.kartexObject("K", "a").attributes(Records.attribute("a", "b")).attributeCount(count));
            out.add(Records.kartexObject("K", "p").points(p).pointCount(count));
            out.add(Records.kartexObject("K", "e").edges(Records.edge().points(p)).edgeCount(count));
            out.add(Records.kartexObject("K", "t").texts(Records.text().displayed("x")).textCount(count));
            out.add(Records.kartexObject("K", "ep").edges(Records.edge().points(p).pointCount(count)));
            out.add(Records.kartexObject("K", "tp").texts(Records.text().points(p).pointCount(count)));
        }
        return out;
    }

    /** Codes and identifiers with the C0 80 form, bytes the code page leaves undefined, and FF. */
    static List<Records.KartexObject> oddCodes() {
        byte[][] codes = {{(byte) 0xC0, (byte) 0x80, 'A'}, {(byte) 0x81, (byte) 0x83, (byte) 0x88, (byte) 0x90, (byte) 0x98},
                {(byte) 0xFF, (byte) 0xFE}, {(byte) 0xED, (byte) 0xA0, (byte) 0x80}, {'A', 0, 'B'}};
        List<Records.KartexObject> out = new ArrayList<>();
        for (byte[] code : codes) {
            out.add(Records.kartexObject().code(code).identifier(code).status(1)
                    .attributes(Records.attribute().text1(code).text2(code)));
        }
        return out;
    }

    // ---- random ----------------------------------------------------------------------

    private static byte[] randomText(Random r, int width) {
        int n = r.nextInt(8) == 0 ? width : r.nextInt(Math.min(width, 24) + 1);
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) {
            int x = r.nextInt(16) == 0 ? 0 : 1 + r.nextInt(255);
            b[i] = (byte) x;
        }
        return b;
    }

    private static double randomDouble(Random r) {
        switch (r.nextInt(4)) {
            case 0: return Double.longBitsToDouble(ODD_DOUBLES[r.nextInt(ODD_DOUBLES.length)]);
            case 1: return Double.longBitsToDouble(r.nextLong());
            default: return (r.nextDouble() - 0.5) * 1e6;
        }
    }

    private static int randomInt(Random r) {
        return r.nextInt(4) == 0 ? r.nextInt() : r.nextInt(200) - 100;
    }

    private static List<Records.Point> randomPoints(Random r, int n) {
        List<Records.Point> points = new ArrayList<>();
        for (int i = 0; i < n; i++)
            points.add(Records.point(randomDouble(r), randomDouble(r), randomDouble(r), randomInt(r)));
        return points;
    }

    /** How many parts of a kind: mostly a few, sometimes none, sometimes a broken list (-1: null pointer). */
    private static int partCount(Random r) {
        int x = r.nextInt(10);
        return x == 0 ? -1 : x < 3 ? 0 : x - 2;
    }

    static Records.KartexObject randomObject(Random r) {
        Records.KartexObject o = Records.kartexObject().code(randomText(r, 32)).identifier(randomText(r, 48))
                .status(r.nextInt(4) - 1);
        int n = partCount(r);
        if (n < 0) o.attributesNull(r.nextInt(5));
        else if (n > 0) {
            List<Records.Attribute> a = new ArrayList<>();
            for (int i = 0; i < n; i++) a.add(Records.attribute().text1(randomText(r, 32)).text2(randomText(r, 128)));
            o.attributes(a);
        }
        n = partCount(r);
        if (n > 0) {
            List<Records.Relation> a = new ArrayList<>();
            for (int i = 0; i < n; i++)
                a.add(Records.relation().text1(randomText(r, 32)).text2(randomText(r, 32)).text3(randomText(r, 48)));
            o.relations(a);
        }
        n = partCount(r);
        if (n > 0) {
            List<Records.Document> a = new ArrayList<>();
            for (int i = 0; i < n; i++)
                a.add(Records.document().text1(randomText(r, 32)).text2(randomText(r, 128)).text3(randomText(r, 128))
                        .text4(randomText(r, 128)).text5(randomText(r, 33)));
            o.documents(a);
        }
        n = partCount(r);
        if (n < 0) o.pointsNull(-r.nextInt(3));
        else if (n > 0) o.points(randomPoints(r, n));
        n = partCount(r);
        if (n > 0) {
            List<Records.Edge> a = new ArrayList<>();
            for (int i = 0; i < n; i++) {
                Records.Edge e = Records.edge().text1(randomText(r, 32)).number2(randomInt(r)).number3(randomInt(r))
                        .text4(randomText(r, 32)).number5(randomInt(r)).value6(randomDouble(r)).value7(randomDouble(r))
                        .flag8(r.nextInt(3));
                int k = partCount(r);
                if (k < 0) e.pointsNull(3);
                else if (k > 0) e.points(randomPoints(r, k * 7));
                a.add(e);
            }
            o.edges(a);
        }
        n = partCount(r);
        if (n > 0) {
            List<Records.Hatch> a = new ArrayList<>();
            for (int i = 0; i < n; i++) {
                Records.Hatch h = Records.hatch().text1(randomText(r, 32)).number2(randomInt(r)).number3(randomInt(r))
                        .text4(randomText(r, 32)).value5(randomDouble(r)).value6(randomDouble(r)).value7(randomDouble(r));
                int k = partCount(r);
                if (k < 0) h.pointsNull(2);
                else if (k > 0) h.points(randomPoints(r, k * 3));
                a.add(h);
            }
            o.hatches(a);
        }
        n = partCount(r);
        if (n > 0) {
            List<Records.Symbol> a = new ArrayList<>();
            for (int i = 0; i < n; i++)
                a.add(Records.symbol().text1(randomText(r, 32)).number2(randomInt(r)).number3(randomInt(r))
                        .text4(randomText(r, 32)).value5(randomDouble(r)).value6(randomDouble(r)).value7(randomDouble(r))
                        .value8(randomDouble(r)).value9(randomDouble(r)));
            o.symbols(a);
        }
        n = partCount(r);
        if (n > 0) {
            List<Records.Text> a = new ArrayList<>();
            for (int i = 0; i < n; i++) {
                Records.Text t = Records.text().text1(randomText(r, 32)).number2(randomInt(r)).number3(randomInt(r))
                        .text4(randomText(r, 32)).displayed(randomText(r, 128)).number6(randomInt(r))
                        .value7(randomDouble(r)).anchor(randomDouble(r), randomDouble(r)).afterAnchor(randomDouble(r));
                int k = partCount(r);
                if (k < 0) t.pointsNull(-1);
                else if (k > 0) t.points(randomPoints(r, k));
                if (r.nextBoolean()) t.reference(randomDouble(r), randomDouble(r));
                if (r.nextBoolean()) t.padding(randomInt(r));
                else t.noPadding(1 + r.nextInt(255)).paddingValue(randomInt(r));
                a.add(t);
            }
            o.texts(a);
        }
        return o;
    }

    static List<Records.KartexObject> random(Random r, int n) {
        List<Records.KartexObject> out = new ArrayList<>();
        for (int i = 0; i < n; i++) out.add(randomObject(r));
        return out;
    }

    /** An object whose edge alone takes more than a chunk of the builder's buffer. */
    static Records.KartexObject huge() {
        Records.Point[] points = new Records.Point[70_000];
        for (int i = 0; i < points.length; i++) points[i] = Records.point(i, -i, 0, i);
        return Records.kartexObject("HUGE", "H-1").status(1).edges(Records.edge().text1("long").points(Arrays.asList(points)));
    }

    /** Some megabytes of answer, so that it spans several chunks, with the huge object among them. */
    static List<Records.KartexObject> manyWithOneHuge(Random r) {
        List<Records.KartexObject> out = new ArrayList<>();
        for (int i = 0; i < 2500; i++) {
            out.add(i % 5 == 0 ? randomObject(r) : typical().identifier("T-" + i));
            if (i == 1200) out.add(huge());
        }
        return out;
    }
}
