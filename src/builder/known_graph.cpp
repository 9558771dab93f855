#include "builder/known_graph.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "descriptors/descriptor_classes.h"
#include "text/format.h"

namespace vornimp::builder {
namespace {

// Copies the raw bytes, so the pattern never passes through a double, which could alter a NaN. It
// always writes eight bytes at the offset, so the field must be that wide.
void putBits(void* record, size_t offset, uint64_t bits) {
    std::memcpy(static_cast<unsigned char*>(record) + offset, &bits, sizeof bits);
}
// decltype of an lvalue such as points[p] is a reference, which offsetof does not accept, hence
// the remove_cvref_t.
#define VORNIMP_SET_BITS(record, field, bits) \
    putBits(&(record), offsetof(std::remove_cvref_t<decltype(record)>, field), bits)

// Negative zero, a quiet NaN with a payload, the smallest subnormal, the
// "no reference" value, and plain numbers.
constexpr uint64_t kNegativeZero = 0x8000000000000000ull;
constexpr uint64_t kNaNWithPayload = 0x7FF8000000000123ull;
constexpr uint64_t kSubnormal = 0x0000000000000001ull;
constexpr uint64_t kOneAndAHalf = 0x3FF8000000000000ull;
constexpr uint64_t kMinusTwo = 0xC000000000000000ull;
constexpr uint64_t kNoReference = 0x46293E5939A08CEAull;  // 1e30

struct KnownGraph {
    static constexpr int kTextVariants = kTextVariantCount;

    AttributeRecord attributes[2]{};
    RelationRecord relations[1]{};
    DocumentRecord documents[1]{};
    PointRecord points[3]{};
    EdgeRecord edges[2]{};
    HatchRecord hatches[1]{};
    SymbolRecord symbols[1]{};
    TextRecord texts[kTextVariants]{};
    KartexObjectRecord objects[kKnownObjectCount]{};

    KnownGraph() {
        // Letters of the code page's upper half (Windows-1250 "ł", "ą", "Ś").
        setField(attributes[0].text1, "NAZWA");
        setField(attributes[0].text2,
                 "Wis\xB3"
                 "a");
        setField(attributes[1].text1, "\xB9");
        setField(relations[0].text1, "R");
        setField(relations[0].text2, "middle");
        setField(relations[0].text3, "ID-2");
        setField(documents[0].text1, "D1");
        setField(documents[0].text5,
                 "\x8C"
                 "cie\xBF"
                 "ka");
        const uint64_t pointBits[3][3] = {{kOneAndAHalf, kMinusTwo, kNegativeZero},
                                          {kNaNWithPayload, kSubnormal, kOneAndAHalf},
                                          {kMinusTwo, kOneAndAHalf, kSubnormal}};
        for (int p = 0; p < 3; ++p) {
            VORNIMP_SET_BITS(points[p], y, pointBits[p][0]);
            VORNIMP_SET_BITS(points[p], x, pointBits[p][1]);
            VORNIMP_SET_BITS(points[p], z, pointBits[p][2]);
            points[p].kind = 0x1FF - p;  // only the low byte reaches a PointExt2D
        }
        setField(edges[0].text1, "E");
        edges[0].number2 = -7;
        edges[0].number3 = 0x7FFFFFFF;
        edges[0].number5 = 3;
        VORNIMP_SET_BITS(edges[0], value6, kNaNWithPayload);
        VORNIMP_SET_BITS(edges[0], value7, kNegativeZero);
        edges[0].flag8 = 2;
        edges[0].points = points;
        edges[0].pointCount = 3;
        setField(edges[1].text4, "no points");
        setField(hatches[0].text1, "H");
        VORNIMP_SET_BITS(hatches[0], value5, kSubnormal);
        VORNIMP_SET_BITS(hatches[0], value7, kMinusTwo);
        hatches[0].points = points + 1;
        hatches[0].pointCount = 2;
        setField(symbols[0].text1, "S");
        VORNIMP_SET_BITS(symbols[0], value5, kOneAndAHalf);
        VORNIMP_SET_BITS(symbols[0], value6, kMinusTwo);
        VORNIMP_SET_BITS(symbols[0], value8, kNaNWithPayload);
        VORNIMP_SET_BITS(symbols[0], value9, kNegativeZero);
        for (int v = 0; v < kTextVariants; ++v) {
            TextRecord& t = texts[v];
            const bool linear = !kTextVariantFlags[v].curved;
            const bool referenced = kTextVariantFlags[v].referenced;
            const bool padded = kTextVariantFlags[v].padded;
            setField(t.text1, "T");
            t.number2 = v;
            t.number3 = -v;
            setField(t.displayed, "Ulica D\xB3uga");
            t.number6 = 100 + v;
            VORNIMP_SET_BITS(t, value7, kOneAndAHalf);
            VORNIMP_SET_BITS(t, anchorY, kMinusTwo);
            VORNIMP_SET_BITS(t, anchorX, kNegativeZero);
            VORNIMP_SET_BITS(t, afterAnchor, kSubnormal);
            if (!linear) {
                t.points = points;
                t.pointCount = 1 + v % 3;
            }
            VORNIMP_SET_BITS(t, referenceY, referenced ? kNaNWithPayload : kNoReference);
            VORNIMP_SET_BITS(t, referenceX, referenced ? kOneAndAHalf : kNoReference);
            t.noPadding = padded ? 0 : 1;
            t.padding = 40 + v;
        }
        KartexObjectRecord& full = objects[0];
        setField(full.code, "BUDYNEK");
        setField(full.identifier, "ID-\xA5");
        full.status = 2;
        full.attributes = attributes;
        full.attributeCount = 2;
        full.points = points;
        full.pointCount = 3;
        full.relations = relations;
        full.relationCount = 1;
        full.documents = documents;
        full.documentCount = 1;
        full.edges = edges;
        full.edgeCount = 2;
        full.hatches = hatches;
        full.hatchCount = 1;
        full.symbols = symbols;
        full.symbolCount = 1;
        full.texts = texts;
        full.textCount = kTextVariants;
        KartexObjectRecord& bare = objects[1];
        bare.status = 1;
        bare.attributes = attributes;
        bare.attributeCount = -1;  // an empty part: null
    }
};

}  // namespace

const KartexObjectRecord* knownObjects() {
    static const KnownGraph graph;
    return graph.objects;
}

}  // namespace vornimp::builder
