package vorn.admin.extimp;

import mox.graph.PointExt2D;
import vorn.admin.extimp.data.Attribute;
import vorn.admin.extimp.data.Document;
import vorn.admin.extimp.data.Relation;
import vorn.common.Value;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Hatch;
import vorn.common.impexp.kxv.Symbol;
import vorn.common.impexp.kxv.Text;

/**
 * An imported object of the object-data family: its identifier, the number of its parts of each
 * kind, and its status. The parts are fetched kind by kind with the native getters, which always
 * read the stream's current object, that is the one the last {@code getNextObject} returned; after
 * a further {@code getNextObject} they give the parts of the newer object, and after the end of the
 * stream null. A getter for a kind without parts gives null, never an empty array.
 */
public final class ObjectData extends Value {
    private final String identifier;
    private final int attributeCount;
    private final int relationCount;
    private final int documentCount;
    private final int pointCount;
    private final int edgeCount;
    private final int hatchCount;
    private final int symbolCount;
    private final int textCount;
    private final int status;

    public ObjectData(String identifier, int attributeCount, int relationCount, int documentCount,
            int pointCount, int edgeCount, int hatchCount, int symbolCount, int textCount,
            int status) {
        this.identifier = identifier;
        this.attributeCount = attributeCount;
        this.relationCount = relationCount;
        this.documentCount = documentCount;
        this.pointCount = pointCount;
        this.edgeCount = edgeCount;
        this.hatchCount = hatchCount;
        this.symbolCount = symbolCount;
        this.textCount = textCount;
        this.status = status;
    }

    public String getIdentifier() { return identifier; }
    public int getAttributeCount() { return attributeCount; }
    public int getRelationCount() { return relationCount; }
    public int getDocumentCount() { return documentCount; }
    public int getPointCount() { return pointCount; }
    public int getEdgeCount() { return edgeCount; }
    public int getHatchCount() { return hatchCount; }
    public int getSymbolCount() { return symbolCount; }
    public int getTextCount() { return textCount; }

    /** The object's status in the stream; 1 for an object whose content was fetched. */
    public int getStatus() { return status; }

    public native Attribute[] getAttributes();
    public native PointExt2D[] getVertices();
    public native Relation[] getRelations();
    public native Document[] getDocuments();
    public native Edge[] getEdges();
    public native Hatch[] getHatches();
    public native Symbol[] getSymbols();

    /** The texts, each of one of the variant classes of {@link Text}. */
    public native Text[] getTexts();

    @Override
    protected void fields(Fields fields) {
        fields.add("identifier", identifier).add("attributeCount", attributeCount)
                .add("relationCount", relationCount).add("documentCount", documentCount)
                .add("pointCount", pointCount).add("edgeCount", edgeCount)
                .add("hatchCount", hatchCount).add("symbolCount", symbolCount)
                .add("textCount", textCount).add("status", status);
    }
}
