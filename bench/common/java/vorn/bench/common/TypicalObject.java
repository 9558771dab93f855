package vorn.bench.common;

import java.util.ArrayList;
import java.util.List;

import vorn.testkit.Records;

/**
 * The benchmarks' typical map object, defined once for bench_map and bench_stream: {@link #PARTS}.
 * A few doubles that a lossy copy would change: a negative zero, a NaN with a payload, a
 * subnormal.
 */
public final class TypicalObject {
    /** What the typical object is, for every figure that uses it. */
    public static final String PARTS = "3 attributes, a relation, an edge of 50 points, a hatch of 20, a symbol, "
            + "two texts";

    private TypicalObject() {}

    /** The typical object as the test kit scripts it. */
    public static Records.KartexObject record() {
        List<Records.Point> edge = new ArrayList<>();
        for (int i = 0; i < 50; i++) edge.add(Records.point(5_600_000 + i * 1.5, 7_400_000 + i * 2.5, 0, 1));
        edge.set(7, Records.point(-0.0, 7_400_017.25, 0, 3));
        List<Records.Point> outline = new ArrayList<>();
        for (int i = 0; i < 20; i++)
            outline.add(Records.point(5_600_000 + Math.cos(i * 0.3) * 10, 7_400_000 + Math.sin(i * 0.3) * 10, 0, 2));
        return Records.kartexObject("BUBD_A", "").status(0)
                .attributes(Records.attribute("KAT", "budynek mieszkalny"), Records.attribute("KOND", "3"),
                        Records.attribute("NAZWA", "Dom Kultury \"Źródło\""))
                .relations(Records.relation("należy do", "EGIB_DZ", "DZ-1234/5"))
                .edges(Records.edge().text1("obrys").number2(1).number3(2).text4("linia ciągła").number5(3)
                        .value6(0.35).value7(Double.MIN_VALUE).flag8(1).points(edge))
                .hatches(Records.hatch().text1("kreskowanie").number2(4).text4("45°").value5(2.5).value6(45)
                        .value7(Double.longBitsToDouble(0x7ff8_0000_0000_0123L)).points(outline))
                .symbols(Records.symbol().text1("znak").number2(7).text4("symbol budynku")
                        .stored(1.0, 2.0, -0.0, 4.0, 5.0))
                .texts(Records.text().text1("opis").displayed("ul. Świętokrzyska 12").anchor(7_400_010, 5_600_010)
                                .afterAnchor(0.0),
                        Records.text().text1("numer").displayed("12").anchor(7_400_020, 5_600_020)
                                .reference(7_400_021, 5_600_021).padding(2));
    }
}
