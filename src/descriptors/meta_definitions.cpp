// Placeholder descriptors: they build objects with empty arguments until
// their records are read.
#include <cstring>

#include "registry.h"

namespace vornimp {

void AttributeDefinitionJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* AttributeDefinitionJClass::elementAt(const void*, int32_t) const { return nullptr; }

void RelationDefinitionJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* RelationDefinitionJClass::elementAt(const void*, int32_t) const { return nullptr; }

void CodeConfigurationJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* CodeConfigurationJClass::elementAt(const void*, int32_t) const { return nullptr; }

void CodeDefinitionJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* CodeDefinitionJClass::elementAt(const void*, int32_t) const { return nullptr; }

}  // namespace vornimp
