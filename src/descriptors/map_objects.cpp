// Map objects and their drawing: points, edges, hatches, symbols and texts.
#include "descriptors/argument_list.h"
#include "descriptors/registry.h"

namespace vornimp {
namespace {

template <typename Record>
const Record& as(const void* record) {
    return *static_cast<const Record*>(record);
}

// Bit 0: an edge without points; bit 1: a hatch without points. Only the
// point pointers count, not the point counts.
jbyte missingGeometryFlags(const KartexObjectRecord& r) {
    jbyte flags = 0;
    const EdgeRecord* edges = r.edges;
    if (edges && r.edgeCount > 0) {
        for (int32_t i = 0; i < r.edgeCount; ++i) {
            if (!edges[i].points) {
                flags |= 1;
                break;
            }
        }
    }
    const HatchRecord* hatches = r.hatches;
    if (hatches && r.hatchCount > 0) {
        for (int32_t i = 0; i < r.hatchCount; ++i) {
            if (!hatches[i].points) {
                flags |= 2;
                break;
            }
        }
    }
    return flags;
}

constexpr bool isNoReference(double value) { return value == VORN_NO_REFERENCE; }

}  // namespace

// ---- The map object ----------------------------------------------------------

void KartexObjectJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = as<KartexObjectRecord>(record);
    ArgumentList(env, args, 12)
        .z(r.status != 1)
        .text(r.identifier)
        .text(r.code)
        .b(missingGeometryFlags(r))
        .array(zentoAttrDataJClass, r.attributes, r.attributeCount)
        .array(relDataJClass, r.relations, r.relationCount)
        .array(impexpDocumentJClass, r.documents, r.documentCount)
        .array(pointExt2DJClass, r.points, r.pointCount)
        .array(edgeJClass, r.edges, r.edgeCount)
        .array(hatchJClass, r.hatches, r.hatchCount)
        .array(symbolJClass, r.symbols, r.symbolCount)
        .array(textJClass, r.texts, r.textCount);
}

const void* KartexObjectJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(KartexObjectRecord));
}

// ---- Points: the Java x is the double stored second --------------------------

void PointExt2DJClass::fillArguments(JNIEnv*, const void* record, jvalue* args) const {
    const auto& r = as<PointRecord>(record);
    args[0].d = r.x;
    args[1].d = r.y;
    args[2].b = static_cast<jbyte>(r.kind & 0xFF);
}

const void* PointExt2DJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(PointRecord));
}

// ---- Edges, hatches, symbols ---------------------------------------------------

void EdgeJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = as<EdgeRecord>(record);
    ArgumentList(env, args, 9)
        .text(r.text1)
        .i(r.number2)
        .i(r.number3)
        .text(r.text4)
        .i(r.number5)
        .d(r.value6)
        .d(r.value7)
        .z(r.flag8 != 0)
        .array(pointExt2DJClass, r.points, r.pointCount);
}

const void* EdgeJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(EdgeRecord));
}

void HatchJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = as<HatchRecord>(record);
    ArgumentList(env, args, 8)
        .text(r.text1)
        .i(r.number2)
        .i(r.number3)
        .text(r.text4)
        .d(r.value5)
        .d(r.value6)
        .d(r.value7)
        .array(pointExt2DJClass, r.points, r.pointCount);
}

const void* HatchJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(HatchRecord));
}

// The fields are named after their argument positions: (76, 84) and
// (100, 108) reach Java second member first.
void SymbolJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = as<SymbolRecord>(record);
    ArgumentList(env, args, 9)
        .text(r.text1)
        .i(r.number2)
        .i(r.number3)
        .text(r.text4)
        .d(r.value5)
        .d(r.value6)
        .d(r.value7)
        .d(r.value8)
        .d(r.value9);
}

const void* SymbolJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(SymbolRecord));
}

// ---- Texts ---------------------------------------------------------------------

TextJClass::Variant TextJClass::variantOf(const TextRecord& text) {
    const bool linear = text.pointCount == 0;
    // NaN compares unequal to everything, so it counts as a reference value.
    const bool referenced = !isNoReference(text.referenceY) && !isNoReference(text.referenceX);
    const bool padded = text.noPadding == 0;
    if (linear) {
        if (referenced) return padded ? kLinearReferencedPadded : kLinearReferenced;
        return padded ? kLinearPadded : kLinear;
    }
    if (referenced) return padded ? kCurvedReferencedPadded : kCurvedReferenced;
    return padded ? kCurvedPadded : kCurved;
}

// Applied to the variant chosen for the record: the arguments follow one
// another without gaps, so they match that variant's signature.
void TextJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = as<TextRecord>(record);
    const bool linear = r.pointCount == 0;
    const bool referenced = !isNoReference(r.referenceY) && !isNoReference(r.referenceX);
    const bool padded = r.noPadding == 0;
    const int count = 7 + (linear ? 3 : 1) + (referenced ? 2 : 0) + (padded ? 1 : 0);
    ArgumentList list(env, args, count);
    list.text(r.text1).i(r.number2).i(r.number3).text(r.text4).text(r.displayed).i(r.number6).d(r.value7);
    if (linear)
        list.d(r.anchorX).d(r.anchorY).d(r.afterAnchor);
    else
        list.array(pointExt2DJClass, r.points, r.pointCount);
    if (referenced) list.d(r.referenceX).d(r.referenceY);
    if (padded) list.i(r.padding);
}

const void* TextJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(TextRecord));
}

// One object of the variant class the record calls for. The base class's own
// constructor is never called.
jobject TextJClass::createObject(JNIEnv* env, const void* record) {
    if (!record) return nullptr;
    TextJClass& variant = textVariants[variantOf(as<TextRecord>(record))];
    jvalue args[kMaxArguments];
    variant.fillArguments(env, record, args);
    return variant.construct(env, args);
}

}  // namespace vornimp
