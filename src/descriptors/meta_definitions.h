// Code definitions: CodeDefinitionRecord with its three nested arrays of
// attribute definitions, relation definitions and code configurations. The
// attribute and configuration records are packed, so their numbers and the
// double may sit at any address; they are read through the packed structs.
// A flag byte becomes false for 0 and true otherwise (Java gets no boolean
// other than JNI_TRUE or JNI_FALSE).
// The conversions, written against a sink (see descriptor_classes.h).
#pragma once
#include "descriptors/jni_sink.h"
#include "descriptors/registry.h"

namespace vornimp {

template <typename Sink>
void AttributeDefinitionJClass::write(Sink& s, const AttributeDefinitionRecord& r) {
    s.text(r.text1);
    s.text(r.text2);
    s.i(r.number3);
    s.text(r.text4);
    s.i(r.number5);
    s.text(r.text6);
    s.z(r.flag7 != 0);
    s.i(r.number8);
}

template <typename Sink>
void RelationDefinitionJClass::write(Sink& s, const RelationDefinitionRecord& r) {
    s.text(r.text1);
    s.text(r.text2);
}

template <typename Sink>
void CodeConfigurationJClass::write(Sink& s, const CodeConfigurationRecord& r) {
    s.text(r.text1);
    s.i(r.number2);
    s.i(r.number3);
    s.text(r.text4);
    s.d(VORNIMP_FIELD_BYTES(r, value5));
    s.z(r.flag6 != 0);
}

// The nested arrays are built through their own descriptors, each with its
// own arguments, so the code string made first stays in the first argument.
// An empty pair gives a null array. Once a conversion has failed the rest is
// skipped and construct() builds nothing.
template <typename Sink>
void CodeDefinitionJClass::write(Sink& s, const CodeDefinitionRecord& r) {
    s.text(r.code);
    s.array(attributeDefinitionJClass, r.attributes, r.attributeCount);
    s.array(relationDefinitionJClass, r.relations, r.relationCount);
    s.array(codeConfigurationJClass, r.configurations, r.configurationCount);
}

}  // namespace vornimp
