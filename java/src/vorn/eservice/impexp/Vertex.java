package vorn.eservice.impexp;

import vorn.common.Value;

/** A point of a Zento object: its three coordinates in the order the database stores them, and its kind. */
public final class Vertex extends Value {
    private final double value1;
    private final double value2;
    private final double value3;
    private final int kind;

    public Vertex(double value1, double value2, double value3, int kind) {
        this.value1 = value1;
        this.value2 = value2;
        this.value3 = value3;
        this.kind = kind;
    }

    /** The first stored coordinate (the map y). */
    public double getValue1() { return value1; }

    /** The second stored coordinate (the map x). */
    public double getValue2() { return value2; }

    /** The third stored coordinate. */
    public double getValue3() { return value3; }

    public int getKind() { return kind; }

    @Override
    protected void fields(Fields fields) {
        fields.add("value1", value1).add("value2", value2).add("value3", value3).add("kind", kind);
    }
}
