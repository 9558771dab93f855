package vorn.soak.session;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.function.Function;
import mox.graph.PointExt2D;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.data.Attribute;
import vorn.admin.extimp.data.Relation;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
import vorn.common.impexp.kxv.Text;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.Description;
import vorn.eservice.impexp.Document;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.RelData;
import vorn.eservice.impexp.Vertex;
import vorn.eservice.impexp.ZentoAttrData;
import vorn.eservice.impexp.ZentoObject;
import vorn.testkit.NativeText;
import vorn.testkit.Records;

/**
 * The content of one object record (a KartexObjectRecord with its eight part lists), made at
 * random, as the module is scripted with it and as each Java class the library builds from it
 * must come out: a KartexObject, a ZentoObject, an ObjectData and its eight parts. Text fields
 * are sometimes filled to their last byte without a terminator, part lists sometimes have a
 * null pointer with a count or a negative count: those must come out whole, or as null.
 */
final class Content {
    // ---- texts ---------------------------------------------------------------------------

    /** A text field: a String that fits with its terminator, or raw bytes filling the field. */
    static final class Txt {
        final String text;
        final byte[] raw;

        private Txt(String text, byte[] raw) {
            this.text = text;
            this.raw = raw;
        }

        static Txt of(String s) {
            return new Txt(s, null);
        }

        <R> R into(Function<String, R> asText, Function<byte[], R> asBytes) {
            return raw != null ? asBytes.apply(raw) : asText.apply(text);
        }
    }

    private static final String LETTERS =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-/ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";

    static String letters(Random r, int n) {
        StringBuilder b = new StringBuilder(n);
        for (int i = 0; i < n; i++) b.append(LETTERS.charAt(r.nextInt(LETTERS.length())));
        return b.toString();
    }

    /** A text for a field of `width` bytes: mostly short, sometimes the longest, sometimes full. */
    static Txt text(Random r, int width) {
        int p = r.nextInt(20);
        if (p == 0) return Txt.of("");
        if (p == 1) {
            String s = letters(r, width);
            return new Txt(s, NativeText.encode(s));
        }
        if (p < 4) return Txt.of(letters(r, width - 1));
        return Txt.of(letters(r, 1 + r.nextInt(Math.min(12, width - 1))));
    }

    static double number(Random r) {
        switch (r.nextInt(12)) {
            case 0: return Double.NaN;
            case 1: return -0.0;
            case 2: return 1e30;
            case 3: return Double.MAX_VALUE;
            case 4: return Double.MIN_VALUE;
            case 5: return Double.NEGATIVE_INFINITY;
            default: return (r.nextDouble() - 0.5) * Math.pow(10, r.nextInt(12));
        }
    }

    static int integer(Random r) {
        switch (r.nextInt(8)) {
            case 0: return Integer.MIN_VALUE;
            case 1: return Integer.MAX_VALUE;
            case 2: return -1;
            case 3: return 0;
            default: return r.nextInt(2000) - 1000;
        }
    }

    // ---- part lists ------------------------------------------------------------------------

    enum Mode { VALID, EMPTY, NULL, NEGATIVE }

    /** A part list: its records, and how its pointer and count disagree with them. */
    static final class Parts<P> {
        final Mode mode;
        final List<P> items;
        /** The count written into the record. */
        final int count;

        Parts(Mode mode, List<P> items, int count) {
            this.mode = mode;
            this.items = items;
            this.count = count;
        }

        boolean pointer() {
            return mode != Mode.NULL;
        }

        /** The Java array the library makes of it: null unless it has a pointer and records. */
        <J> J[] java(Function<P, J> f, java.util.function.IntFunction<J[]> array) {
            if (mode != Mode.VALID) return null;
            J[] out = array.apply(items.size());
            for (int i = 0; i < out.length; i++) out[i] = f.apply(items.get(i));
            return out;
        }

        /** The records for the kit, with their pointer and count as the mode says. */
        <R> List<R> records(Function<P, R> f) {
            List<R> out = new ArrayList<>();
            for (P p : items) out.add(f.apply(p));
            return out;
        }
    }

    interface Maker<P> {
        P make(Random r);
    }

    static <P> Parts<P> parts(Random r, int most, Maker<P> maker) {
        int p = r.nextInt(16);
        if (p == 0) return new Parts<>(Mode.EMPTY, List.of(), 0);
        if (p == 1) {
            int[] counts = {0, 1, 3, Integer.MAX_VALUE, -1, Integer.MIN_VALUE};
            return new Parts<>(Mode.NULL, List.of(), counts[r.nextInt(counts.length)]);
        }
        int n = p < 6 ? 0 : 1 + r.nextInt(most);
        if (n == 0) return new Parts<>(Mode.NULL, List.of(), 0);
        List<P> items = new ArrayList<>();
        for (int i = 0; i < n; i++) items.add(maker.make(r));
        if (p == 2) return new Parts<>(Mode.NEGATIVE, items, r.nextBoolean() ? -1 : Integer.MIN_VALUE);
        return new Parts<>(Mode.VALID, items, n);
    }

    // ---- the parts -----------------------------------------------------------------------------

    static final class Pt {
        final double y, x, z;
        final int kind;

        Pt(Random r) {
            y = number(r);
            x = number(r);
            z = number(r);
            kind = integer(r);
        }

        Records.Point record() {
            return Records.point(y, x, z, kind);
        }

        PointExt2D java() {
            return new PointExt2D(x, y, (byte) kind);
        }

        Vertex vertex() {
            return new Vertex(y, x, z, kind);
        }
    }

    static Records.Point[] pointRecords(Parts<Pt> p) {
        return p.records(Pt::record).toArray(new Records.Point[0]);
    }

    static final class Attr {
        final Txt t1, t2;

        Attr(Random r) {
            t1 = text(r, 32);
            t2 = text(r, 128);
        }

        Records.Attribute record() {
            Records.Attribute a = Records.attribute();
            a = t1.into(a::text1, a::text1);
            return t2.into(a::text2, a::text2);
        }
    }

    static final class Rel {
        final Txt t1, t2, t3;

        Rel(Random r) {
            t1 = text(r, 32);
            t2 = text(r, 32);
            t3 = text(r, 48);
        }

        Records.Relation record() {
            Records.Relation a = Records.relation();
            a = t1.into(a::text1, a::text1);
            a = t2.into(a::text2, a::text2);
            return t3.into(a::text3, a::text3);
        }
    }

    static final class Doc {
        final Txt t1, t2, t3, t4, t5;

        Doc(Random r) {
            t1 = text(r, 32);
            t2 = text(r, 128);
            t3 = text(r, 128);
            t4 = text(r, 128);
            t5 = text(r, 33);
        }

        Records.Document record() {
            Records.Document a = Records.document();
            a = t1.into(a::text1, a::text1);
            a = t2.into(a::text2, a::text2);
            a = t3.into(a::text3, a::text3);
            a = t4.into(a::text4, a::text4);
            return t5.into(a::text5, a::text5);
        }
    }

    static final class EdgeContent {
        final Txt t1, t4;
        final int n2, n3, n5, flag8;
        final double v6, v7;
        final Parts<Pt> points;

        EdgeContent(Random r) {
            t1 = text(r, 32);
            t4 = text(r, 32);
            n2 = integer(r);
            n3 = integer(r);
            n5 = integer(r);
            flag8 = r.nextInt(4) == 0 ? r.nextInt(256) : r.nextInt(2);
            v6 = number(r);
            v7 = number(r);
            points = parts(r, 5, Pt::new);
        }

        Records.Edge record() {
            Records.Edge e = Records.edge();
            e = t1.into(e::text1, e::text1);
            e = t4.into(e::text4, e::text4).number2(n2).number3(n3).number5(n5).value6(v6).value7(v7).flag8(flag8);
            return withPoints(points, e::points, e::pointsNull, e::pointCount);
        }

        Edge java() {
            return new Edge(t1.text, n2, n3, t4.text, n5, v6, v7, flag8 != 0, points.java(Pt::java, PointExt2D[]::new));
        }
    }

    static final class HatchContent {
        final Txt t1, t4;
        final int n2, n3;
        final double v5, v6, v7;
        final Parts<Pt> points;

        HatchContent(Random r) {
            t1 = text(r, 32);
            t4 = text(r, 32);
            n2 = integer(r);
            n3 = integer(r);
            v5 = number(r);
            v6 = number(r);
            v7 = number(r);
            points = parts(r, 5, Pt::new);
        }

        Records.Hatch record() {
            Records.Hatch h = Records.hatch();
            h = t1.into(h::text1, h::text1);
            h = t4.into(h::text4, h::text4).number2(n2).number3(n3).value5(v5).value6(v6).value7(v7);
            return withPoints(points, h::points, h::pointsNull, h::pointCount);
        }

        Hatch java() {
            return new Hatch(t1.text, n2, n3, t4.text, v5, v6, v7, points.java(Pt::java, PointExt2D[]::new));
        }
    }

    static final class SymbolContent {
        final Txt t1, t4;
        final int n2, n3;
        final double d76, d84, d92, d100, d108;

        SymbolContent(Random r) {
            t1 = text(r, 32);
            t4 = text(r, 32);
            n2 = integer(r);
            n3 = integer(r);
            d76 = number(r);
            d84 = number(r);
            d92 = number(r);
            d100 = number(r);
            d108 = number(r);
        }

        Records.Symbol record() {
            Records.Symbol s = Records.symbol();
            s = t1.into(s::text1, s::text1);
            return t4.into(s::text4, s::text4).number2(n2).number3(n3).stored(d76, d84, d92, d100, d108);
        }

        /** The pairs (76, 84) and (100, 108) reach Java second member first. */
        Symbol java() {
            return new Symbol(t1.text, n2, n3, t4.text, d84, d76, d92, d108, d100);
        }
    }

    static final class TextContent {
        final Txt t1, t4, displayed;
        final int n2, n3, n6, noPadding, padding;
        final double v7, anchorY, anchorX, after, refY, refX;
        final Parts<Pt> points;

        TextContent(Random r) {
            t1 = text(r, 32);
            t4 = text(r, 32);
            displayed = text(r, 128);
            n2 = integer(r);
            n3 = integer(r);
            n6 = integer(r);
            noPadding = r.nextInt(3) == 0 ? 0 : r.nextInt(4) == 0 ? r.nextInt(256) : 1;
            padding = integer(r);
            v7 = number(r);
            anchorY = number(r);
            anchorX = number(r);
            after = number(r);
            boolean referenced = r.nextBoolean();
            refY = referenced ? number(r) : 1e30;
            refX = referenced ? number(r) : r.nextBoolean() ? 1e30 : number(r);
            points = r.nextBoolean() ? new Parts<>(Mode.EMPTY, List.of(), 0) : parts(r, 5, Pt::new);
        }

        Records.Text record() {
            Records.Text t = Records.text();
            t = t1.into(t::text1, t::text1);
            t = t4.into(t::text4, t::text4);
            t = displayed.into(t::displayed, t::displayed).number2(n2).number3(n3).number6(n6).value7(v7)
                    .anchorY(anchorY).anchorX(anchorX).afterAnchor(after).referenceY(refY).referenceX(refX)
                    .noPadding(noPadding).paddingValue(padding);
            if (points.mode == Mode.EMPTY) return t;  // a linear text: no pointer, count 0
            return withPoints(points, t::points, t::pointsNull, t::pointCount);
        }

        Text java() {
            boolean curved = points.count != 0;
            boolean referenced = refY != 1e30 && refX != 1e30;
            boolean padded = (noPadding & 0xFF) == 0;
            String a = t1.text, d = t4.text, s = displayed.text;
            if (!curved) {
                if (referenced && padded)
                    return new Text.Linear.Referenced.Padded(a, n2, n3, d, s, n6, v7, anchorX, anchorY, after, refX, refY, padding);
                if (referenced) return new Text.Linear.Referenced(a, n2, n3, d, s, n6, v7, anchorX, anchorY, after, refX, refY);
                if (padded) return new Text.Linear.Padded(a, n2, n3, d, s, n6, v7, anchorX, anchorY, after, padding);
                return new Text.Linear(a, n2, n3, d, s, n6, v7, anchorX, anchorY, after);
            }
            PointExt2D[] p = points.java(Pt::java, PointExt2D[]::new);
            if (referenced && padded) return new Text.Curved.Referenced.Padded(a, n2, n3, d, s, n6, v7, p, refX, refY, padding);
            if (referenced) return new Text.Curved.Referenced(a, n2, n3, d, s, n6, v7, p, refX, refY);
            if (padded) return new Text.Curved.Padded(a, n2, n3, d, s, n6, v7, p, padding);
            return new Text.Curved(a, n2, n3, d, s, n6, v7, p);
        }

        /** Placed at its first point when it has a pointer and a count above 0, else at its anchor. */
        Description description() {
            boolean fromPoint = points.count > 0 && points.pointer();
            double y = fromPoint ? points.items.get(0).y : anchorY;
            double x = fromPoint ? points.items.get(0).x : anchorX;
            return new Description(t4.text, displayed.text, y, x, after, n6, v7, refY, refX, 1);
        }
    }

    interface NullSetter<R> {
        R set(int count);
    }

    static <R> R withPoints(Parts<Pt> p, java.util.function.Function<Records.Point[], R> valid,
            NullSetter<R> nullPointer, NullSetter<R> count) {
        switch (p.mode) {
            case NULL: return nullPointer.set(p.count);
            case EMPTY: return valid.apply(new Records.Point[0]);
            case NEGATIVE:
                valid.apply(pointRecords(p));
                return count.set(p.count);
            default: return valid.apply(pointRecords(p));
        }
    }

    // ---- the object ---------------------------------------------------------------------------

    final Parts<Attr> attributes;
    final Parts<Pt> points;
    final Parts<Rel> relations;
    final Parts<Doc> documents;
    final Parts<EdgeContent> edges;
    final Parts<HatchContent> hatches;
    final Parts<SymbolContent> symbols;
    final Parts<TextContent> texts;
    /** Map objects only: their own code, identifier and status (set by {@link #as}). */
    private String code = "", identifier = "";
    private int status = 1;

    private Content(Parts<Attr> attributes, Parts<Pt> points, Parts<Rel> relations, Parts<Doc> documents,
            Parts<EdgeContent> edges, Parts<HatchContent> hatches, Parts<SymbolContent> symbols, Parts<TextContent> texts) {
        this.attributes = attributes;
        this.points = points;
        this.relations = relations;
        this.documents = documents;
        this.edges = edges;
        this.hatches = hatches;
        this.symbols = symbols;
        this.texts = texts;
    }

    /** A random object: usually small, sometimes large enough that the worker cannot convert it ahead. */
    static Content random(Random r) {
        int scale = r.nextInt(8) == 0 ? 12 : 1;
        return new Content(parts(r, 4 * scale, Attr::new), parts(r, 6 * scale, Pt::new), parts(r, 3 * scale, Rel::new),
                parts(r, 2 * scale, Doc::new), parts(r, 3 * scale, EdgeContent::new), parts(r, 2 * scale, HatchContent::new),
                parts(r, 3 * scale, SymbolContent::new), parts(r, 3 * scale, TextContent::new));
    }

    /** A small object, for answers of thousands of copies. */
    static Content small(Random r) {
        return new Content(parts(r, 2, Attr::new), parts(r, 3, Pt::new), parts(r, 1, Rel::new), parts(r, 1, Doc::new),
                parts(r, 1, EdgeContent::new), parts(r, 1, HatchContent::new), parts(r, 1, SymbolContent::new),
                parts(r, 1, TextContent::new));
    }

    /** An object without any part (what the module answers when nothing is scripted). */
    static Content empty() {
        return new Content(none(), none(), none(), none(), none(), none(), none(), none());
    }

    private static <P> Parts<P> none() {
        return new Parts<>(Mode.NULL, List.of(), 0);
    }

    /** A map object: this content with a code, an identifier and a status of its own. */
    Content as(String code, String identifier, int status) {
        Content s = new Content(attributes, points, relations, documents, edges, hatches, symbols, texts);
        s.code = code;
        s.identifier = identifier;
        s.status = status;
        return s;
    }

    /** The record the module is scripted with (for a fetch its status is 1). */
    Records.KartexObject record() {
        Records.KartexObject o = Records.kartexObject().status(status);
        if (!code.isEmpty()) o.code(code);
        if (!identifier.isEmpty()) o.identifier(identifier);
        set(attributes, Attr::record, l -> o.attributes(l), o::attributesNull, o::attributeCount);
        set(points, Pt::record, l -> o.points(l), o::pointsNull, o::pointCount);
        set(relations, Rel::record, l -> o.relations(l), o::relationsNull, o::relationCount);
        set(documents, Doc::record, l -> o.documents(l), o::documentsNull, o::documentCount);
        set(edges, EdgeContent::record, l -> o.edges(l), o::edgesNull, o::edgeCount);
        set(hatches, HatchContent::record, l -> o.hatches(l), o::hatchesNull, o::hatchCount);
        set(symbols, SymbolContent::record, l -> o.symbols(l), o::symbolsNull, o::symbolCount);
        set(texts, TextContent::record, l -> o.texts(l), o::textsNull, o::textCount);
        return o;
    }

    private static <P, R> void set(Parts<P> p, Function<P, R> f, java.util.function.Consumer<List<R>> valid,
            java.util.function.IntConsumer nullPointer, java.util.function.IntConsumer count) {
        switch (p.mode) {
            case NULL: nullPointer.accept(p.count); break;
            case EMPTY: valid.accept(List.of()); break;
            case NEGATIVE: valid.accept(p.records(f)); count.accept(p.count); break;
            default: valid.accept(p.records(f));
        }
    }

    /** Bit 0: an edge without a point pointer; bit 1: a hatch without one (lists with records only). */
    byte flags() {
        int f = 0;
        if (edges.pointer() && edges.count > 0)
            for (EdgeContent e : edges.items) if (!e.points.pointer()) f |= 1;
        if (hatches.pointer() && hatches.count > 0)
            for (HatchContent h : hatches.items) if (!h.points.pointer()) f |= 2;
        return (byte) f;
    }

    KartexObject kartex(String identifier, String code, int status) {
        return new KartexObject(status != 1, identifier, code, flags(),
                attributes.java(a -> (AttrData) new ZentoAttrData(a.t1.text, a.t2.text), AttrData[]::new),
                relations.java(a -> new RelData(a.t1.text, a.t3.text), RelData[]::new),
                documents.java(a -> new Document(a.t1.text, a.t2.text, a.t3.text, a.t4.text, a.t5.text), Document[]::new),
                points.java(Pt::java, PointExt2D[]::new), edges.java(EdgeContent::java, Edge[]::new),
                hatches.java(HatchContent::java, Hatch[]::new), symbols.java(SymbolContent::java, Symbol[]::new),
                texts.java(TextContent::java, Text[]::new));
    }

    /** A map object as the query must give it. */
    String code() {
        return code;
    }

    KartexObject mapObject() {
        return kartex(identifier, code, status);
    }

    ZentoObject zento(String identifier, String code, int status) {
        return new ZentoObject(status != 1, identifier, code, points.java(Pt::vertex, Vertex[]::new),
                attributes.java(a -> (AttrData) new ZentoAttrData(a.t1.text, a.t2.text), AttrData[]::new),
                texts.java(TextContent::description, Description[]::new),
                relations.java(a -> new RelData(a.t1.text, a.t3.text), RelData[]::new),
                documents.java(a -> new Document(a.t1.text, a.t2.text, a.t3.text, a.t4.text, a.t5.text), Document[]::new));
    }

    ObjectData data(String identifier, int status) {
        return new ObjectData(identifier, attributes.count, relations.count, documents.count, points.count,
                edges.count, hatches.count, symbols.count, texts.count, status);
    }

    /** What the eight getters of ObjectData give, in the order of {@link Getter}. */
    Object[] dataParts() {
        return new Object[] {
            attributes.java(a -> new Attribute(a.t1.text, a.t2.text), Attribute[]::new),
            points.java(Pt::java, PointExt2D[]::new),
            relations.java(a -> new Relation(a.t1.text, a.t2.text, a.t3.text), Relation[]::new),
            documents.java(a -> new vorn.admin.extimp.data.Document(a.t1.text, a.t2.text, a.t3.text, a.t4.text,
                    a.t5.text), vorn.admin.extimp.data.Document[]::new),
            edges.java(EdgeContent::java, Edge[]::new),
            hatches.java(HatchContent::java, Hatch[]::new),
            symbols.java(SymbolContent::java, Symbol[]::new),
            texts.java(TextContent::java, Text[]::new),
        };
    }

    /** The getters of ObjectData. */
    enum Getter {
        ATTRIBUTES, VERTICES, RELATIONS, DOCUMENTS, EDGES, HATCHES, SYMBOLS, TEXTS;

        Object call(ObjectData o) {
            switch (this) {
                case ATTRIBUTES: return o.getAttributes();
                case VERTICES: return o.getVertices();
                case RELATIONS: return o.getRelations();
                case DOCUMENTS: return o.getDocuments();
                case EDGES: return o.getEdges();
                case HATCHES: return o.getHatches();
                case SYMBOLS: return o.getSymbols();
                default: return o.getTexts();
            }
        }
    }
}
