package mox.graph;

import vorn.common.Value;

/** A map point: x, y and the kind of the point. */
public final class PointExt2D extends Value {
    private final double x;
    private final double y;
    private final byte kind;

    public PointExt2D(double x, double y, byte kind) {
        this.x = x;
        this.y = y;
        this.kind = kind;
    }

    public double getX() { return x; }
    public double getY() { return y; }
    public byte getKind() { return kind; }

    @Override
    protected void fields(Fields fields) {
        fields.add("x", x).add("y", y).add("kind", kind);
    }
}
