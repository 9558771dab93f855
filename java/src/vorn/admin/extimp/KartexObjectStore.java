package vorn.admin.extimp;

import vorn.eservice.impexp.KartexObject;

/** The object stream, delivering map objects. */
public class KartexObjectStore {
    private final long count;

    public KartexObjectStore(long count) { this.count = count; }

    /** Number of objects in the stream. */
    public long getCount() { return count; }

    /** The next object, or null at the end of the stream. */
    public native KartexObject getNextObject();

    @Override
    public String toString() { return "KartexObjectStore[count=" + count + "]"; }
}
