// Map objects and their drawing: points, edges, hatches, symbols and texts.
// The conversions, written against a sink (see descriptor_classes.h).
#pragma once
#include <cstdint>

#include "descriptors/jni_sink.h"
#include "descriptors/registry.h"

namespace vornimp {

// Bit 0: an edge without points; bit 1: a hatch without points. Only the
// point pointers count, not the point counts.
inline int8_t missingGeometryFlags(const KartexObjectRecord& r) {
    int8_t flags = 0;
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

template <typename Sink>
void KartexObjectJClass::write(Sink& s, const KartexObjectRecord& r) {
    s.z(r.status != 1);
    s.text(r.identifier);
    s.text(r.code);
    auto flags = s.byteLater();
    s.array(zentoAttrDataJClass, r.attributes, r.attributeCount);
    s.array(relDataJClass, r.relations, r.relationCount);
    s.array(impexpDocumentJClass, r.documents, r.documentCount);
    s.array(pointExt2DJClass, r.points, r.pointCount);
    s.array(edgeJClass, r.edges, r.edgeCount);
    s.array(hatchJClass, r.hatches, r.hatchCount);
    s.array(symbolJClass, r.symbols, r.symbolCount);
    s.array(textJClass, r.texts, r.textCount);
    // The edges and hatches are walked only once their arrays are made: a
    // count no array can hold has failed the sink by then, and the records
    // past the real ones are never read.
    if (s.intact()) s.setByte(flags, missingGeometryFlags(r));
}

// The Java x is the double stored second.
template <typename Sink>
void PointExt2DJClass::write(Sink& s, const PointRecord& r) {
    s.d(VORNIMP_FIELD_BYTES(r, x));
    s.d(VORNIMP_FIELD_BYTES(r, y));
    s.b(static_cast<int8_t>(r.kind & 0xFF));
}

template <typename Sink>
void EdgeJClass::write(Sink& s, const EdgeRecord& r) {
    s.text(r.text1);
    s.i(r.number2);
    s.i(r.number3);
    s.text(r.text4);
    s.i(r.number5);
    s.d(VORNIMP_FIELD_BYTES(r, value6));
    s.d(VORNIMP_FIELD_BYTES(r, value7));
    s.z(r.flag8 != 0);
    s.array(pointExt2DJClass, r.points, r.pointCount);
}

template <typename Sink>
void HatchJClass::write(Sink& s, const HatchRecord& r) {
    s.text(r.text1);
    s.i(r.number2);
    s.i(r.number3);
    s.text(r.text4);
    s.d(VORNIMP_FIELD_BYTES(r, value5));
    s.d(VORNIMP_FIELD_BYTES(r, value6));
    s.d(VORNIMP_FIELD_BYTES(r, value7));
    s.array(pointExt2DJClass, r.points, r.pointCount);
}

// The fields are named after their argument positions: (76, 84) and
// (100, 108) reach Java second member first.
template <typename Sink>
void SymbolJClass::write(Sink& s, const SymbolRecord& r) {
    s.text(r.text1);
    s.i(r.number2);
    s.i(r.number3);
    s.text(r.text4);
    s.d(VORNIMP_FIELD_BYTES(r, value5));
    s.d(VORNIMP_FIELD_BYTES(r, value6));
    s.d(VORNIMP_FIELD_BYTES(r, value7));
    s.d(VORNIMP_FIELD_BYTES(r, value8));
    s.d(VORNIMP_FIELD_BYTES(r, value9));
}

inline bool textIsLinear(const TextRecord& r) { return r.pointCount == 0; }
// NaN compares unequal to everything, so it counts as a reference value.
inline bool textIsReferenced(const TextRecord& r) {
    const double y = r.referenceY;
    const double x = r.referenceX;
    return y != VORN_NO_REFERENCE && x != VORN_NO_REFERENCE;
}
inline bool textIsPadded(const TextRecord& r) { return r.noPadding == 0; }

// The arguments of the variant the record calls for, after the variant
// itself: they follow one another without gaps, so they match that variant's
// signature.
template <typename Sink>
void TextJClass::write(Sink& s, const TextRecord& r) {
    const bool linear = textIsLinear(r);
    const bool referenced = textIsReferenced(r);
    const bool padded = textIsPadded(r);
    s.variant(textVariantOf(r));
    s.text(r.text1);
    s.i(r.number2);
    s.i(r.number3);
    s.text(r.text4);
    s.text(r.displayed);
    s.i(r.number6);
    s.d(VORNIMP_FIELD_BYTES(r, value7));
    if (linear) {
        s.d(VORNIMP_FIELD_BYTES(r, anchorX));
        s.d(VORNIMP_FIELD_BYTES(r, anchorY));
        s.d(VORNIMP_FIELD_BYTES(r, afterAnchor));
    } else {
        s.array(pointExt2DJClass, r.points, r.pointCount);
    }
    if (referenced) {
        s.d(VORNIMP_FIELD_BYTES(r, referenceX));
        s.d(VORNIMP_FIELD_BYTES(r, referenceY));
    }
    if (padded) s.i(r.padding);
}

}  // namespace vornimp
