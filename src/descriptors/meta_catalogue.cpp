// Placeholder descriptors: they build objects with empty arguments until
// their records are read.
#include <cstring>

#include "registry.h"

namespace vornimp {

void ConfigurationJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* ConfigurationJClass::elementAt(const void*, int32_t) const { return nullptr; }

void CodeInfoJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* CodeInfoJClass::elementAt(const void*, int32_t) const { return nullptr; }

void CodeInfoExtJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* CodeInfoExtJClass::elementAt(const void*, int32_t) const { return nullptr; }

}  // namespace vornimp
