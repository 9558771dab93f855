// Object status: ObjectStatusRecord as vorn/admin/extimp/data/ObjectStatusInfo.
// The conversions, written against a sink (see descriptor_classes.h).
#pragma once
#include "descriptors/jni_sink.h"
#include "descriptors/registry.h"

namespace vornimp {

// Code and identifier are decoded through the code page like every text.
// Status 1 is the one state that Java receives as false.
template <typename Sink>
void ObjectStatusInfoJClass::write(Sink& s, const ObjectStatusRecord& r) {
    s.text(r.code);
    s.text(r.identifier);
    s.z(r.status != 1);
}

}  // namespace vornimp
