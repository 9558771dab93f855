package vorn.admin.extimp.data;

import vorn.common.Value;

/** A document of the current imported object: the five texts of the document record, in record order. */
public final class Document extends Value {
    private final String text1;
    private final String text2;
    private final String text3;
    private final String text4;
    private final String text5;

    public Document(String text1, String text2, String text3, String text4, String text5) {
        this.text1 = text1;
        this.text2 = text2;
        this.text3 = text3;
        this.text4 = text4;
        this.text5 = text5;
    }

    public String getText1() { return text1; }
    public String getText2() { return text2; }
    public String getText3() { return text3; }
    public String getText4() { return text4; }
    public String getText5() { return text5; }

    @Override
    protected void fields(Fields fields) {
        fields.add("text1", text1).add("text2", text2).add("text3", text3).add("text4", text4)
                .add("text5", text5);
    }
}
