package vorn.testkit;

/**
 * Sizes and offsets of every record of the module interface for one pointer
 * size. Fields before the first pointer of a record sit at the same offset on
 * every target; fields after a pointer move by 4 bytes per earlier pointer on
 * a 64-bit target. Use {@link #current()} instead of hard-coded offsets for
 * those.
 */
public final class Layout {
    private static final Layout P4 = new Layout(4);
    private static final Layout P8 = new Layout(8);

    /** The layout of the running JVM. */
    public static Layout current() {
        return forPointerSize(TestModule.pointerSize());
    }

    public static Layout forPointerSize(int pointerSize) {
        if (pointerSize == 4) return P4;
        if (pointerSize == 8) return P8;
        throw new IllegalArgumentException("pointer size " + pointerSize);
    }

    public final int pointerSize;

    // ListRecord (commands 1, 2, 3, 8)
    public final int listSize, listItems, listCount;
    // ConfigurationRecord
    public static final int CONFIGURATION_SIZE = 104;
    // CodeInfoExtRecord, CodeInfoRecord
    public static final int CODE_INFO_EXT_SIZE = 184, CODE_INFO_SIZE = 172;
    // AttributeDefinitionRecord, RelationDefinitionRecord, CodeConfigurationRecord
    public static final int ATTRIBUTE_DEFINITION_SIZE = 161, RELATION_DEFINITION_SIZE = 100,
            CODE_CONFIGURATION_SIZE = 85;
    // CodeDefinitionRecord (command 4)
    public final int definitionSize, definitionCode, definitionAttributes, definitionAttributeCount,
            definitionRelations, definitionRelationCount, definitionConfigurations, definitionConfigurationCount;
    // ParameterRecord, ExportRecord (commands 2, 9, 12, 13)
    public static final int PARAMETER_SIZE = 104, PARAMETER_TEXT = 4, PARAMETER_TEXT_WIDTH = 100;
    public static final int EXPORT_SIZE = 420, EXPORT_TEXT1 = 4, EXPORT_TEXT2 = 132, EXPORT_TEXT3 = 164;
    // ObjectStatusRecord
    public static final int STATUS_SIZE = 88, STATUS_CODE = 4, STATUS_IDENTIFIER = 36, STATUS_STATUS = 84;
    public static final int CODE_WIDTH = 32, IDENTIFIER_WIDTH = 48;
    // StatusQueryRecord (command 7)
    public final int queryStatusSize, queryStatusObjects, queryStatusCount, queryStatusResults, queryStatusResultCount;
    // DeletionQueryRecord (command 11)
    public final int deletionSize, deletionResults, deletionResultCount, deletionSelector;
    public static final int SELECTOR_WIDTH = 16;
    // ObjectFilterRecord (command 10)
    public final int filterSize, filterList, filterCount, filterParameter;
    public static final int FILTER_CODE = 4, FILTER_TERRITORY = 36, FILTER_TERRITORY_WIDTH = 16, FILTER_FLAG = 52;
    // Parts
    public static final int ATTRIBUTE_SIZE = 164, RELATION_SIZE = 116, DOCUMENT_SIZE = 453, POINT_SIZE = 32,
            SYMBOL_SIZE = 116;
    public final int edgeSize, edgePoints, edgePointCount;
    public final int hatchSize, hatchPoints, hatchPointCount;
    public final int textSize, textPoints, textPointCount, textReferenceY, textReferenceX, textNoPadding, textPadding;
    // KartexObjectRecord
    public final int objectSize, objectAttributes, objectAttributeCount, objectPoints, objectPointCount,
            objectRelations, objectRelationCount, objectDocuments, objectDocumentCount, objectEdges,
            objectEdgeCount, objectHatches, objectHatchCount, objectSymbols, objectSymbolCount, objectTexts,
            objectTextCount;
    public static final int OBJECT_STATUS = 84;
    // EDIVornGetObjectsExt inputs
    public static final int CODE_FILTER_SIZE = 36, CODE_FILTER_CODE = 4;
    public static final int BOUNDARY_SIZE = 40, BOUNDARY_Y_MIN = 4, BOUNDARY_X_MIN = 12, BOUNDARY_Y_MAX = 20,
            BOUNDARY_X_MAX = 28, BOUNDARY_FLAG_BITS = 36;
    public static final int STATISTICS_SIZE = 64;

    private Layout(int p) {
        pointerSize = p;
        final int x = p - 4;
        listSize = 12 + x;
        listItems = 4;
        listCount = 8 + x;

        definitionSize = 60 + 3 * x;
        definitionCode = 4;
        definitionAttributes = 36;
        definitionAttributeCount = 40 + x;
        definitionRelations = 44 + x;
        definitionRelationCount = 48 + 2 * x;
        definitionConfigurations = 52 + 2 * x;
        definitionConfigurationCount = 56 + 3 * x;

        queryStatusSize = 20 + 2 * x;
        queryStatusObjects = 4;
        queryStatusCount = 8 + x;
        queryStatusResults = 12 + x;
        queryStatusResultCount = 16 + 2 * x;

        deletionSize = 28 + x;
        deletionResults = 4;
        deletionResultCount = 8 + x;
        deletionSelector = 12 + x;

        filterSize = 65 + x;
        filterList = 53;
        filterCount = 57 + x;
        filterParameter = 61 + x;

        edgeSize = 105 + x;
        edgePoints = 97;
        edgePointCount = 101 + x;
        hatchSize = 108 + x;
        hatchPoints = 100;
        hatchPointCount = 104 + x;
        textSize = 269 + x;
        textPoints = 240;
        textPointCount = 244 + x;
        textReferenceY = 248 + x;
        textReferenceX = 256 + x;
        textNoPadding = 264 + x;
        textPadding = 265 + x;

        objectSize = 152 + 8 * x;
        objectAttributes = 88;
        objectAttributeCount = 92 + x;
        objectPoints = 96 + x;
        objectPointCount = 100 + 2 * x;
        objectRelations = 104 + 2 * x;
        objectRelationCount = 108 + 3 * x;
        objectDocuments = 112 + 3 * x;
        objectDocumentCount = 116 + 4 * x;
        objectEdges = 120 + 4 * x;
        objectEdgeCount = 124 + 5 * x;
        objectHatches = 128 + 5 * x;
        objectHatchCount = 132 + 6 * x;
        objectSymbols = 136 + 6 * x;
        objectSymbolCount = 140 + 7 * x;
        objectTexts = 144 + 7 * x;
        objectTextCount = 148 + 8 * x;
    }

    /** The size of the request record of an EDIVorn command, 0 when the kit does not know it. */
    public int requestSize(int command) {
        switch (command) {
            case 1: case 2: case 3: case 8: return listSize;
            case 4: return definitionSize;
            case 6: return objectSize;
            case 7: return queryStatusSize;
            case 9: case 12: case 13: return EXPORT_SIZE;
            case 10: return filterSize;
            case 11: return deletionSize;
            default: return 0;
        }
    }
}
