package vorn.admin.extimp.meta;

import vorn.common.Value;

/** One configuration of an object code. */
public final class CodeConfiguration extends Value {
    private final String text1;
    private final int number2;
    private final int number3;
    private final String text4;
    private final double value5;
    private final boolean flag6;

    public CodeConfiguration(String text1, int number2, int number3, String text4, double value5,
            boolean flag6) {
        this.text1 = text1;
        this.number2 = number2;
        this.number3 = number3;
        this.text4 = text4;
        this.value5 = value5;
        this.flag6 = flag6;
    }

    public String getText1() { return text1; }
    public int getNumber2() { return number2; }
    public int getNumber3() { return number3; }
    public String getText4() { return text4; }
    public double getValue5() { return value5; }
    public boolean isFlag6() { return flag6; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("number2", number2).add("number3", number3)
                .add("text4", text4).add("value5", value5).add("flag6", flag6);
    }
}
