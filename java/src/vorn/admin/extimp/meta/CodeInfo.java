package vorn.admin.extimp.meta;

import vorn.common.Value;

/**
 * An entry of the code catalogue. From a module that only offers the basic catalogue layout,
 * number2, number4 and number8 are 0.
 */
public final class CodeInfo extends Value {
    private final String text1;
    private final int number2;
    private final String text3;
    private final int number4;
    private final String text5;
    private final String text6;
    private final int number7;
    private final int number8;

    public CodeInfo(String text1, int number2, String text3, int number4, String text5,
            String text6, int number7, int number8) {
        this.text1 = text1;
        this.number2 = number2;
        this.text3 = text3;
        this.number4 = number4;
        this.text5 = text5;
        this.text6 = text6;
        this.number7 = number7;
        this.number8 = number8;
    }

    public String getText1() { return text1; }
    public int getNumber2() { return number2; }
    public String getText3() { return text3; }
    public int getNumber4() { return number4; }
    public String getText5() { return text5; }
    public String getText6() { return text6; }
    public int getNumber7() { return number7; }
    public int getNumber8() { return number8; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("number2", number2).add("text3", text3)
                .add("number4", number4).add("text5", text5).add("text6", text6)
                .add("number7", number7).add("number8", number8);
    }
}
