package vorn.bench.map;

import java.nio.ByteBuffer;
import vorn.eservice.impexp.KartexObject;

/** The baselines' natives (bench/map/native/map_floor.cpp), on the module the library loaded. */
final class Floor {
    private Floor() {}

    /** Binds to the module already mapped from {@code modulePath}; false when it is not. */
    static native boolean bind(String modulePath);

    /** The module's own cost: the query and the hand-back, nothing converted; the count. */
    static native int fetch(long connection);

    /** The hand-written minimal JNI conversion of one answer. */
    static native KartexObject[] convert(long connection);

    /** One answer flattened into a direct buffer (freed with {@link #release}). */
    static native ByteBuffer flatten(long connection);

    static native void release(ByteBuffer buffer);
}
