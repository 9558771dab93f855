// Imported objects and their parts: the object-data family
// (vorn.admin.extimp), the Zento family (vorn.eservice.impexp) and the store
// object handed to Java.
#include "store/object_store.h"
#include "descriptors/argument_list.h"
#include "descriptors/registry.h"

namespace vornimp {
namespace {

template <typename Record>
const Record& as(const void* record) {
    return *static_cast<const Record*>(record);
}

void attributeArguments(JNIEnv* env, const void* record, jvalue* args) {
    const auto& r = as<AttributeRecord>(record);
    ArgumentList(env, args, 2).text(r.text1).text(r.text2);
}

void documentArguments(JNIEnv* env, const void* record, jvalue* args) {
    const auto& r = as<DocumentRecord>(record);
    ArgumentList(env, args, 5).text(r.text1).text(r.text2).text(r.text3).text(r.text4).text(r.text5);
}

}  // namespace

// ---- Attributes ------------------------------------------------------------

void AttributeJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    attributeArguments(env, record, args);
}

const void* AttributeJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(AttributeRecord));
}

void ZentoAttrDataJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    attributeArguments(env, record, args);
}

const void* ZentoAttrDataJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(AttributeRecord));
}

// ---- Relations -------------------------------------------------------------

void RelationJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = as<RelationRecord>(record);
    ArgumentList(env, args, 3).text(r.text1).text(r.text2).text(r.text3);
}

const void* RelationJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(RelationRecord));
}

// The Zento relation skips the middle text.
void RelDataJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = as<RelationRecord>(record);
    ArgumentList(env, args, 2).text(r.text1).text(r.text3);
}

const void* RelDataJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(RelationRecord));
}

// ---- Documents -------------------------------------------------------------

void DocumentJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    documentArguments(env, record, args);
}

const void* DocumentJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(DocumentRecord));
}

void ImpexpDocumentJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    documentArguments(env, record, args);
}

const void* ImpexpDocumentJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(DocumentRecord));
}

// ---- Descriptions (a TextRecord in the Zento family) -------------------------

void DescriptionJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = as<TextRecord>(record);
    // The position: the first point of a curved text, else the anchor; both
    // in stored order (y first).
    const PointRecord* points = r.points;
    double first = r.anchorY;
    double second = r.anchorX;
    if (r.pointCount > 0 && points) {
        first = points->y;
        second = points->x;
    }
    ArgumentList(env, args, 10)
        .text(r.text4)
        .text(r.displayed)
        .d(first)
        .d(second)
        .d(r.afterAnchor)
        .i(r.number6)
        .d(r.value7)
        .d(r.referenceY)
        .d(r.referenceX)
        .i(1);
}

const void* DescriptionJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(TextRecord));
}

// ---- Vertices (a PointRecord in the Zento family, record order) -------------

void VertexJClass::fillArguments(JNIEnv*, const void* record, jvalue* args) const {
    const auto& r = as<PointRecord>(record);
    args[0].d = r.y;
    args[1].d = r.x;
    args[2].d = r.z;
    args[3].i = r.kind;
}

const void* VertexJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(PointRecord));
}

// ---- Whole objects -----------------------------------------------------------

void ZentoObjectJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = as<KartexObjectRecord>(record);
    ArgumentList(env, args, 8)
        .z(r.status != 1)
        .text(r.identifier)
        .text(r.code)
        .array(vertexJClass, r.points, r.pointCount)
        .array(zentoAttrDataJClass, r.attributes, r.attributeCount)
        .array(descriptionJClass, r.texts, r.textCount)
        .array(relDataJClass, r.relations, r.relationCount)
        .array(impexpDocumentJClass, r.documents, r.documentCount);
}

const void* ZentoObjectJClass::elementAt(const void*, int32_t) const { return nullptr; }

// The identifier and the number of parts of each kind, in the constructor's
// order (not the record's); the ninth int is the object's status.
void ObjectDataJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = as<KartexObjectRecord>(record);
    ArgumentList(env, args, 10)
        .text(r.identifier)
        .i(r.attributeCount)
        .i(r.relationCount)
        .i(r.documentCount)
        .i(r.pointCount)
        .i(r.edgeCount)
        .i(r.hatchCount)
        .i(r.symbolCount)
        .i(r.textCount)
        .i(r.status);
}

const void* ObjectDataJClass::elementAt(const void*, int32_t) const { return nullptr; }

// ---- The store object: the number of objects in the stream -------------------

void KartexObjectStoreJClass::fillArguments(JNIEnv*, const void* record, jvalue* args) const {
    args[0].j = static_cast<jlong>(static_cast<const ObjectStore*>(record)->count());
}

const void* KartexObjectStoreJClass::elementAt(const void*, int32_t) const { return nullptr; }

void ObjectStoreJClass::fillArguments(JNIEnv*, const void* record, jvalue* args) const {
    args[0].j = static_cast<jlong>(static_cast<const ObjectStore*>(record)->count());
}

const void* ObjectStoreJClass::elementAt(const void*, int32_t) const { return nullptr; }

}  // namespace vornimp
