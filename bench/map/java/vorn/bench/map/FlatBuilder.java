package vorn.bench.map;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;

import mox.graph.PointExt2D;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
import vorn.common.impexp.kxv.Text;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.Document;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.RelData;
import vorn.eservice.impexp.ZentoAttrData;

/**
 * Plain Java: the map object graph from an answer flattened into one direct buffer in the
 * documented record layout (each pair holds an offset into the buffer and a count), so that
 * the JNI tax can be quoted against the same work done without JNI.
 */
final class FlatBuilder {
    private static final double NO_REFERENCE = 1e30;
    private static final char[] CP1250 = new char[256];

    static {
        byte[] all = new byte[256];
        for (int i = 0; i < 256; i++) {
            all[i] = (byte) i;
        }
        String decoded = new String(all, Charset.forName("windows-1250"));
        for (int i = 0; i < 256; i++) {
            CP1250[i] = decoded.charAt(i);
        }
    }

    private final ByteBuffer b;
    private final char[] chars = new char[256];
    private final byte[] bytes = new byte[256];

    FlatBuilder(ByteBuffer buffer) {
        this.b = buffer.order(ByteOrder.LITTLE_ENDIAN);
    }

    KartexObject[] objects() {
        int count = count();
        if (count <= 0) {
            return null;
        }
        KartexObject[] result = new KartexObject[count];
        for (int i = 0; i < count; i++) {
            result[i] = object(8 + 152 * i);
        }
        return result;
    }

    int count() {
        return b.getInt(0);
    }

    /** The i-th object alone. */
    KartexObject objectAt(int i) {
        return object(8 + 152 * i);
    }

    private KartexObject object(int at) {
        return new KartexObject(b.getInt(at + 84) != 1, utf(at + 36, 48), utf(at + 4, 32),
                missingGeometry(at), attributes(at + 88), relations(at + 104),
                documents(at + 112), points(at + 96), edges(at + 120), hatches(at + 128),
                symbols(at + 136), texts(at + 144));
    }

    private byte missingGeometry(int at) {
        byte flags = 0;
        int edges = b.getInt(at + 120);
        int edgeCount = b.getInt(at + 124);
        if (edges != 0) {
            for (int i = 0; i < edgeCount; i++) {
                if (b.getInt(edges + 105 * i + 97) == 0) {
                    flags |= 1;
                    break;
                }
            }
        }
        int hatches = b.getInt(at + 128);
        int hatchCount = b.getInt(at + 132);
        if (hatches != 0) {
            for (int i = 0; i < hatchCount; i++) {
                if (b.getInt(hatches + 108 * i + 100) == 0) {
                    flags |= 2;
                    break;
                }
            }
        }
        return flags;
    }

    private AttrData[] attributes(int pair) {
        int at = b.getInt(pair);
        int n = b.getInt(pair + 4);
        if (at == 0 || n <= 0) {
            return null;
        }
        AttrData[] result = new ZentoAttrData[n];
        for (int i = 0; i < n; i++, at += 164) {
            result[i] = new ZentoAttrData(text(at + 4, 32), text(at + 36, 128));
        }
        return result;
    }

    private RelData[] relations(int pair) {
        int at = b.getInt(pair);
        int n = b.getInt(pair + 4);
        if (at == 0 || n <= 0) {
            return null;
        }
        RelData[] result = new RelData[n];
        for (int i = 0; i < n; i++, at += 116) {
            result[i] = new RelData(text(at + 4, 32), text(at + 68, 48));
        }
        return result;
    }

    private Document[] documents(int pair) {
        int at = b.getInt(pair);
        int n = b.getInt(pair + 4);
        if (at == 0 || n <= 0) {
            return null;
        }
        Document[] result = new Document[n];
        for (int i = 0; i < n; i++, at += 453) {
            result[i] = new Document(text(at + 4, 32), text(at + 36, 128), text(at + 164, 128),
                    text(at + 292, 128), text(at + 420, 33));
        }
        return result;
    }

    private PointExt2D[] points(int pair) {
        return points(b.getInt(pair), b.getInt(pair + 4));
    }

    private PointExt2D[] points(int at, int n) {
        if (at == 0 || n <= 0) {
            return null;
        }
        PointExt2D[] result = new PointExt2D[n];
        for (int i = 0; i < n; i++, at += 32) {
            result[i] = new PointExt2D(b.getDouble(at + 12), b.getDouble(at + 4), b.get(at + 28));
        }
        return result;
    }

    private Edge[] edges(int pair) {
        int at = b.getInt(pair);
        int n = b.getInt(pair + 4);
        if (at == 0 || n <= 0) {
            return null;
        }
        Edge[] result = new Edge[n];
        for (int i = 0; i < n; i++, at += 105) {
            result[i] = new Edge(text(at + 4, 32), b.getInt(at + 36), b.getInt(at + 40),
                    text(at + 44, 32), b.getInt(at + 76), b.getDouble(at + 80), b.getDouble(at + 88),
                    b.get(at + 96) != 0, points(at + 97));
        }
        return result;
    }

    private Hatch[] hatches(int pair) {
        int at = b.getInt(pair);
        int n = b.getInt(pair + 4);
        if (at == 0 || n <= 0) {
            return null;
        }
        Hatch[] result = new Hatch[n];
        for (int i = 0; i < n; i++, at += 108) {
            result[i] = new Hatch(text(at + 4, 32), b.getInt(at + 36), b.getInt(at + 40),
                    text(at + 44, 32), b.getDouble(at + 76), b.getDouble(at + 84),
                    b.getDouble(at + 92), points(at + 100));
        }
        return result;
    }

    private Symbol[] symbols(int pair) {
        int at = b.getInt(pair);
        int n = b.getInt(pair + 4);
        if (at == 0 || n <= 0) {
            return null;
        }
        Symbol[] result = new Symbol[n];
        for (int i = 0; i < n; i++, at += 116) {
            result[i] = new Symbol(text(at + 4, 32), b.getInt(at + 36), b.getInt(at + 40),
                    text(at + 44, 32), b.getDouble(at + 84), b.getDouble(at + 76),
                    b.getDouble(at + 92), b.getDouble(at + 108), b.getDouble(at + 100));
        }
        return result;
    }

    private Text[] texts(int pair) {
        int at = b.getInt(pair);
        int n = b.getInt(pair + 4);
        if (at == 0 || n <= 0) {
            return null;
        }
        Text[] result = new Text[n];
        for (int i = 0; i < n; i++, at += 269) {
            result[i] = text(at);
        }
        return result;
    }

    private Text text(int at) {
        String t1 = text(at + 4, 32);
        int n2 = b.getInt(at + 36);
        int n3 = b.getInt(at + 40);
        String t4 = text(at + 44, 32);
        String shown = text(at + 76, 128);
        int n6 = b.getInt(at + 204);
        double v7 = b.getDouble(at + 208);
        int pointCount = b.getInt(at + 244);
        double refY = b.getDouble(at + 248);
        double refX = b.getDouble(at + 256);
        boolean referenced = refY != NO_REFERENCE && refX != NO_REFERENCE;
        boolean padded = b.get(at + 264) == 0;
        int padding = b.getInt(at + 265);
        if (pointCount == 0) {
            double ax = b.getDouble(at + 224);
            double ay = b.getDouble(at + 216);
            double v10 = b.getDouble(at + 232);
            if (referenced) {
                return padded
                        ? new Text.Linear.Referenced.Padded(t1, n2, n3, t4, shown, n6, v7, ax, ay,
                                v10, refX, refY, padding)
                        : new Text.Linear.Referenced(t1, n2, n3, t4, shown, n6, v7, ax, ay, v10,
                                refX, refY);
            }
            return padded
                    ? new Text.Linear.Padded(t1, n2, n3, t4, shown, n6, v7, ax, ay, v10, padding)
                    : new Text.Linear(t1, n2, n3, t4, shown, n6, v7, ax, ay, v10);
        }
        PointExt2D[] curve = points(b.getInt(at + 240), pointCount);
        if (referenced) {
            return padded
                    ? new Text.Curved.Referenced.Padded(t1, n2, n3, t4, shown, n6, v7, curve, refX,
                            refY, padding)
                    : new Text.Curved.Referenced(t1, n2, n3, t4, shown, n6, v7, curve, refX, refY);
        }
        return padded ? new Text.Curved.Padded(t1, n2, n3, t4, shown, n6, v7, curve, padding)
                : new Text.Curved(t1, n2, n3, t4, shown, n6, v7, curve);
    }

    /** A text field decoded through Windows-1250. */
    private String text(int at, int width) {
        int n = 0;
        for (; n < width; n++) {
            byte c = b.get(at + n);
            if (c == 0) {
                break;
            }
            chars[n] = CP1250[c & 0xFF];
        }
        return new String(chars, 0, n);
    }

    /** A code or identifier, taken as UTF-8. */
    private String utf(int at, int width) {
        int n = 0;
        for (; n < width; n++) {
            byte c = b.get(at + n);
            if (c == 0) {
                break;
            }
            bytes[n] = c;
        }
        return new String(bytes, 0, n, StandardCharsets.UTF_8);
    }
}
