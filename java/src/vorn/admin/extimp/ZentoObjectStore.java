package vorn.admin.extimp;

import vorn.eservice.impexp.ZentoObject;

/** The object stream, delivering {@link ZentoObject}s. */
public class ZentoObjectStore {
    private final long count;

    public ZentoObjectStore(long count) { this.count = count; }

    public long getCount() { return count; }

    public native ZentoObject getNextObject();

    @Override
    public String toString() { return "ZentoObjectStore[count=" + count + "]"; }
}
