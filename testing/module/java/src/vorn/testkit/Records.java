package vorn.testkit;

import java.util.List;

/**
 * Builders of every record a module hands to the library, in the layout of the
 * running target. Setter names follow the fields of the module interface header
 * (text1, number2, ...; the digit is the Java constructor argument the field
 * feeds). Every text setter takes a String (Windows-1250) or raw bytes.
 *
 * <pre>
 * Records.kartexObject().code("K1").identifier("ID1")
 *        .points(Records.point(1.5, 2.5, 9.0, 258))
 *        .texts(Records.text().displayed("Nazwa").reference(5.0, 7.0).padding(3))
 * </pre>
 */
public final class Records {
    private Records() {}

    public static Configuration configuration() { return new Configuration(); }
    public static Configuration configuration(String text1, String text2, int number3) {
        return new Configuration().text1(text1).text2(text2).number3(number3);
    }
    public static CodeInfoExt codeInfoExt() { return new CodeInfoExt(); }
    public static CodeInfo codeInfo() { return new CodeInfo(); }
    public static CodeDefinition codeDefinition() { return new CodeDefinition(); }
    public static AttributeDefinition attributeDefinition() { return new AttributeDefinition(); }
    public static RelationDefinition relationDefinition() { return new RelationDefinition(); }
    public static RelationDefinition relationDefinition(String text1, String text2) {
        return new RelationDefinition().text1(text1).text2(text2);
    }
    public static CodeConfiguration codeConfiguration() { return new CodeConfiguration(); }
    public static ObjectStatus objectStatus() { return new ObjectStatus(); }
    public static ObjectStatus objectStatus(String code, String identifier, int status) {
        return new ObjectStatus().code(code).identifier(identifier).status(status);
    }
    public static KartexObject kartexObject() { return new KartexObject(); }
    public static KartexObject kartexObject(String code, String identifier) {
        return new KartexObject().code(code).identifier(identifier);
    }
    public static Attribute attribute() { return new Attribute(); }
    public static Attribute attribute(String text1, String text2) { return new Attribute().text1(text1).text2(text2); }
    public static Relation relation() { return new Relation(); }
    public static Relation relation(String text1, String text2, String text3) {
        return new Relation().text1(text1).text2(text2).text3(text3);
    }
    public static Document document() { return new Document(); }
    public static Point point() { return new Point(); }
    /** A point from its stored fields: y (offset 4), x (12), z (20), kind (28). */
    public static Point point(double y, double x, double z, int kind) {
        return new Point().y(y).x(x).z(z).kind(kind);
    }
    public static Edge edge() { return new Edge(); }
    public static Hatch hatch() { return new Hatch(); }
    public static Symbol symbol() { return new Symbol(); }
    public static Text text() { return new Text(); }
    /** Any bytes as a record (for lists of deliberately odd records); its size word is left as given. */
    public static Raw raw(byte[] bytes) { return new Raw(bytes); }

    // ---- catalogue ------------------------------------------------------------

    public static final class Configuration extends Rec<Configuration> {
        Configuration() { super(Layout.CONFIGURATION_SIZE); }
        public Configuration text1(String v) { return putText(4, 32, v); }
        public Configuration text1(byte[] v) { return putText(4, 32, v); }
        public Configuration text2(String v) { return putText(36, 64, v); }
        public Configuration text2(byte[] v) { return putText(36, 64, v); }
        public Configuration number3(int v) { return putInt(100, v); }
    }

    public static final class CodeInfoExt extends Rec<CodeInfoExt> {
        CodeInfoExt() { super(Layout.CODE_INFO_EXT_SIZE); }
        public CodeInfoExt text1(String v) { return putText(4, 32, v); }
        public CodeInfoExt text1(byte[] v) { return putText(4, 32, v); }
        public CodeInfoExt number2(int v) { return putInt(36, v); }
        public CodeInfoExt text3(String v) { return putText(40, 32, v); }
        public CodeInfoExt text3(byte[] v) { return putText(40, 32, v); }
        public CodeInfoExt number4(int v) { return putInt(72, v); }
        public CodeInfoExt text5(String v) { return putText(76, 32, v); }
        public CodeInfoExt text5(byte[] v) { return putText(76, 32, v); }
        public CodeInfoExt text6(String v) { return putText(108, 64, v); }
        public CodeInfoExt text6(byte[] v) { return putText(108, 64, v); }
        /** The word at 172 (the constructor's 8th argument). */
        public CodeInfoExt number8(int v) { return putInt(172, v); }
        /** The word at 176 (the constructor's 7th argument). */
        public CodeInfoExt number7(int v) { return putInt(176, v); }
        public CodeInfoExt reserved(int v) { return putInt(180, v); }
    }

    public static final class CodeInfo extends Rec<CodeInfo> {
        CodeInfo() { super(Layout.CODE_INFO_SIZE); }
        public CodeInfo text1(String v) { return putText(4, 32, v); }
        public CodeInfo text1(byte[] v) { return putText(4, 32, v); }
        public CodeInfo text3(String v) { return putText(36, 32, v); }
        public CodeInfo text3(byte[] v) { return putText(36, 32, v); }
        public CodeInfo text5(String v) { return putText(68, 32, v); }
        public CodeInfo text5(byte[] v) { return putText(68, 32, v); }
        public CodeInfo text6(String v) { return putText(100, 64, v); }
        public CodeInfo text6(byte[] v) { return putText(100, 64, v); }
        public CodeInfo number7(int v) { return putInt(164, v); }
        public CodeInfo reserved(int v) { return putInt(168, v); }
    }

    // ---- code definitions -------------------------------------------------------

    /** The answer record of command 4: the three part lists (its code is the request's). */
    public static final class CodeDefinition extends Rec<CodeDefinition> {
        CodeDefinition() { super(Layout.current().definitionSize); }
        public CodeDefinition code(String v) { return putText(4, 32, v); }
        public CodeDefinition attributes(AttributeDefinition... v) { return attributes(listOf(v)); }
        public CodeDefinition attributes(List<AttributeDefinition> v) {
            return putParts(layout.definitionAttributes, layout.definitionAttributeCount, v);
        }
        public CodeDefinition attributesNull(int count) {
            return putNullParts(layout.definitionAttributes, layout.definitionAttributeCount, count);
        }
        public CodeDefinition attributeCount(int v) { return putInt(layout.definitionAttributeCount, v); }
        public CodeDefinition relations(RelationDefinition... v) { return relations(listOf(v)); }
        public CodeDefinition relations(List<RelationDefinition> v) {
            return putParts(layout.definitionRelations, layout.definitionRelationCount, v);
        }
        public CodeDefinition relationsNull(int count) {
            return putNullParts(layout.definitionRelations, layout.definitionRelationCount, count);
        }
        public CodeDefinition relationCount(int v) { return putInt(layout.definitionRelationCount, v); }
        public CodeDefinition configurations(CodeConfiguration... v) { return configurations(listOf(v)); }
        public CodeDefinition configurations(List<CodeConfiguration> v) {
            return putParts(layout.definitionConfigurations, layout.definitionConfigurationCount, v);
        }
        public CodeDefinition configurationsNull(int count) {
            return putNullParts(layout.definitionConfigurations, layout.definitionConfigurationCount, count);
        }
        public CodeDefinition configurationCount(int v) { return putInt(layout.definitionConfigurationCount, v); }
    }

    public static final class AttributeDefinition extends Rec<AttributeDefinition> {
        AttributeDefinition() { super(Layout.ATTRIBUTE_DEFINITION_SIZE); }
        public AttributeDefinition text1(String v) { return putText(4, 32, v); }
        public AttributeDefinition text1(byte[] v) { return putText(4, 32, v); }
        public AttributeDefinition text2(String v) { return putText(36, 64, v); }
        public AttributeDefinition text2(byte[] v) { return putText(36, 64, v); }
        public AttributeDefinition number3(int v) { return putInt(100, v); }
        public AttributeDefinition text4(String v) { return putText(104, 32, v); }
        public AttributeDefinition text4(byte[] v) { return putText(104, 32, v); }
        public AttributeDefinition number5(int v) { return putInt(136, v); }
        public AttributeDefinition text6(String v) { return putText(140, 16, v); }
        public AttributeDefinition text6(byte[] v) { return putText(140, 16, v); }
        /** The flag byte at 156 (0/1; any byte value can be set). */
        public AttributeDefinition flag7(int v) { return putByte(156, v); }
        /** The unaligned word at 157. */
        public AttributeDefinition number8(int v) { return putInt(157, v); }
    }

    public static final class RelationDefinition extends Rec<RelationDefinition> {
        RelationDefinition() { super(Layout.RELATION_DEFINITION_SIZE); }
        public RelationDefinition text1(String v) { return putText(4, 32, v); }
        public RelationDefinition text1(byte[] v) { return putText(4, 32, v); }
        public RelationDefinition text2(String v) { return putText(36, 64, v); }
        public RelationDefinition text2(byte[] v) { return putText(36, 64, v); }
    }

    public static final class CodeConfiguration extends Rec<CodeConfiguration> {
        CodeConfiguration() { super(Layout.CODE_CONFIGURATION_SIZE); }
        public CodeConfiguration text1(String v) { return putText(4, 32, v); }
        public CodeConfiguration text1(byte[] v) { return putText(4, 32, v); }
        public CodeConfiguration number2(int v) { return putInt(36, v); }
        public CodeConfiguration number3(int v) { return putInt(40, v); }
        public CodeConfiguration text4(String v) { return putText(44, 32, v); }
        public CodeConfiguration text4(byte[] v) { return putText(44, 32, v); }
        public CodeConfiguration value5(double v) { return putDouble(76, v); }
        public CodeConfiguration flag6(int v) { return putByte(84, v); }
    }

    // ---- object status ------------------------------------------------------------

    public static final class ObjectStatus extends Rec<ObjectStatus> {
        ObjectStatus() { super(Layout.STATUS_SIZE); }
        public ObjectStatus code(String v) { return putText(4, 32, v); }
        public ObjectStatus code(byte[] v) { return putText(4, 32, v); }
        public ObjectStatus identifier(String v) { return putText(36, 48, v); }
        public ObjectStatus identifier(byte[] v) { return putText(36, 48, v); }
        public ObjectStatus status(int v) { return putInt(84, v); }
    }

    // ---- map objects -------------------------------------------------------------

    /**
     * A KartexObjectRecord with its eight part lists. Its status defaults to 1
     * (a fetched object: the library hands command 6 answers back only then).
     */
    public static final class KartexObject extends Rec<KartexObject> {
        KartexObject() {
            super(Layout.current().objectSize);
            status(1);
        }
        public KartexObject code(String v) { return putText(4, 32, v); }
        public KartexObject code(byte[] v) { return putText(4, 32, v); }
        public KartexObject identifier(String v) { return putText(36, 48, v); }
        public KartexObject identifier(byte[] v) { return putText(36, 48, v); }
        public KartexObject status(int v) { return putInt(84, v); }

        public KartexObject attributes(Attribute... v) { return attributes(listOf(v)); }
        public KartexObject attributes(List<Attribute> v) { return putParts(layout.objectAttributes, layout.objectAttributeCount, v); }
        public KartexObject attributesNull(int count) { return putNullParts(layout.objectAttributes, layout.objectAttributeCount, count); }
        public KartexObject attributeCount(int v) { return putInt(layout.objectAttributeCount, v); }

        public KartexObject points(Point... v) { return points(listOf(v)); }
        public KartexObject points(List<Point> v) { return putParts(layout.objectPoints, layout.objectPointCount, v); }
        public KartexObject pointsNull(int count) { return putNullParts(layout.objectPoints, layout.objectPointCount, count); }
        public KartexObject pointCount(int v) { return putInt(layout.objectPointCount, v); }

        public KartexObject relations(Relation... v) { return relations(listOf(v)); }
        public KartexObject relations(List<Relation> v) { return putParts(layout.objectRelations, layout.objectRelationCount, v); }
        public KartexObject relationsNull(int count) { return putNullParts(layout.objectRelations, layout.objectRelationCount, count); }
        public KartexObject relationCount(int v) { return putInt(layout.objectRelationCount, v); }

        public KartexObject documents(Document... v) { return documents(listOf(v)); }
        public KartexObject documents(List<Document> v) { return putParts(layout.objectDocuments, layout.objectDocumentCount, v); }
        public KartexObject documentsNull(int count) { return putNullParts(layout.objectDocuments, layout.objectDocumentCount, count); }
        public KartexObject documentCount(int v) { return putInt(layout.objectDocumentCount, v); }

        public KartexObject edges(Edge... v) { return edges(listOf(v)); }
        public KartexObject edges(List<Edge> v) { return putParts(layout.objectEdges, layout.objectEdgeCount, v); }
        public KartexObject edgesNull(int count) { return putNullParts(layout.objectEdges, layout.objectEdgeCount, count); }
        public KartexObject edgeCount(int v) { return putInt(layout.objectEdgeCount, v); }

        public KartexObject hatches(Hatch... v) { return hatches(listOf(v)); }
        public KartexObject hatches(List<Hatch> v) { return putParts(layout.objectHatches, layout.objectHatchCount, v); }
        public KartexObject hatchesNull(int count) { return putNullParts(layout.objectHatches, layout.objectHatchCount, count); }
        public KartexObject hatchCount(int v) { return putInt(layout.objectHatchCount, v); }

        public KartexObject symbols(Symbol... v) { return symbols(listOf(v)); }
        public KartexObject symbols(List<Symbol> v) { return putParts(layout.objectSymbols, layout.objectSymbolCount, v); }
        public KartexObject symbolsNull(int count) { return putNullParts(layout.objectSymbols, layout.objectSymbolCount, count); }
        public KartexObject symbolCount(int v) { return putInt(layout.objectSymbolCount, v); }

        public KartexObject texts(Text... v) { return texts(listOf(v)); }
        public KartexObject texts(List<Text> v) { return putParts(layout.objectTexts, layout.objectTextCount, v); }
        public KartexObject textsNull(int count) { return putNullParts(layout.objectTexts, layout.objectTextCount, count); }
        public KartexObject textCount(int v) { return putInt(layout.objectTextCount, v); }
    }

    public static final class Attribute extends Rec<Attribute> {
        Attribute() { super(Layout.ATTRIBUTE_SIZE); }
        public Attribute text1(String v) { return putText(4, 32, v); }
        public Attribute text1(byte[] v) { return putText(4, 32, v); }
        public Attribute text2(String v) { return putText(36, 128, v); }
        public Attribute text2(byte[] v) { return putText(36, 128, v); }
    }

    public static final class Relation extends Rec<Relation> {
        Relation() { super(Layout.RELATION_SIZE); }
        public Relation text1(String v) { return putText(4, 32, v); }
        public Relation text1(byte[] v) { return putText(4, 32, v); }
        public Relation text2(String v) { return putText(36, 32, v); }
        public Relation text2(byte[] v) { return putText(36, 32, v); }
        public Relation text3(String v) { return putText(68, 48, v); }
        public Relation text3(byte[] v) { return putText(68, 48, v); }
    }

    public static final class Document extends Rec<Document> {
        Document() { super(Layout.DOCUMENT_SIZE); }
        public Document text1(String v) { return putText(4, 32, v); }
        public Document text1(byte[] v) { return putText(4, 32, v); }
        public Document text2(String v) { return putText(36, 128, v); }
        public Document text2(byte[] v) { return putText(36, 128, v); }
        public Document text3(String v) { return putText(164, 128, v); }
        public Document text3(byte[] v) { return putText(164, 128, v); }
        public Document text4(String v) { return putText(292, 128, v); }
        public Document text4(byte[] v) { return putText(292, 128, v); }
        /** The last field, 33 bytes up to the record's end. */
        public Document text5(String v) { return putText(420, 33, v); }
        public Document text5(byte[] v) { return putText(420, 33, v); }
    }

    /** A PointRecord: stored y first (offset 4), then x (12), z (20), kind (28). */
    public static final class Point extends Rec<Point> {
        Point() { super(Layout.POINT_SIZE); }
        public Point y(double v) { return putDouble(4, v); }
        public Point x(double v) { return putDouble(12, v); }
        public Point z(double v) { return putDouble(20, v); }
        public Point kind(int v) { return putInt(28, v); }
    }

    public static final class Edge extends Rec<Edge> {
        Edge() { super(Layout.current().edgeSize); }
        public Edge text1(String v) { return putText(4, 32, v); }
        public Edge text1(byte[] v) { return putText(4, 32, v); }
        public Edge number2(int v) { return putInt(36, v); }
        public Edge number3(int v) { return putInt(40, v); }
        public Edge text4(String v) { return putText(44, 32, v); }
        public Edge text4(byte[] v) { return putText(44, 32, v); }
        public Edge number5(int v) { return putInt(76, v); }
        public Edge value6(double v) { return putDouble(80, v); }
        public Edge value7(double v) { return putDouble(88, v); }
        public Edge flag8(int v) { return putByte(96, v); }
        public Edge points(Point... v) { return points(listOf(v)); }
        public Edge points(List<Point> v) { return putParts(layout.edgePoints, layout.edgePointCount, v); }
        public Edge pointsNull(int count) { return putNullParts(layout.edgePoints, layout.edgePointCount, count); }
        public Edge pointCount(int v) { return putInt(layout.edgePointCount, v); }
    }

    public static final class Hatch extends Rec<Hatch> {
        Hatch() { super(Layout.current().hatchSize); }
        public Hatch text1(String v) { return putText(4, 32, v); }
        public Hatch text1(byte[] v) { return putText(4, 32, v); }
        public Hatch number2(int v) { return putInt(36, v); }
        public Hatch number3(int v) { return putInt(40, v); }
        public Hatch text4(String v) { return putText(44, 32, v); }
        public Hatch text4(byte[] v) { return putText(44, 32, v); }
        public Hatch value5(double v) { return putDouble(76, v); }
        public Hatch value6(double v) { return putDouble(84, v); }
        public Hatch value7(double v) { return putDouble(92, v); }
        public Hatch points(Point... v) { return points(listOf(v)); }
        public Hatch points(List<Point> v) { return putParts(layout.hatchPoints, layout.hatchPointCount, v); }
        public Hatch pointsNull(int count) { return putNullParts(layout.hatchPoints, layout.hatchPointCount, count); }
        public Hatch pointCount(int v) { return putInt(layout.hatchPointCount, v); }
    }

    /** A SymbolRecord; the setters are named by field, in record order 76, 84, 92, 100, 108. */
    public static final class Symbol extends Rec<Symbol> {
        Symbol() { super(Layout.SYMBOL_SIZE); }
        public Symbol text1(String v) { return putText(4, 32, v); }
        public Symbol text1(byte[] v) { return putText(4, 32, v); }
        public Symbol number2(int v) { return putInt(36, v); }
        public Symbol number3(int v) { return putInt(40, v); }
        public Symbol text4(String v) { return putText(44, 32, v); }
        public Symbol text4(byte[] v) { return putText(44, 32, v); }
        /** The double at 76. */
        public Symbol value6(double v) { return putDouble(76, v); }
        /** The double at 84. */
        public Symbol value5(double v) { return putDouble(84, v); }
        /** The double at 92. */
        public Symbol value7(double v) { return putDouble(92, v); }
        /** The double at 100. */
        public Symbol value9(double v) { return putDouble(100, v); }
        /** The double at 108. */
        public Symbol value8(double v) { return putDouble(108, v); }
        /** The five doubles in record order (offsets 76, 84, 92, 100, 108). */
        public Symbol stored(double at76, double at84, double at92, double at100, double at108) {
            return value6(at76).value5(at84).value7(at92).value9(at100).value8(at108);
        }
    }

    /**
     * A TextRecord. Defaults: linear (no points), no reference point (both
     * reference doubles 1e30) and no padding ({@code noPadding} 1).
     */
    public static final class Text extends Rec<Text> {
        /** The value that marks a missing reference point. */
        public static final double NO_REFERENCE = 1e30;

        Text() {
            super(Layout.current().textSize);
            referenceY(NO_REFERENCE).referenceX(NO_REFERENCE).noPadding(1);
        }
        public Text text1(String v) { return putText(4, 32, v); }
        public Text text1(byte[] v) { return putText(4, 32, v); }
        public Text number2(int v) { return putInt(36, v); }
        public Text number3(int v) { return putInt(40, v); }
        public Text text4(String v) { return putText(44, 32, v); }
        public Text text4(byte[] v) { return putText(44, 32, v); }
        public Text displayed(String v) { return putText(76, 128, v); }
        public Text displayed(byte[] v) { return putText(76, 128, v); }
        public Text number6(int v) { return putInt(204, v); }
        public Text value7(double v) { return putDouble(208, v); }
        public Text anchorY(double v) { return putDouble(216, v); }
        public Text anchorX(double v) { return putDouble(224, v); }
        public Text anchor(double y, double x) { return anchorY(y).anchorX(x); }
        public Text afterAnchor(double v) { return putDouble(232, v); }
        /** Points make the text curved. */
        public Text points(Point... v) { return points(listOf(v)); }
        public Text points(List<Point> v) { return putParts(layout.textPoints, layout.textPointCount, v); }
        public Text pointsNull(int count) { return putNullParts(layout.textPoints, layout.textPointCount, count); }
        public Text pointCount(int v) { return putInt(layout.textPointCount, v); }
        public Text referenceY(double v) { return putDouble(layout.textReferenceY, v); }
        public Text referenceX(double v) { return putDouble(layout.textReferenceX, v); }
        public Text reference(double y, double x) { return referenceY(y).referenceX(x); }
        public Text noPadding(int v) { return putByte(layout.textNoPadding, v); }
        public Text paddingValue(int v) { return putInt(layout.textPadding, v); }
        /** A padded text: {@code noPadding} 0 and the padding value. */
        public Text padding(int v) { return noPadding(0).paddingValue(v); }
    }

    /** Arbitrary bytes standing for a record. */
    public static final class Raw extends Rec<Raw> {
        Raw(byte[] bytes) {
            super(bytes.length);
            System.arraycopy(bytes, 0, data, 0, bytes.length);
        }
    }
}
