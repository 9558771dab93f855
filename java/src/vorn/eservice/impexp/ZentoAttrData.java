package vorn.eservice.impexp;

/** The attribute of a map object or a Zento object; arrays of it stand where {@link AttrData} is declared. */
public final class ZentoAttrData extends AttrData {
    public ZentoAttrData(String text1, String text2) {
        super(text1, text2);
    }
}
