package vorn.common.impexp.kxv;

import mox.graph.PointExt2D;
import vorn.common.Value;

/** An edge of a map object, with its point list (null when it has none). */
public final class Edge extends Value {
    private final String text1;
    private final int number2;
    private final int number3;
    private final String text4;
    private final int number5;
    private final double value6;
    private final double value7;
    private final boolean flag8;
    private final PointExt2D[] points;

    public Edge(String text1, int number2, int number3, String text4, int number5, double value6,
            double value7, boolean flag8, PointExt2D[] points) {
        this.text1 = text1;
        this.number2 = number2;
        this.number3 = number3;
        this.text4 = text4;
        this.number5 = number5;
        this.value6 = value6;
        this.value7 = value7;
        this.flag8 = flag8;
        this.points = points;
    }

    public String getText1() { return text1; }
    public int getNumber2() { return number2; }
    public int getNumber3() { return number3; }
    public String getText4() { return text4; }
    public int getNumber5() { return number5; }
    public double getValue6() { return value6; }
    public double getValue7() { return value7; }
    public boolean isFlag8() { return flag8; }
    public PointExt2D[] getPoints() { return copyOf(points); }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("number2", number2).add("number3", number3)
                .add("text4", text4).add("number5", number5).add("value6", value6)
                .add("value7", value7).add("flag8", flag8).add("points", points);
    }
}
