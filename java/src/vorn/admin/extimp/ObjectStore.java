package vorn.admin.extimp;

/** The object stream, delivering {@link ObjectData}. */
public class ObjectStore {
    private final long count;

    public ObjectStore(long count) { this.count = count; }

    public long getCount() { return count; }

    public native ObjectData getNextObject();

    @Override
    public String toString() { return "ObjectStore[count=" + count + "]"; }
}
