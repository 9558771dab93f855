// Configurations and the code catalogue: ConfigurationRecord, and the two
// layouts of a catalogue entry, both built as vorn/admin/extimp/meta/CodeInfo.
#include "descriptors/argument_list.h"
#include "descriptors/registry.h"

namespace vornimp {

void ConfigurationJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = *static_cast<const ConfigurationRecord*>(record);
    ArgumentList(env, args, argumentCount()).text(r.text1).text(r.text2).i(r.number3);
}

const void* ConfigurationJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(ConfigurationRecord));
}

// Extended layout: the words at 172 and 176 feed the last two arguments in
// reverse order (176 is the seventh, 172 the eighth).
void CodeInfoExtJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = *static_cast<const CodeInfoExtRecord*>(record);
    ArgumentList(env, args, argumentCount())
        .text(r.text1)
        .i(r.number2)
        .text(r.text3)
        .i(r.number4)
        .text(r.text5)
        .text(r.text6)
        .i(r.number7)
        .i(r.number8);
}

const void* CodeInfoExtJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(CodeInfoExtRecord));
}

// Basic layout: it has no second, fourth and eighth number; they are 0.
void CodeInfoJClass::fillArguments(JNIEnv* env, const void* record, jvalue* args) const {
    const auto& r = *static_cast<const CodeInfoRecord*>(record);
    ArgumentList(env, args, argumentCount())
        .text(r.text1)
        .i(0)
        .text(r.text3)
        .i(0)
        .text(r.text5)
        .text(r.text6)
        .i(r.number7)
        .i(0);
}

const void* CodeInfoJClass::elementAt(const void* array, int32_t index) const {
    return recordAt(array, index, sizeof(CodeInfoRecord));
}

}  // namespace vornimp
