package vorn.bench.stream;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

import mox.graph.PointExt2D;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
import vorn.common.impexp.kxv.Text;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.RelData;
import vorn.eservice.impexp.ZentoAttrData;

/**
 * Plain Java building the same object graph from the same bytes: the records of one map object
 * read from a direct buffer over the native block (pointers become offsets into the block).
 * Texts are decoded through the same Windows-1250 table the library uses.
 */
final class PlainJava {
    private static final char[] CP1250 = new char[256];

    static {
        byte[] all = new byte[256];
        for (int i = 0; i < 256; i++) all[i] = (byte) i;
        String decoded = new String(all, java.nio.charset.Charset.forName("windows-1250"));
        for (int i = 0; i < 256; i++) CP1250[i] = decoded.charAt(i);
    }

    private final ByteBuffer b;
    private final long base;
    private final int p;          // pointer size
    private final int extra;      // p - 4
    private final char[] chars = new char[256];

    PlainJava(ByteBuffer block, long base, int pointerSize) {
        this.b = block.duplicate().order(ByteOrder.LITTLE_ENDIAN);
        this.base = base;
        this.p = pointerSize;
        this.extra = pointerSize - 4;
    }

    private int offsetOf(int at) {
        long address = p == 8 ? b.getLong(at) : b.getInt(at) & 0xFFFFFFFFL;
        return address == 0 ? -1 : (int) (address - base);
    }

    private String text(int at, int width) {
        int n = 0;
        while (n < width) {
            int c = b.get(at + n) & 0xFF;
            if (c == 0) break;
            chars[n++] = CP1250[c];
        }
        return new String(chars, 0, n);
    }

    private PointExt2D[] points(int pairAt) {
        int at = offsetOf(pairAt);
        int count = b.getInt(pairAt + p);
        if (at < 0 || count <= 0) return null;
        PointExt2D[] result = new PointExt2D[count];
        for (int i = 0; i < count; i++, at += 32)
            result[i] = new PointExt2D(b.getDouble(at + 12), b.getDouble(at + 4), b.get(at + 28));
        return result;
    }

    /** The object whose record starts at offset 0. */
    KartexObject object() {
        final int pair = 4 + p;     // one (pointer, count) pair
        int status = b.getInt(84);
        String identifier = text(36, 48);
        String code = text(4, 32);

        int edgesAt = offsetOf(88 + 4 * pair);
        int edgeCount = b.getInt(88 + 4 * pair + p);
        int hatchesAt = offsetOf(88 + 5 * pair);
        int hatchCount = b.getInt(88 + 5 * pair + p);
        final int edgeSize = 105 + extra;
        final int hatchSize = 108 + extra;
        byte flags = 0;
        for (int i = 0; edgesAt >= 0 && i < edgeCount; i++)
            if (offsetOf(edgesAt + i * edgeSize + 97) < 0) flags |= 1;
        for (int i = 0; hatchesAt >= 0 && i < hatchCount; i++)
            if (offsetOf(hatchesAt + i * hatchSize + 100) < 0) flags |= 2;

        AttrData[] attributes = null;
        int at = offsetOf(88);
        int count = b.getInt(88 + p);
        if (at >= 0 && count > 0) {
            attributes = new AttrData[count];
            for (int i = 0; i < count; i++, at += 164)
                attributes[i] = new ZentoAttrData(text(at + 4, 32), text(at + 36, 128));
        }
        PointExt2D[] loose = points(88 + pair);
        RelData[] relations = null;
        at = offsetOf(88 + 2 * pair);
        count = b.getInt(88 + 2 * pair + p);
        if (at >= 0 && count > 0) {
            relations = new RelData[count];
            for (int i = 0; i < count; i++, at += 116) relations[i] = new RelData(text(at + 4, 32), text(at + 68, 48));
        }

        Edge[] edges = null;
        if (edgesAt >= 0 && edgeCount > 0) {
            edges = new Edge[edgeCount];
            for (int i = 0, e = edgesAt; i < edgeCount; i++, e += edgeSize)
                edges[i] = new Edge(text(e + 4, 32), b.getInt(e + 36), b.getInt(e + 40),
                        text(e + 44, 32), b.getInt(e + 76), b.getDouble(e + 80),
                        b.getDouble(e + 88), b.get(e + 96) != 0, points(e + 97));
        }
        Hatch[] hatches = null;
        if (hatchesAt >= 0 && hatchCount > 0) {
            hatches = new Hatch[hatchCount];
            for (int i = 0, h = hatchesAt; i < hatchCount; i++, h += hatchSize)
                hatches[i] = new Hatch(text(h + 4, 32), b.getInt(h + 36), b.getInt(h + 40),
                        text(h + 44, 32), b.getDouble(h + 76), b.getDouble(h + 84),
                        b.getDouble(h + 92), points(h + 100));
        }
        Symbol[] symbols = null;
        at = offsetOf(88 + 6 * pair);
        count = b.getInt(88 + 6 * pair + p);
        if (at >= 0 && count > 0) {
            symbols = new Symbol[count];
            for (int i = 0; i < count; i++, at += 116)
                symbols[i] = new Symbol(text(at + 4, 32), b.getInt(at + 36), b.getInt(at + 40),
                        text(at + 44, 32), b.getDouble(at + 84), b.getDouble(at + 76),
                        b.getDouble(at + 92), b.getDouble(at + 108), b.getDouble(at + 100));
        }
        Text[] texts = null;
        at = offsetOf(88 + 7 * pair);
        count = b.getInt(88 + 7 * pair + p);
        if (at >= 0 && count > 0) {
            texts = new Text[count];
            for (int i = 0; i < count; i++, at += 269 + extra) texts[i] = text(at);
        }
        return new KartexObject(status != 1, identifier, code, flags, attributes, relations, null,
                loose, edges, hatches, symbols, texts);
    }

    private Text text(int t) {
        String text1 = text(t + 4, 32);
        int number2 = b.getInt(t + 36);
        int number3 = b.getInt(t + 40);
        String text4 = text(t + 44, 32);
        String displayed = text(t + 76, 128);
        int number6 = b.getInt(t + 204);
        double value7 = b.getDouble(t + 208);
        int pointCount = b.getInt(t + 240 + p);
        double refY = b.getDouble(t + 248 + extra);
        double refX = b.getDouble(t + 256 + extra);
        boolean referenced = refY != 1e30 && refX != 1e30;
        boolean padded = b.get(t + 264 + extra) == 0;
        int padding = b.getInt(t + 265 + extra);
        if (pointCount == 0) {
            double ax = b.getDouble(t + 224);
            double ay = b.getDouble(t + 216);
            double after = b.getDouble(t + 232);
            if (referenced && padded)
                return new Text.Linear.Referenced.Padded(text1, number2, number3, text4, displayed,
                        number6, value7, ax, ay, after, refX, refY, padding);
            if (referenced)
                return new Text.Linear.Referenced(text1, number2, number3, text4, displayed,
                        number6, value7, ax, ay, after, refX, refY);
            if (padded)
                return new Text.Linear.Padded(text1, number2, number3, text4, displayed, number6,
                        value7, ax, ay, after, padding);
            return new Text.Linear(text1, number2, number3, text4, displayed, number6, value7, ax,
                    ay, after);
        }
        PointExt2D[] curve = points(t + 240);
        if (referenced && padded)
            return new Text.Curved.Referenced.Padded(text1, number2, number3, text4, displayed,
                    number6, value7, curve, refX, refY, padding);
        if (referenced)
            return new Text.Curved.Referenced(text1, number2, number3, text4, displayed, number6,
                    value7, curve, refX, refY);
        if (padded)
            return new Text.Curved.Padded(text1, number2, number3, text4, displayed, number6,
                    value7, curve, padding);
        return new Text.Curved(text1, number2, number3, text4, displayed, number6, value7, curve);
    }
}
