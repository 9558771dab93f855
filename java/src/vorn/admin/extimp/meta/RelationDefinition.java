package vorn.admin.extimp.meta;

import vorn.common.Value;

/** The definition of one relation of an object code. */
public final class RelationDefinition extends Value {
    private final String text1;
    private final String text2;

    public RelationDefinition(String text1, String text2) {
        this.text1 = text1;
        this.text2 = text2;
    }

    public String getText1() { return text1; }
    public String getText2() { return text2; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("text2", text2);
    }
}
