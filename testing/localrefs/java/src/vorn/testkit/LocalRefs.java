package vorn.testkit;

import mox.graph.PointExt2D;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.admin.extimp.data.Attribute;
import vorn.admin.extimp.data.Document;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.admin.extimp.data.Relation;
import vorn.admin.extimp.meta.CodeDefinition;
import vorn.admin.extimp.meta.CodeInfo;
import vorn.admin.extimp.meta.Configuration;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
import vorn.common.impexp.kxv.Text;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.ZentoObject;
import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.EdiStatistics;

/**
 * Calls the library's native methods through a JNI environment that counts the local references
 * they make, so that a test can see how many a conversion holds at once and how many it leaves
 * behind. HotSpot checks neither.
 *
 * <p>Each method here calls the library's native of the same name (the stores' and ObjectData's
 * instance natives take their object as the first argument) and returns its result, exceptions
 * included; {@link #last()} then tells what that call did with references, for the calling thread.
 *
 * <pre>
 * KartexObject[] objects = LocalRefs.getObjects("q", 0, codes, boundaries, connection);
 * LocalRefs.Counts c = LocalRefs.last();
 * assertEquals(0, c.leftBehind(), c::toString);
 * </pre>
 *
 * <p>The probe library comes from the system property {@code vornimp.localrefprobe}; the library
 * under test ({@code vornimp.library}) is loaded first, through {@link VornLibrary}.
 */
public final class LocalRefs {
    private LocalRefs() {}

    static {
        VornLibrary.load();
        System.load(TestModule.property("vornimp.localrefprobe"));
        nBind(TestModule.property("vornimp.library"));
    }

    /** What one native call did with JNI references. */
    public static final class Counts {
        /** The most local references alive at once during the call. */
        public final long highWater;
        /** Local references still alive when the call returned, its result included. */
        public final long live;
        /** The result is a local reference the call made (it counts in {@link #live}). */
        public final boolean resultIsLocal;
        public final long created;
        public final long deleted;
        /** DeleteLocalRef of references the call did not make (its arguments, say). */
        public final long foreignDeletes;
        /** NewGlobalRef and NewWeakGlobalRef. */
        public final long globalsMade;
        public final long globalsDeleted;
        /** PopLocalFrame without a PushLocalFrame of its own. */
        public final long unbalancedPops;
        /** By JNI function: what was alive at the high-water mark and at return, and what was made. */
        public final String detail;

        Counts(long[] v, String detail) {
            highWater = v[0];
            live = v[1];
            resultIsLocal = v[2] != 0;
            created = v[3];
            deleted = v[4];
            foreignDeletes = v[5];
            globalsMade = v[6];
            globalsDeleted = v[7];
            unbalancedPops = v[8];
            this.detail = detail;
        }

        /** Local references alive at return apart from the result. */
        public long leftBehind() {
            return live - (resultIsLocal ? 1 : 0);
        }

        @Override
        public String toString() {
            return "high water " + highWater + ", left behind " + leftBehind() + ", made " + created
                    + ", deleted " + deleted + ", foreign deletes " + foreignDeletes + ", globals +"
                    + globalsMade + " -" + globalsDeleted + ", unbalanced pops " + unbalancedPops + "; "
                    + detail;
        }
    }

    /** The counts of this thread's last call through LocalRefs. */
    public static Counts last() {
        return new Counts(nLast(), nLastDetail());
    }

    // ---- vorn.admin.extimp.ImportFramework -----------------------------------------

    public static native Configuration[] getConfigs();
    public static native CodeInfo[] getCodeInfos();
    public static native CodeDefinition[] getCodesDef(String[] codes);
    public static native void setParams(String[] parameters);
    public static native void setExportParam(String first, String second, String third);
    public static native ObjectStatusInfo[] crossCheck(ObjectStatusInfo[] objects);
    public static native ObjectStatusInfo[] getDeleteObjects(String selector);
    public static native void endImport(String first, String second, String third);
    public static native void deleteExport(String first, String second, String third);
    public static native KartexObjectStore filterKartexObjects(String territory, String code, boolean flag,
            int parameter);

    // ---- vorn.server.kxgraphics.KXFunctions -------------------------------------------

    public static native KartexObject[] getObjects(String queryText, int mode, String[] codes,
            TFlaggedBoundary[] boundaries, long connection);
    public static native KartexObject[] getObjectsWithStatistics(String queryText, int mode, String[] codes,
            TFlaggedBoundary[] boundaries, long connection, EdiStatistics statistics);

    // ---- the stores' getNextObject and the ObjectData getters -------------------------

    public static native KartexObject getNextObjectKartex(KartexObjectStore store);
    public static native ZentoObject getNextObjectZento(ZentoObjectStore store);
    public static native ObjectData getNextObjectData(ObjectStore store);

    public static native Attribute[] getAttributes(ObjectData object);
    public static native PointExt2D[] getVertices(ObjectData object);
    public static native Relation[] getRelations(ObjectData object);
    public static native Document[] getDocuments(ObjectData object);
    public static native Edge[] getEdges(ObjectData object);
    public static native Hatch[] getHatches(ObjectData object);
    public static native Symbol[] getSymbols(ObjectData object);
    public static native Text[] getTexts(ObjectData object);

    /**
     * The probe's own check, through the counting environment like the others: makes {@code made}
     * strings and deletes all but {@code kept} of them, makes three in a local frame of which the
     * last survives the pop (the result), then one object through the variadic NewObject. At most
     * {@code kept + 3} references are then alive at once, {@code made + 6} are made.
     */
    public static native String selfCheck(int made, int kept);

    private static native void nBind(String libraryPath);
    private static native long[] nLast();
    private static native String nLastDetail();
}
