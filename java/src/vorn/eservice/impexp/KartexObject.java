package vorn.eservice.impexp;

import mox.graph.PointExt2D;
import vorn.common.Value;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
import vorn.common.impexp.kxv.Text;

/** A map object with all its parts. A part list that is empty is null. */
public final class KartexObject extends Value {
    /** Bit of {@link #getFlags}: at least one edge has no point list. */
    public static final byte EDGE_WITHOUT_POINTS = 1;
    /** Bit of {@link #getFlags}: at least one hatch has no point list. */
    public static final byte HATCH_WITHOUT_POINTS = 2;

    private final boolean flag1;
    private final String identifier;
    private final String code;
    private final byte flags;
    private final AttrData[] attributes;
    private final RelData[] relations;
    private final Document[] documents;
    private final PointExt2D[] points;
    private final Edge[] edges;
    private final Hatch[] hatches;
    private final Symbol[] symbols;
    private final Text[] texts;

    public KartexObject(boolean flag1, String identifier, String code, byte flags,
            AttrData[] attributes, RelData[] relations, Document[] documents, PointExt2D[] points,
            Edge[] edges, Hatch[] hatches, Symbol[] symbols, Text[] texts) {
        this.flag1 = flag1;
        this.identifier = identifier;
        this.code = code;
        this.flags = flags;
        this.attributes = attributes;
        this.relations = relations;
        this.documents = documents;
        this.points = points;
        this.edges = edges;
        this.hatches = hatches;
        this.symbols = symbols;
        this.texts = texts;
    }

    /** True when the database gave the object a status other than 1. */
    public boolean isFlag1() { return flag1; }

    public String getIdentifier() { return identifier; }
    public String getCode() { return code; }

    /** {@link #EDGE_WITHOUT_POINTS} and {@link #HATCH_WITHOUT_POINTS}, or 0. */
    public byte getFlags() { return flags; }

    public AttrData[] getAttributes() { return copyOf(attributes); }
    public RelData[] getRelations() { return copyOf(relations); }
    public Document[] getDocuments() { return copyOf(documents); }
    public PointExt2D[] getPoints() { return copyOf(points); }
    public Edge[] getEdges() { return copyOf(edges); }
    public Hatch[] getHatches() { return copyOf(hatches); }
    public Symbol[] getSymbols() { return copyOf(symbols); }

    /** The texts, each of one of the variant classes of {@link Text}. */
    public Text[] getTexts() { return copyOf(texts); }

    @Override
    protected void fields(Fields fields) {
        fields.add("flag1", flag1).add("identifier", identifier).add("code", code)
                .add("flags", flags).add("attributes", attributes).add("relations", relations)
                .add("documents", documents).add("points", points).add("edges", edges)
                .add("hatches", hatches).add("symbols", symbols).add("texts", texts);
    }
}
