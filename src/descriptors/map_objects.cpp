// Placeholder descriptors: they build objects with empty arguments until
// their records are read.
#include <cstring>

#include "registry.h"

namespace vornimp {

void KartexObject::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* KartexObject::elementAt(const void*, int32_t) const { return nullptr; }

void EdgeJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* EdgeJClass::elementAt(const void*, int32_t) const { return nullptr; }

void HatchJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* HatchJClass::elementAt(const void*, int32_t) const { return nullptr; }

void SymbolJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* SymbolJClass::elementAt(const void*, int32_t) const { return nullptr; }

void VertexJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* VertexJClass::elementAt(const void*, int32_t) const { return nullptr; }

void TextJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* TextJClass::elementAt(const void*, int32_t) const { return nullptr; }

jobject TextJClass::createObject(JNIEnv* env, const void* record) {
    return CachedJavaClass::createObject(env, record);
}

TextJClass::Variant TextJClass::variantOf(const TextRecord&) { return kLinear; }

}  // namespace vornimp
