package vorn.idl;

/** A rectangle with a flag, read by the map object queries. */
public class TFlaggedBoundary {
    public double xMin;
    public double yMin;
    public double xMax;
    public double yMax;
    public byte flag;

    public TFlaggedBoundary() {}

    public TFlaggedBoundary(double xMin, double yMin, double xMax, double yMax, byte flag) {
        this.xMin = xMin;
        this.yMin = yMin;
        this.xMax = xMax;
        this.yMax = yMax;
        this.flag = flag;
    }

    @Override
    public String toString() {
        return "TFlaggedBoundary[" + xMin + ", " + yMin + ", " + xMax + ", " + yMax + ", flag=" + flag + "]";
    }
}
