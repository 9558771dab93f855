package vorn.common.impexp.kxv;

import mox.graph.PointExt2D;
import vorn.common.Value;

/** A hatch of a map object, with its point list (null when it has none). */
public final class Hatch extends Value {
    private final String text1;
    private final int number2;
    private final int number3;
    private final String text4;
    private final double value5;
    private final double value6;
    private final double value7;
    private final PointExt2D[] points;

    public Hatch(String text1, int number2, int number3, String text4, double value5,
            double value6, double value7, PointExt2D[] points) {
        this.text1 = text1;
        this.number2 = number2;
        this.number3 = number3;
        this.text4 = text4;
        this.value5 = value5;
        this.value6 = value6;
        this.value7 = value7;
        this.points = points;
    }

    public String getText1() { return text1; }
    public int getNumber2() { return number2; }
    public int getNumber3() { return number3; }
    public String getText4() { return text4; }
    public double getValue5() { return value5; }
    public double getValue6() { return value6; }
    public double getValue7() { return value7; }
    public PointExt2D[] getPoints() { return copyOf(points); }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("number2", number2).add("number3", number3)
                .add("text4", text4).add("value5", value5).add("value6", value6)
                .add("value7", value7).add("points", points);
    }
}
