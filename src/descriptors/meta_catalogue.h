// Configurations and the code catalogue: ConfigurationRecord, and the two
// layouts of a catalogue entry, both built as vorn/admin/extimp/meta/CodeInfo.
// The conversions, written against a sink (see descriptor_classes.h).
#pragma once
#include "descriptors/jni_sink.h"
#include "descriptors/registry.h"

namespace vornimp {

template <typename Sink>
void ConfigurationJClass::write(Sink& s, const ConfigurationRecord& r) {
    s.text(r.text1);
    s.text(r.text2);
    s.i(r.number3);
}

// Extended layout: the words at 172 and 176 feed the last two arguments in
// reverse order (176 is the seventh, 172 the eighth).
template <typename Sink>
void CodeInfoExtJClass::write(Sink& s, const CodeInfoExtRecord& r) {
    s.text(r.text1);
    s.i(r.number2);
    s.text(r.text3);
    s.i(r.number4);
    s.text(r.text5);
    s.text(r.text6);
    s.i(r.number7);
    s.i(r.number8);
}

// Basic layout: it has no second, fourth and eighth number; they are 0.
template <typename Sink>
void CodeInfoJClass::write(Sink& s, const CodeInfoRecord& r) {
    s.text(r.text1);
    s.i(0);
    s.text(r.text3);
    s.i(0);
    s.text(r.text5);
    s.text(r.text6);
    s.i(r.number7);
    s.i(0);
}

}  // namespace vornimp
