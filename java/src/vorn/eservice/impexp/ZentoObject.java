package vorn.eservice.impexp;

import vorn.common.Value;

/** An imported object of the Zento family, with all its parts. A part list that is empty is null. */
public final class ZentoObject extends Value {
    private final boolean flag1;
    private final String identifier;
    private final String code;
    private final Vertex[] vertices;
    private final AttrData[] attributes;
    private final Description[] descriptions;
    private final RelData[] relations;
    private final Document[] documents;

    public ZentoObject(boolean flag1, String identifier, String code, Vertex[] vertices,
            AttrData[] attributes, Description[] descriptions, RelData[] relations,
            Document[] documents) {
        this.flag1 = flag1;
        this.identifier = identifier;
        this.code = code;
        this.vertices = vertices;
        this.attributes = attributes;
        this.descriptions = descriptions;
        this.relations = relations;
        this.documents = documents;
    }

    /** True when the database gave the object a status other than 1 (its content was not fetched). */
    public boolean isFlag1() { return flag1; }

    public String getIdentifier() { return identifier; }
    public String getCode() { return code; }
    public Vertex[] getVertices() { return copyOf(vertices); }
    public AttrData[] getAttributes() { return copyOf(attributes); }
    public Description[] getDescriptions() { return copyOf(descriptions); }
    public RelData[] getRelations() { return copyOf(relations); }
    public Document[] getDocuments() { return copyOf(documents); }

    @Override
    protected void fields(Fields fields) {
        fields.add("flag1", flag1).add("identifier", identifier).add("code", code)
                .add("vertices", vertices).add("attributes", attributes)
                .add("descriptions", descriptions).add("relations", relations)
                .add("documents", documents);
    }
}
