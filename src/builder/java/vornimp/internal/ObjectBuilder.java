package vornimp.internal;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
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
 * buffer, in constructor order: booleans and bytes as one byte, ints as four, longs and doubles as
 * eight (native byte order), a text as its length in UTF-16 units and the units, a nested array as
 * its length and its elements (length 0: a null array, as the library never makes an empty one),
 * a text object as its variant first.
 *
 * <p>The library defines this class in the loader of the server's classes when it is loaded and
 * calls it from native code only. It constructs objects and nothing else: no reflection, no
 * state. Compiled for Java 8 so that any JVM the library supports can define it.
 */
final class ObjectBuilder {
    private ObjectBuilder() {}

    /** Objects {@code from} to {@code to} (exclusive) of a map query's result. */
    static void kartexObjects(ByteBuffer buffer, Object[] result, int from, int to) {
        ByteBuffer b = buffer.order(ByteOrder.nativeOrder());
        for (int i = from; i < to; i++) result[i] = kartexObject(b);
    }

    /** One map object of the stream. */
    static Object streamKartexObject(ByteBuffer buffer) {
        return kartexObject(buffer.order(ByteOrder.nativeOrder()));
    }

    /** One Zento object of the stream. */
    static Object streamZentoObject(ByteBuffer buffer) {
        return zentoObject(buffer.order(ByteOrder.nativeOrder()));
    }

    private static KartexObject kartexObject(ByteBuffer b) {
        return new KartexObject(bool(b), text(b), text(b), b.get(), attributes(b), relations(b),
                documents(b), points(b), edges(b), hatches(b), symbols(b), texts(b));
    }

    private static ZentoObject zentoObject(ByteBuffer b) {
        return new ZentoObject(bool(b), text(b), text(b), vertices(b), attributes(b),
                descriptions(b), relations(b), documents(b));
    }

    private static boolean bool(ByteBuffer b) {
        return b.get() != 0;
    }

    private static String text(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return "";
        char[] units = new char[n];
        for (int i = 0; i < n; i++) units[i] = b.getChar();
        return new String(units);
    }

    private static ZentoAttrData[] attributes(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return null;
        ZentoAttrData[] a = new ZentoAttrData[n];
        for (int i = 0; i < n; i++) a[i] = new ZentoAttrData(text(b), text(b));
        return a;
    }

    private static RelData[] relations(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return null;
        RelData[] a = new RelData[n];
        for (int i = 0; i < n; i++) a[i] = new RelData(text(b), text(b));
        return a;
    }

    private static Document[] documents(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return null;
        Document[] a = new Document[n];
        for (int i = 0; i < n; i++) a[i] = new Document(text(b), text(b), text(b), text(b), text(b));
        return a;
    }

    private static PointExt2D[] points(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return null;
        PointExt2D[] a = new PointExt2D[n];
        for (int i = 0; i < n; i++) a[i] = new PointExt2D(b.getDouble(), b.getDouble(), b.get());
        return a;
    }

    private static Edge[] edges(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return null;
        Edge[] a = new Edge[n];
        for (int i = 0; i < n; i++) {
            a[i] = new Edge(text(b), b.getInt(), b.getInt(), text(b), b.getInt(), b.getDouble(),
                    b.getDouble(), bool(b), points(b));
        }
        return a;
    }

    private static Hatch[] hatches(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return null;
        Hatch[] a = new Hatch[n];
        for (int i = 0; i < n; i++) {
            a[i] = new Hatch(text(b), b.getInt(), b.getInt(), text(b), b.getDouble(), b.getDouble(),
                    b.getDouble(), points(b));
        }
        return a;
    }

    private static Symbol[] symbols(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return null;
        Symbol[] a = new Symbol[n];
        for (int i = 0; i < n; i++) {
            a[i] = new Symbol(text(b), b.getInt(), b.getInt(), text(b), b.getDouble(), b.getDouble(),
                    b.getDouble(), b.getDouble(), b.getDouble());
        }
        return a;
    }

    private static Text[] texts(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return null;
        Text[] a = new Text[n];
        for (int i = 0; i < n; i++) a[i] = textObject(b);
        return a;
    }

    /** The variants in the library's order: linear, then curved; plain, referenced, both, padded. */
    private static Text textObject(ByteBuffer b) {
        int variant = b.get();
        String text1 = text(b);
        int number2 = b.getInt();
        int number3 = b.getInt();
        String text4 = text(b);
        String displayed = text(b);
        int number6 = b.getInt();
        double value7 = b.getDouble();
        switch (variant) {
            case 0:
                return new Text.Linear(text1, number2, number3, text4, displayed, number6, value7,
                        b.getDouble(), b.getDouble(), b.getDouble());
            case 1:
                return new Text.Linear.Referenced(text1, number2, number3, text4, displayed, number6,
                        value7, b.getDouble(), b.getDouble(), b.getDouble(), b.getDouble(), b.getDouble());
            case 2:
                return new Text.Linear.Referenced.Padded(text1, number2, number3, text4, displayed,
                        number6, value7, b.getDouble(), b.getDouble(), b.getDouble(), b.getDouble(),
                        b.getDouble(), b.getInt());
            case 3:
                return new Text.Linear.Padded(text1, number2, number3, text4, displayed, number6,
                        value7, b.getDouble(), b.getDouble(), b.getDouble(), b.getInt());
            case 4:
                return new Text.Curved(text1, number2, number3, text4, displayed, number6, value7,
                        points(b));
            case 5:
                return new Text.Curved.Referenced(text1, number2, number3, text4, displayed, number6,
                        value7, points(b), b.getDouble(), b.getDouble());
            case 6:
                return new Text.Curved.Referenced.Padded(text1, number2, number3, text4, displayed,
                        number6, value7, points(b), b.getDouble(), b.getDouble(), b.getInt());
            case 7:
                return new Text.Curved.Padded(text1, number2, number3, text4, displayed, number6,
                        value7, points(b), b.getInt());
            default:
                throw new IllegalStateException("text variant " + variant);
        }
    }

    private static Vertex[] vertices(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return null;
        Vertex[] a = new Vertex[n];
        for (int i = 0; i < n; i++) a[i] = new Vertex(b.getDouble(), b.getDouble(), b.getDouble(), b.getInt());
        return a;
    }

    private static Description[] descriptions(ByteBuffer b) {
        int n = b.getInt();
        if (n == 0) return null;
        Description[] a = new Description[n];
        for (int i = 0; i < n; i++) {
            a[i] = new Description(text(b), text(b), b.getDouble(), b.getDouble(), b.getDouble(),
                    b.getInt(), b.getDouble(), b.getDouble(), b.getDouble(), b.getInt());
        }
        return a;
    }
}
