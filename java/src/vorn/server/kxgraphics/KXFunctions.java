package vorn.server.kxgraphics;

import vorn.eservice.impexp.KartexObject;
import vorn.idl.TFlaggedBoundary;

/** Map object queries on a connection from {@link KXConnection#connect}. Safe on many threads. */
public final class KXFunctions {
    private KXFunctions() {}

    public static native KartexObject[] getObjects(String queryText, int mode, String[] codes,
            TFlaggedBoundary[] boundaries, long connection);

    public static native KartexObject[] getObjectsWithStatistics(String queryText, int mode,
            String[] codes, TFlaggedBoundary[] boundaries, long connection, EdiStatistics statistics);
}
