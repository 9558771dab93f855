// Object status: ObjectStatusRecord as vorn/admin/extimp/data/ObjectStatusInfo.
#include "descriptors/argument_list.h"
#include "descriptors/registry.h"

namespace vornimp {

// Code and identifier go to the JVM as modified UTF-8 (decoded through the
// code page when the bytes are not valid as such). Status 1 is the one state
// that Java receives as false.
void ObjectStatusInfoJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = *static_cast<const ObjectStatusRecord*>(record);
    ArgumentList(env, args, argumentCount()).text(r.code).text(r.identifier).z(r.status != 1);
}

const void* ObjectStatusInfoJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(ObjectStatusRecord));
}

}  // namespace vornimp
