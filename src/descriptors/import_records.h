// Imported objects and their parts: the object-data family
// (vorn.admin.extimp), the Zento family (vorn.eservice.impexp) and the store
// object handed to Java. The conversions, written against a sink (see
// descriptor_classes.h).
#pragma once
#include "descriptors/jni_sink.h"
#include "descriptors/registry.h"
#include "store/object_store.h"

namespace vornimp {

// ---- Attributes, relations, documents ------------------------------------------

// An attribute is its two texts, for the ObjectData getter's Attribute and for
// the Zento object's ZentoAttrData alike.
template <typename Sink>
void writeAttribute(Sink& s, const AttributeRecord& r) {
    s.text(r.text1);
    s.text(r.text2);
}

template <typename Sink>
void AttributeJClass::write(Sink& s, const AttributeRecord& r) {
    writeAttribute(s, r);
}

template <typename Sink>
void ZentoAttrDataJClass::write(Sink& s, const AttributeRecord& r) {
    writeAttribute(s, r);
}

template <typename Sink>
void RelationJClass::write(Sink& s, const RelationRecord& r) {
    s.text(r.text1);
    s.text(r.text2);
    s.text(r.text3);
}

// The Zento relation skips the middle text.
template <typename Sink>
void RelDataJClass::write(Sink& s, const RelationRecord& r) {
    s.text(r.text1);
    s.text(r.text3);
}

template <typename Sink>
void writeDocument(Sink& s, const DocumentRecord& r) {
    s.text(r.text1);
    s.text(r.text2);
    s.text(r.text3);
    s.text(r.text4);
    s.text(r.text5);
}

template <typename Sink>
void DocumentJClass::write(Sink& s, const DocumentRecord& r) {
    writeDocument(s, r);
}

template <typename Sink>
void ImpexpDocumentJClass::write(Sink& s, const DocumentRecord& r) {
    writeDocument(s, r);
}

// ---- Descriptions (a TextRecord in the Zento family) -------------------------

// The position: the first point of a curved text, else the anchor; both in
// stored order (y first).
template <typename Sink>
void DescriptionJClass::write(Sink& s, const TextRecord& r) {
    const PointRecord* points = r.points;
    const bool fromPoint = r.pointCount > 0 && points;
    s.text(r.text4);
    s.text(r.displayed);
    s.d(fromPoint ? VORNIMP_FIELD_BYTES(*points, y) : VORNIMP_FIELD_BYTES(r, anchorY));
    s.d(fromPoint ? VORNIMP_FIELD_BYTES(*points, x) : VORNIMP_FIELD_BYTES(r, anchorX));
    s.d(VORNIMP_FIELD_BYTES(r, afterAnchor));
    s.i(r.number6);
    s.d(VORNIMP_FIELD_BYTES(r, value7));
    s.d(VORNIMP_FIELD_BYTES(r, referenceY));
    s.d(VORNIMP_FIELD_BYTES(r, referenceX));
    s.i(1);
}

// ---- Vertices (a PointRecord in the Zento family, record order) -------------

template <typename Sink>
void VertexJClass::write(Sink& s, const PointRecord& r) {
    s.d(VORNIMP_FIELD_BYTES(r, y));
    s.d(VORNIMP_FIELD_BYTES(r, x));
    s.d(VORNIMP_FIELD_BYTES(r, z));
    s.i(r.kind);
}

// ---- Whole objects -----------------------------------------------------------

template <typename Sink>
void ZentoObjectJClass::write(Sink& s, const KartexObjectRecord& r) {
    s.z(r.status != 1);
    s.text(r.identifier);
    s.text(r.code);
    s.array(vertexJClass, r.points, r.pointCount);
    s.array(zentoAttrDataJClass, r.attributes, r.attributeCount);
    s.array(descriptionJClass, r.texts, r.textCount);
    s.array(relDataJClass, r.relations, r.relationCount);
    s.array(impexpDocumentJClass, r.documents, r.documentCount);
}

// The identifier and the number of parts of each kind, in the constructor's
// order (not the record's); the ninth int is the object's status.
template <typename Sink>
void ObjectDataJClass::write(Sink& s, const KartexObjectRecord& r) {
    s.text(r.identifier);
    s.i(r.attributeCount);
    s.i(r.relationCount);
    s.i(r.documentCount);
    s.i(r.pointCount);
    s.i(r.edgeCount);
    s.i(r.hatchCount);
    s.i(r.symbolCount);
    s.i(r.textCount);
    s.i(r.status);
}

// ---- The store object: the number of objects in the stream -------------------

template <typename Sink>
void KartexObjectStoreJClass::write(Sink& s, const ObjectStore& store) {
    s.j(store.count());
}

template <typename Sink>
void ObjectStoreJClass::write(Sink& s, const ObjectStore& store) {
    s.j(store.count());
}

}  // namespace vornimp
