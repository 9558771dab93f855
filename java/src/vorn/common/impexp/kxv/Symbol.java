package vorn.common.impexp.kxv;

import vorn.common.Value;

/**
 * A symbol of a map object. The pairs (value5, value6) and (value8, value9) are coordinate pairs,
 * x first as in {@link mox.graph.PointExt2D}; value7 lies between them.
 */
public final class Symbol extends Value {
    private final String text1;
    private final int number2;
    private final int number3;
    private final String text4;
    private final double value5;
    private final double value6;
    private final double value7;
    private final double value8;
    private final double value9;

    public Symbol(String text1, int number2, int number3, String text4, double value5,
            double value6, double value7, double value8, double value9) {
        this.text1 = text1;
        this.number2 = number2;
        this.number3 = number3;
        this.text4 = text4;
        this.value5 = value5;
        this.value6 = value6;
        this.value7 = value7;
        this.value8 = value8;
        this.value9 = value9;
    }

    public String getText1() { return text1; }
    public int getNumber2() { return number2; }
    public int getNumber3() { return number3; }
    public String getText4() { return text4; }
    public double getValue5() { return value5; }
    public double getValue6() { return value6; }
    public double getValue7() { return value7; }
    public double getValue8() { return value8; }
    public double getValue9() { return value9; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("number2", number2).add("number3", number3)
                .add("text4", text4).add("value5", value5).add("value6", value6)
                .add("value7", value7).add("value8", value8).add("value9", value9);
    }
}
