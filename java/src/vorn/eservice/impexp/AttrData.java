package vorn.eservice.impexp;

import vorn.common.Value;

/** An attribute of an imported object: two texts. The concrete classes add nothing of their own. */
public abstract class AttrData extends Value {
    private final String text1;
    private final String text2;

    protected AttrData(String text1, String text2) {
        this.text1 = text1;
        this.text2 = text2;
    }

    /** The first text of the attribute record (at most 31 characters). */
    public String getText1() { return text1; }

    /** The second text of the attribute record (at most 127 characters). */
    public String getText2() { return text2; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("text2", text2);
    }
}
