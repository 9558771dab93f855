package vornimp.internal;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.CharBuffer;
import java.nio.DoubleBuffer;
import mox.graph.PointExt2D;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
import vorn.common.impexp.kxv.Text;
import vorn.eservice.impexp.Description;
import vorn.eservice.impexp.Document;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.RelData;
import vorn.eservice.impexp.Vertex;
import vorn.eservice.impexp.ZentoAttrData;
import vorn.eservice.impexp.ZentoObject;

/**
 * Builds the server's objects from the constructor arguments the native library wrote into a
 * buffer, in the layout that builder/buffer_sink.h states: each object its constructor's arguments
 * in signature order, as the descriptor table's BUILDER rows name them. The build checks that the
 * constructors called here are exactly those rows'.
 *
 * <p>Each call reads one chunk and checks that it consumed exactly what the library wrote into it;
 * bytes left over raise {@link IllegalStateException}, a chunk cut short raises
 * {@link java.nio.BufferUnderflowException}: never a wrong object.
 *
 * <p>The library defines this class in the loader of the server's classes when it is loaded and
 * calls it from native code only. It constructs objects and nothing else: no reflection, no
 * state beyond one call but the stream's batches. Compiled for Java 8 so that any JVM the library supports can define it.
 */
final class ObjectBuilder {
    /**
     * What marks this class as the library's own builder of this buffer format, so that a
     * later load of the library that finds it already defined in the server's loader uses it
     * again (the library holds the same constant; change both with the format).
     */
    private static final long FORMAT = 0x766F726E62000005L;

    /**
     * The batches of the stream's objects that the library is handing out, one by one, one for
     * each copy of the library that uses this class (two applications, each with a copy of its
     * own, over server classes in a loader they share): by the copy's key. The library reads the
     * elements itself, leaving them in place, and lets go of the array when the batch is used up
     * or its stream ends. Held here, in the loader of the server's classes, so that an unfinished
     * stream keeps no loader alive.
     */
    private static final java.util.concurrent.ConcurrentHashMap<Long, Object[]> batches =
            new java.util.concurrent.ConcurrentHashMap<>();

    /** The chunk being read, by absolute index: {@code at} is the next byte, {@code end} the last's successor. */
    private final ByteBuffer b;
    private final int base;
    private final int end;
    private int at;
    /**
     * Views of the chunk as doubles, made when first needed, one for each of the eight byte
     * offsets from {@code base} that a part of points can start at.
     */
    private DoubleBuffer[] doubles;
    /** Room for the doubles of a part of points. */
    private double[] pointDoubles;
    /** Room for the bytes of a text, longer than any text field of a record. */
    private final byte[] scratch = new byte[256];
    /**
     * Views of the chunk as UTF-16 units, made when first needed, one for each byte offset
     * parity from {@code base}; and room for the units of a text.
     */
    private CharBuffer[] chars;
    private char[] textUnits;

    private ObjectBuilder(ByteBuffer buffer) {
        b = buffer.order(ByteOrder.nativeOrder());
        at = b.position();
        base = at;
        end = b.limit();
    }

    static long format() {
        return FORMAT;
    }

    /** Objects {@code from} to {@code to} (exclusive) of a map query's result. */
    static void kartexObjects(ByteBuffer buffer, Object[] result, int from, int to) {
        ObjectBuilder r = new ObjectBuilder(buffer);
        for (int i = from; i < to; i++) result[i] = r.kartexObject();
        r.consumed();
    }

    /** One map object of the stream. */
    static Object streamKartexObject(ByteBuffer buffer) {
        ObjectBuilder r = new ObjectBuilder(buffer);
        Object o = r.kartexObject();
        r.consumed();
        return o;
    }

    /** One Zento object of the stream. */
    static Object streamZentoObject(ByteBuffer buffer) {
        ObjectBuilder r = new ObjectBuilder(buffer);
        Object o = r.zentoObject();
        r.consumed();
        return o;
    }

    /**
     * {@code count} map objects of the stream, made the batch. Returns how many were built: when
     * fewer than {@code count}, building the next one threw, and what it threw stands in the
     * batch at that index; nothing after it is read.
     */
    static int streamKartexObjects(ByteBuffer buffer, int count, long copy) {
        return streamObjects(buffer, count, false, copy);
    }

    /** {@code count} Zento objects of the stream, made the batch, as {@link #streamKartexObjects}. */
    static int streamZentoObjects(ByteBuffer buffer, int count, long copy) {
        return streamObjects(buffer, count, true, copy);
    }

    /** The batch of the library's copy {@code copy}, or null. */
    static Object[] batch(long copy) {
        return batches.get(copy);
    }

    /** Lets go of the batch of the library's copy {@code copy}. */
    static void dropBatch(long copy) {
        batches.remove(copy);
    }

    private static int streamObjects(ByteBuffer buffer, int count, boolean zento, long copy) {
        ObjectBuilder r = new ObjectBuilder(buffer);
        Object[] objects = new Object[count];
        for (int i = 0; i < count; i++) {
            try {
                objects[i] = zento ? r.zentoObject() : r.kartexObject();
            } catch (Throwable e) {
                objects[i] = e;
                batches.put(copy, objects);
                return i;
            }
        }
        r.consumed();
        batches.put(copy, objects);
        return count;
    }

    private void consumed() {
        if (at != end) throw outOfStep("its objects' last byte");
    }

    private KartexObject kartexObject() {
        return new KartexObject(bool(), text(), text(), g(), attributes(), relations(),
                documents(), points(), edges(), hatches(), symbols(), texts());
    }

    private ZentoObject zentoObject() {
        return new ZentoObject(bool(), text(), text(), vertices(), attributes(),
                descriptions(), relations(), documents());
    }

    private boolean bool() {
        return g() != 0;
    }

    private byte g() {
        return b.get(at++);
    }

    private int i() {
        int v = b.getInt(at);
        at += 4;
        return v;
    }

    private double d() {
        double v = b.getDouble(at);
        at += 8;
        return v;
    }

    /**
     * A part count. Every part takes at least a byte, so a count beyond the bytes left is a chunk
     * read out of step: it raises before anything of that size is allocated.
     */
    private int count() {
        int n = i();
        if (n < 0 || n > end - at) throw badCount(n);
        return n;
    }

    private IllegalStateException badCount(int n) {
        return outOfStep("a count of " + n);
    }

    private IllegalStateException outOfStep(String what) {
        return new IllegalStateException("vornimp: the builder read " + what + " at byte " + at + " of the " + end
                + " the library wrote into a chunk");
    }

    /**
     * Latin-1 bytes (a positive length) or UTF-16 units (a negative one). Kept small so that
     * the compiler inlines it where it is read: the common text, Latin-1 and short, here; the
     * others and a length out of step in {@link #otherText}.
     */
    private String text() {
        int n = i();
        if (n > 0 && n <= scratch.length && n <= end - at) {
            b.position(at);
            b.get(scratch, 0, n);
            at += n;
            return latin1(scratch, n);
        }
        return n == 0 ? "" : otherText(n);
    }

    private String otherText(int n) {
        if (n > end - at || n < -((end - at) / 2)) throw outOfStep("a text length of " + n);
        if (n > 0) {
            byte[] bytes = new byte[n];
            b.position(at);
            b.get(bytes, 0, n);
            at += n;
            return latin1(bytes, n);
        }
        return utf16(-n);
    }

    /** The chunk from {@code shift} bytes past {@code base}, in native order: what a view starts from. */
    private ByteBuffer from(int shift) {
        ByteBuffer bytes = b.duplicate();
        bytes.position(base + shift);
        return bytes.order(ByteOrder.nativeOrder());
    }

    /** The {@code n} UTF-16 units at {@code at}, in one bulk copy. */
    private String utf16(int n) {
        int offset = at - base;
        CharBuffer[] views = chars;
        if (views == null) chars = views = new CharBuffer[2];
        CharBuffer view = views[offset & 1];
        if (view == null) view = views[offset & 1] = from(offset & 1).asCharBuffer();
        char[] units = textUnits;
        if (units == null || units.length < n) textUnits = units = new char[Math.max(n, 256)];
        view.position(offset >> 1);
        view.get(units, 0, n);
        at += 2 * n;
        return new String(units, 0, n);
    }

    /**
     * The first {@code n} bytes as Latin-1 characters: the constructor with a high byte of 0
     * makes each byte the character of its value, as ISO-8859-1 does, in one copy and without
     * looking a charset up.
     */
    @SuppressWarnings("deprecation")
    private static String latin1(byte[] bytes, int n) {
        return new String(bytes, 0, 0, n);
    }

    private ZentoAttrData[] attributes() {
        int n = count();
        if (n == 0) return null;
        ZentoAttrData[] a = new ZentoAttrData[n];
        for (int i = 0; i < n; i++) a[i] = new ZentoAttrData(text(), text());
        return a;
    }

    private RelData[] relations() {
        int n = count();
        if (n == 0) return null;
        RelData[] a = new RelData[n];
        for (int i = 0; i < n; i++) a[i] = new RelData(text(), text());
        return a;
    }

    private Document[] documents() {
        int n = count();
        if (n == 0) return null;
        Document[] a = new Document[n];
        for (int i = 0; i < n; i++) a[i] = new Document(text(), text(), text(), text(), text());
        return a;
    }

    /** By columns: the doubles of every point (x, y), then the byte of every point. */
    private PointExt2D[] points() {
        int n = count();
        if (n == 0) return null;
        if (n > (end - at) / 17) throw badCount(n);
        PointExt2D[] a = new PointExt2D[n];
        if (n < 8) {
            // Too few for a bulk copy to pay: read in place.
            int kinds = at + 16 * n;
            for (int i = 0; i < n; i++) {
                a[i] = new PointExt2D(b.getDouble(at + 16 * i), b.getDouble(at + 16 * i + 8),
                        b.get(kinds + i));
            }
            at += 17 * n;
            return a;
        }
        double[] xy = pointDoubles(n);
        byte[] kinds = n <= scratch.length ? scratch : new byte[n];
        b.position(at + 16 * n);
        b.get(kinds, 0, n);
        at += 17 * n;
        for (int i = 0; i < n; i++) a[i] = new PointExt2D(xy[2 * i], xy[2 * i + 1], kinds[i]);
        return a;
    }

    /** The {@code 2n} doubles at {@code at}, in one bulk copy. */
    private double[] pointDoubles(int n) {
        int offset = at - base;
        DoubleBuffer[] views = doubles;
        if (views == null) doubles = views = new DoubleBuffer[8];
        DoubleBuffer view = views[offset & 7];
        if (view == null) view = views[offset & 7] = from(offset & 7).asDoubleBuffer();
        double[] xy = pointDoubles;
        if (xy == null || xy.length < 2 * n) pointDoubles = xy = new double[Math.max(2 * n, 256)];
        view.position(offset >> 3);
        view.get(xy, 0, 2 * n);
        return xy;
    }

    private Edge[] edges() {
        int n = count();
        if (n == 0) return null;
        Edge[] a = new Edge[n];
        for (int i = 0; i < n; i++) {
            a[i] = new Edge(text(), i(), i(), text(), i(), d(),
                    d(), bool(), points());
        }
        return a;
    }

    private Hatch[] hatches() {
        int n = count();
        if (n == 0) return null;
        Hatch[] a = new Hatch[n];
        for (int i = 0; i < n; i++) {
            a[i] = new Hatch(text(), i(), i(), text(), d(), d(),
                    d(), points());
        }
        return a;
    }

    private Symbol[] symbols() {
        int n = count();
        if (n == 0) return null;
        Symbol[] a = new Symbol[n];
        for (int i = 0; i < n; i++) {
            a[i] = new Symbol(text(), i(), i(), text(), d(), d(),
                    d(), d(), d());
        }
        return a;
    }

    private Text[] texts() {
        int n = count();
        if (n == 0) return null;
        Text[] a = new Text[n];
        for (int i = 0; i < n; i++) a[i] = textObject();
        return a;
    }

    /**
     * The variants in the order of the descriptor table's VARIANT rows (the build holds case i to
     * row i's class).
     */
    private Text textObject() {
        int variant = g();
        String text1 = text();
        int number2 = i();
        int number3 = i();
        String text4 = text();
        String displayed = text();
        int number6 = i();
        double value7 = d();
        switch (variant) {
            case 0:
                return new Text.Linear(text1, number2, number3, text4, displayed, number6, value7,
                        d(), d(), d());
            case 1:
                return new Text.Linear.Referenced(text1, number2, number3, text4, displayed, number6,
                        value7, d(), d(), d(), d(), d());
            case 2:
                return new Text.Linear.Referenced.Padded(text1, number2, number3, text4, displayed,
                        number6, value7, d(), d(), d(), d(),
                        d(), i());
            case 3:
                return new Text.Linear.Padded(text1, number2, number3, text4, displayed, number6,
                        value7, d(), d(), d(), i());
            case 4:
                return new Text.Curved(text1, number2, number3, text4, displayed, number6, value7,
                        points());
            case 5:
                return new Text.Curved.Referenced(text1, number2, number3, text4, displayed, number6,
                        value7, points(), d(), d());
            case 6:
                return new Text.Curved.Referenced.Padded(text1, number2, number3, text4, displayed,
                        number6, value7, points(), d(), d(), i());
            case 7:
                return new Text.Curved.Padded(text1, number2, number3, text4, displayed, number6,
                        value7, points(), i());
            default:
                throw new IllegalStateException("text variant " + variant);
        }
    }

    private Vertex[] vertices() {
        int n = count();
        if (n == 0) return null;
        Vertex[] a = new Vertex[n];
        for (int i = 0; i < n; i++) a[i] = new Vertex(d(), d(), d(), i());
        return a;
    }

    private Description[] descriptions() {
        int n = count();
        if (n == 0) return null;
        Description[] a = new Description[n];
        for (int i = 0; i < n; i++) {
            a[i] = new Description(text(), text(), d(), d(), d(),
                    i(), d(), d(), d(), i());
        }
        return a;
    }
}
