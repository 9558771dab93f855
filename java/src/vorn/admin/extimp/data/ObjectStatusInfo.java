package vorn.admin.extimp.data;

import vorn.common.Value;

/**
 * An object named by code and identifier, with its state in the map database. As a question to
 * {@code ImportFramework.crossCheck} only the code and the identifier count; the library reads
 * them from the fields {@code code} and {@code identifier}.
 */
public final class ObjectStatusInfo extends Value {
    private final String code;
    private final String identifier;
    private final boolean flag3;

    public ObjectStatusInfo(String code, String identifier, boolean flag3) {
        this.code = code;
        this.identifier = identifier;
        this.flag3 = flag3;
    }

    public String getCode() { return code; }
    public String getIdentifier() { return identifier; }

    /** True when the database reports a status other than 1 for the object. */
    public boolean isFlag3() { return flag3; }

    @Override
    protected void fields(Fields fields) {
        fields.add("code", code).add("identifier", identifier).add("flag3", flag3);
    }
}
