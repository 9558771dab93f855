package vorn.admin.extimp.meta;

import vorn.common.Value;

/** The definition of one attribute of an object code. */
public final class AttributeDefinition extends Value {
    private final String text1;
    private final String text2;
    private final int number3;
    private final String text4;
    private final int number5;
    private final String text6;
    private final boolean flag7;
    private final int number8;

    public AttributeDefinition(String text1, String text2, int number3, String text4, int number5,
            String text6, boolean flag7, int number8) {
        this.text1 = text1;
        this.text2 = text2;
        this.number3 = number3;
        this.text4 = text4;
        this.number5 = number5;
        this.text6 = text6;
        this.flag7 = flag7;
        this.number8 = number8;
    }

    public String getText1() { return text1; }
    public String getText2() { return text2; }
    public int getNumber3() { return number3; }
    public String getText4() { return text4; }
    public int getNumber5() { return number5; }
    public String getText6() { return text6; }
    public boolean isFlag7() { return flag7; }
    public int getNumber8() { return number8; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("text2", text2).add("number3", number3)
                .add("text4", text4).add("number5", number5).add("text6", text6)
                .add("flag7", flag7).add("number8", number8);
    }
}
