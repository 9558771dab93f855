package vorn.admin.extimp.data;

import vorn.common.Value;

/**
 * A relation of the current imported object: the three texts of the relation record, the second
 * of the width of an object code, the third of the width of an object identifier.
 */
public final class Relation extends Value {
    private final String text1;
    private final String text2;
    private final String text3;

    public Relation(String text1, String text2, String text3) {
        this.text1 = text1;
        this.text2 = text2;
        this.text3 = text3;
    }

    public String getText1() { return text1; }
    public String getText2() { return text2; }
    public String getText3() { return text3; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("text2", text2).add("text3", text3);
    }
}
