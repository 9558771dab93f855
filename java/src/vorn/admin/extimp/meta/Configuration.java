package vorn.admin.extimp.meta;

import vorn.common.Value;

/** A configuration that the import module offers. */
public final class Configuration extends Value {
    private final String text1;
    private final String text2;
    private final int number3;

    public Configuration(String text1, String text2, int number3) {
        this.text1 = text1;
        this.text2 = text2;
        this.number3 = number3;
    }

    public String getText1() { return text1; }
    public String getText2() { return text2; }
    public int getNumber3() { return number3; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("text2", text2).add("number3", number3);
    }
}
