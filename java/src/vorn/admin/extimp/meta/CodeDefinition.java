package vorn.admin.extimp.meta;

import vorn.common.Value;

/** The definition of one object code. A part list that is empty is null. */
public final class CodeDefinition extends Value {
    private final String code;
    private final AttributeDefinition[] attributes;
    private final RelationDefinition[] relations;
    private final CodeConfiguration[] configurations;

    public CodeDefinition(String code, AttributeDefinition[] attributes,
            RelationDefinition[] relations, CodeConfiguration[] configurations) {
        this.code = code;
        this.attributes = attributes;
        this.relations = relations;
        this.configurations = configurations;
    }

    public String getCode() { return code; }
    public AttributeDefinition[] getAttributes() { return copyOf(attributes); }
    public RelationDefinition[] getRelations() { return copyOf(relations); }
    public CodeConfiguration[] getConfigurations() { return copyOf(configurations); }

    @Override
    protected void fields(Fields fields) {
        fields.add("code", code).add("attributes", attributes).add("relations", relations)
                .add("configurations", configurations);
    }
}
