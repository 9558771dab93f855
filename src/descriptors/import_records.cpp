// Placeholder descriptors: they build objects with empty arguments until
// their records are read.
#include <cstring>

#include "registry.h"

namespace vornimp {

void AttributeJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* AttributeJClass::elementAt(const void*, int32_t) const { return nullptr; }

void AttrJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* AttrJClass::elementAt(const void*, int32_t) const { return nullptr; }

void RelationJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* RelationJClass::elementAt(const void*, int32_t) const { return nullptr; }

void RelaJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* RelaJClass::elementAt(const void*, int32_t) const { return nullptr; }

void DocumentJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* DocumentJClass::elementAt(const void*, int32_t) const { return nullptr; }

void DocuJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* DocuJClass::elementAt(const void*, int32_t) const { return nullptr; }

void DescJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* DescJClass::elementAt(const void*, int32_t) const { return nullptr; }

void VertJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* VertJClass::elementAt(const void*, int32_t) const { return nullptr; }

void ZentoObjectJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* ZentoObjectJClass::elementAt(const void*, int32_t) const { return nullptr; }

void ObjectDataClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* ObjectDataClass::elementAt(const void*, int32_t) const { return nullptr; }

void KartexObjectStore::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* KartexObjectStore::elementAt(const void*, int32_t) const { return nullptr; }

void ObjectStoreJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* ObjectStoreJClass::elementAt(const void*, int32_t) const { return nullptr; }

}  // namespace vornimp
