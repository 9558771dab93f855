package vorn.eservice.impexp;

import vorn.common.Value;

/** A relation of an imported object: the relation record's first and third texts. */
public final class RelData extends Value {
    private final String text1;
    private final String text2;

    public RelData(String text1, String text2) {
        this.text1 = text1;
        this.text2 = text2;
    }

    /** The first text of the relation record. */
    public String getText1() { return text1; }

    /** The third text of the relation record, of the width of an object identifier. */
    public String getText2() { return text2; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("text2", text2);
    }
}
