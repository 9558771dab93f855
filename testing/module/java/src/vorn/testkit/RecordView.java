package vorn.testkit;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/** Read access to a copy of native bytes (a logged request, a record read back). */
public final class RecordView {
    private final byte[] bytes;
    private final Layout layout;

    public RecordView(byte[] bytes) {
        this.bytes = bytes;
        this.layout = Layout.current();
    }

    public int length() {
        return bytes.length;
    }

    public byte[] bytes() {
        return bytes.clone();
    }

    public Layout layout() {
        return layout;
    }

    private ByteBuffer buf() {
        return ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
    }

    private void check(int offset, int width) {
        if (offset < 0 || offset + width > bytes.length)
            throw new IndexOutOfBoundsException("bytes " + offset + ".." + (offset + width) + " of a "
                    + bytes.length + "-byte copy");
    }

    /** The size word at offset 0. */
    public int size() {
        return intAt(0);
    }

    public int intAt(int offset) {
        check(offset, 4);
        return buf().getInt(offset);
    }

    public long longAt(int offset) {
        check(offset, 8);
        return buf().getLong(offset);
    }

    public double doubleAt(int offset) {
        check(offset, 8);
        return buf().getDouble(offset);
    }

    public int byteAt(int offset) {
        check(offset, 1);
        return bytes[offset] & 0xFF;
    }

    /** A pointer field of the running target, as an unsigned address. */
    public long pointerAt(int offset) {
        return layout.pointerSize == 8 ? longAt(offset) : intAt(offset) & 0xFFFFFFFFL;
    }

    public byte[] bytesAt(int offset, int length) {
        check(offset, length);
        return Arrays.copyOfRange(bytes, offset, offset + length);
    }

    /** The text of a field of {@code width} bytes, up to its terminator (Windows-1250). */
    public String textAt(int offset, int width) {
        check(offset, width);
        int n = 0;
        while (n < width && bytes[offset + n] != 0) n++;
        return NativeText.decode(bytes, offset, n);
    }

    /** Splits the copy into records of {@code stride} bytes. */
    public List<RecordView> split(int stride) {
        List<RecordView> out = new ArrayList<>();
        for (int at = 0; at + stride <= bytes.length; at += stride)
            out.add(new RecordView(Arrays.copyOfRange(bytes, at, at + stride)));
        return out;
    }

    @Override
    public String toString() {
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < bytes.length; i++) {
            if (i > 0) sb.append(i % 16 == 0 ? '\n' : ' ');
            sb.append(String.format("%02x", bytes[i] & 0xFF));
        }
        return sb.toString();
    }
}
