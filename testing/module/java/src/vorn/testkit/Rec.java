package vorn.testkit;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * A native record under construction: the bytes of one record in the layout of
 * the running target (4- or 8-byte pointers), and the arrays its pointer fields
 * point to.
 *
 * <p>Every field is settable, including through the raw setters
 * ({@link #putInt}, {@link #putBytes}, ...) at any offset. Texts given as
 * Strings are encoded as Windows-1250 and must leave room for the terminator;
 * texts given as byte[] are copied as they are (up to the field's width, the
 * rest of the field zero), so a field can be filled to its last byte without a
 * terminator, carry invalid UTF-8, or have bytes after an embedded terminator.
 *
 * <p>A part list (pointer + count) set from records gets a valid pointer and the
 * list's length as count; an empty list gives a valid pointer with count 0. The
 * count can then be overridden independently, and a null pointer can be set with
 * any count.
 */
public abstract class Rec<T extends Rec<T>> {
    final Layout layout;
    final byte[] data;
    /** Pointer offset -> the records it points to (null: a null pointer). */
    final Map<Integer, List<Rec<?>>> parts = new TreeMap<>();
    boolean guard;

    protected Rec(int size) {
        this(Layout.current(), size);
    }

    Rec(Layout layout, int size) {
        this.layout = layout;
        this.data = new byte[size];
        if (size >= 4) putInt(0, size);
    }

    @SuppressWarnings("unchecked")
    protected final T self() {
        return (T) this;
    }

    /** The record's length in bytes on this target. */
    public final int length() {
        return data.length;
    }

    /** A copy of the record's own bytes (pointer fields zero until encoded). */
    public final byte[] bytes() {
        return data.clone();
    }

    /** Overrides the size word. */
    public T size(int value) {
        return putInt(0, value);
    }

    /**
     * Places the array that holds this record so that it ends exactly at an
     * inaccessible page (POSIX): with the record last (or alone) in its list,
     * any read past its end crashes at once.
     */
    public T guard() {
        guard = true;
        return self();
    }

    // ---- raw setters -------------------------------------------------------

    private ByteBuffer buf() {
        return ByteBuffer.wrap(data).order(ByteOrder.LITTLE_ENDIAN);
    }

    private void check(int offset, int width) {
        if (offset < 0 || offset + width > data.length)
            throw new IllegalArgumentException(getClass().getSimpleName() + ": field at " + offset + " (" + width
                    + " bytes) lies outside the " + data.length + "-byte record");
    }

    public T putInt(int offset, int value) {
        check(offset, 4);
        buf().putInt(offset, value);
        return self();
    }

    public T putDouble(int offset, double value) {
        check(offset, 8);
        buf().putDouble(offset, value);
        return self();
    }

    public T putByte(int offset, int value) {
        check(offset, 1);
        data[offset] = (byte) value;
        return self();
    }

    public T putBytes(int offset, byte[] bytes) {
        check(offset, bytes.length);
        System.arraycopy(bytes, 0, data, offset, bytes.length);
        return self();
    }

    /** A text field from a String (Windows-1250, at most width - 1 bytes, zero-filled). */
    public T putText(int offset, int width, String text) {
        byte[] b = NativeText.encode(text);
        if (b.length > width - 1)
            throw new IllegalArgumentException(getClass().getSimpleName() + ": \"" + text + "\" takes " + b.length
                    + " bytes, a " + width + "-byte field holds at most " + (width - 1)
                    + " and a terminator; pass raw bytes to fill a field without one");
        return putText(offset, width, b);
    }

    /** A text field from raw bytes: copied as they are, the rest of the field zero. */
    public T putText(int offset, int width, byte[] raw) {
        check(offset, width);
        if (raw.length > width)
            throw new IllegalArgumentException(getClass().getSimpleName() + ": " + raw.length
                    + " raw bytes do not fit a " + width + "-byte field");
        Arrays.fill(data, offset, offset + width, (byte) 0);
        System.arraycopy(raw, 0, data, offset, raw.length);
        return self();
    }

    // ---- part lists --------------------------------------------------------

    /** Sets a pointer to the given records and the count to their number. */
    protected T putParts(int pointerOffset, int countOffset, List<? extends Rec<?>> records) {
        check(pointerOffset, layout.pointerSize);
        List<Rec<?>> copy = new ArrayList<>(records);
        if (!copy.isEmpty()) {
            int len = copy.get(0).length();
            for (Rec<?> r : copy)
                if (r.length() != len)
                    throw new IllegalArgumentException("records of one list must have one length");
        }
        parts.put(pointerOffset, copy);
        return putInt(countOffset, copy.size());
    }

    /** Sets a null pointer with the given count. */
    protected T putNullParts(int pointerOffset, int countOffset, int count) {
        check(pointerOffset, layout.pointerSize);
        parts.put(pointerOffset, null);
        return putInt(countOffset, count);
    }

    /** The records a pointer field points to (empty for a null pointer). */
    List<Rec<?>> partsAt(int pointerOffset) {
        List<Rec<?>> p = parts.get(pointerOffset);
        return p == null ? Collections.emptyList() : p;
    }

    @SafeVarargs
    static <R extends Rec<?>> List<R> listOf(R... records) {
        if (records == null) throw new IllegalArgumentException("use the ...Null(count) setter for a null pointer");
        return Arrays.asList(records);
    }
}
