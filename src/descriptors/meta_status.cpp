// Placeholder descriptors: they build objects with empty arguments until
// their records are read.
#include <cstring>

#include "registry.h"

namespace vornimp {

void ObjectStatusInfoJClass::fillArguments(JNIEnv*, const void*, jvalue* args) const {
    std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(argumentCount()));
}

const void* ObjectStatusInfoJClass::elementAt(const void*, int32_t) const { return nullptr; }

}  // namespace vornimp
