// Code definitions: CodeDefinitionRecord with its three nested arrays of
// attribute definitions, relation definitions and code configurations. The
// attribute and configuration records are packed, so their numbers and the
// double may sit at any address; they are read through the packed structs.
// A flag byte becomes false for 0 and true otherwise (Java gets no boolean
// other than JNI_TRUE or JNI_FALSE).
#include <cstring>

#include "descriptors/argument_list.h"
#include "descriptors/registry.h"

namespace vornimp {

void AttributeDefinitionJClass::fillArguments(JNIEnv* env, const void* record,
                                              jvalue* args) const {
    const auto& r = *static_cast<const AttributeDefinitionRecord*>(record);
    ArgumentList(env, args, argumentCount())
        .text(r.text1)
        .text(r.text2)
        .i(r.number3)
        .text(r.text4)
        .i(r.number5)
        .text(r.text6)
        .z(r.flag7 != 0)
        .i(r.number8);
}

const void* AttributeDefinitionJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(AttributeDefinitionRecord));
}

void RelationDefinitionJClass::fillArguments(JNIEnv* env, const void* record,
                                             jvalue* args) const {
    const auto& r = *static_cast<const RelationDefinitionRecord*>(record);
    ArgumentList(env, args, argumentCount()).text(r.text1).text(r.text2);
}

const void* RelationDefinitionJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(RelationDefinitionRecord));
}

void CodeConfigurationJClass::fillArguments(JNIEnv* env, const void* record,
                                            jvalue* args) const {
    const auto& r = *static_cast<const CodeConfigurationRecord*>(record);
    ArgumentList(env, args, argumentCount())
        .text(r.text1)
        .i(r.number2)
        .i(r.number3)
        .text(r.text4)
        .d(0)
        .z(r.flag6 != 0);
    // The double is copied as bytes: passed as a value on 32-bit x86 it would
    // go through the x87 unit, which quietens a signalling NaN.
    std::memcpy(&args[4].d, &r.value5, sizeof(double));
}

const void* CodeConfigurationJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(CodeConfigurationRecord));
}

// The nested arrays are built through their own descriptors, each with its
// own arguments, so the code string made first stays in args[0]. An empty
// pair gives a null array. Once a conversion has failed the rest is skipped
// and construct() builds nothing.
void CodeDefinitionJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = *static_cast<const CodeDefinitionRecord*>(record);
    ArgumentList(env, args, argumentCount())
        .text(r.code)
        .array(attributeDefinitionJClass, r.attributes, r.attributeCount)
        .array(relationDefinitionJClass, r.relations, r.relationCount)
        .array(codeConfigurationJClass, r.configurations, r.configurationCount);
}

const void* CodeDefinitionJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(CodeDefinitionRecord));
}

}  // namespace vornimp
