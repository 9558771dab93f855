package vorn.server.kxgraphics;

/** The eight statistics of a map object query. */
public class EdiStatistics {
    public double s0, s1, s2, s3, s4, s5, s6, s7;

    public double[] values() {
        return new double[] {s0, s1, s2, s3, s4, s5, s6, s7};
    }

    @Override
    public String toString() {
        return "EdiStatistics" + java.util.Arrays.toString(values());
    }
}
