// The descriptor table against the code that serves it: every row's `write`
// makes exactly the arguments of the row's signature (the JNI path's jvalues
// and, for a BUILDER row, the buffer's layout follow from it), and the
// self-check's known graph builds an object of every BUILDER row, so that the
// check at load compares every class the builder constructs.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "builder/known_graph.h"
#include "descriptors/import_records.h"
#include "descriptors/map_objects.h"
#include "descriptors/meta_catalogue.h"
#include "descriptors/meta_definitions.h"
#include "descriptors/meta_status.h"
#include "descriptors/registry.h"

namespace vornimp {
namespace {

// Where a server's constructor takes an array of a base class, the element
// class the library builds (ZentoAttrData[] for an AttrData[] argument).
bool elementFits(const std::string& argument, const char* element) {
    return argument == element || (argument == "vorn/eservice/impexp/AttrData" &&
                                   std::strcmp(element, "vorn/eservice/impexp/ZentoAttrData") == 0);
}

// A sink that holds each call of a `write` against the next argument of the
// signature of the row being written, walks nested arrays into their elements'
// rows, and notes every row whose constructor the objects would run.
class SignatureSink {
public:
    SignatureSink(const CachedJavaClass& row, std::set<const CachedJavaClass*>& constructed,
                  std::string& problems)
        : row_(&row), constructed_(constructed), problems_(problems) {
        constructed_.insert(row_);
    }

    template <size_t N>
    void text(const char (&)[N]) {
        expect("Ljava/lang/String;", "text");
    }

    template <typename Descriptor>
    void array(Descriptor& element, const void* records, int32_t count) {
        const std::string at = next("array");
        if (at.size() < 4 || at.compare(0, 2, "[L") != 0 || at.back() != ';' ||
            !elementFits(at.substr(2, at.size() - 3), element.className()))
            fail(std::string("an array of ") + element.className() + " where the signature has " + at);
        if (!records) return;
        for (int32_t k = 0; k < count; ++k) {
            SignatureSink nested(element, constructed_, problems_);
            Descriptor::write(nested, *static_cast<const typename Descriptor::Record*>(
                                          recordAt(records, k, sizeof(typename Descriptor::Record))));
            nested.finish();
        }
    }

    // The text's variant row is what the arguments follow and what is built.
    void variant(int index) {
        if (row_ != &textJClass || position_ != 1 || index < 0 || index >= kTextVariantCount)
            return fail("a text variant " + std::to_string(index) + " out of place");
        constructed_.erase(row_);
        row_ = &textVariants[index];
        constructed_.insert(row_);
    }

    int byteLater() { return expect("B", "byteLater"), 0; }
    void setByte(int, int8_t) {}
    bool intact() const { return true; }
    void d(const unsigned char*) { expect("D", "d"); }
    void i(int32_t) { expect("I", "i"); }
    void j(int64_t) { expect("J", "j"); }
    void z(bool) { expect("Z", "z"); }
    void b(int8_t) { expect("B", "b"); }

    // Every argument written, none left.
    void finish() {
        const std::string rest = std::string(row_->signature()).substr(position_);
        if (rest != ")V") fail("arguments left unwritten: " + rest);
    }

private:
    // The next argument's type, as the signature writes it.
    std::string next(const char* call) {
        const std::string signature = row_->signature();
        argument_ = position_;
        size_t end = position_;
        while (end < signature.size() && signature[end] == '[') ++end;
        if (end >= signature.size() || signature[end] == ')') {
            fail(std::string(call) + " past the last argument");
            return "";
        }
        end = signature[end] == 'L' ? signature.find(';', end) : end;
        if (end == std::string::npos) return fail("an unterminated class name"), "";
        const std::string argument = signature.substr(position_, end + 1 - position_);
        position_ = end + 1;
        return argument;
    }

    void expect(const char* type, const char* call) {
        const std::string at = next(call);
        if (at != type) fail(std::string(call) + "() where the signature has " + at);
    }

    void fail(const std::string& what) {
        problems_ += std::string(row_->className()) + " " + row_->signature() + ", at offset " +
                     std::to_string(argument_) + ": " + what + "\n";
    }

    const CachedJavaClass* row_;
    size_t position_ = 1;  // past '('
    size_t argument_ = 1;  // where the argument last read starts
    std::set<const CachedJavaClass*>& constructed_;
    std::string& problems_;
};

template <typename Descriptor>
void writeAgainstSignature(Descriptor& row, const typename Descriptor::Record& record,
                           std::set<const CachedJavaClass*>& constructed, std::string& problems) {
    SignatureSink sink(row, constructed, problems);
    Descriptor::write(sink, record);
    sink.finish();
}

std::string namesOf(const std::set<const CachedJavaClass*>& rows) {
    std::string names;
    for (const CachedJavaClass* row : rows) names += std::string(" ") + row->className();
    return names;
}

// A zeroed record of the row (texts empty, parts empty; a text takes the
// padded linear variant), held against its signature. The store rows read a
// live store and are left out.
template <typename Descriptor>
void writeZeroAgainstSignature(Descriptor& row, std::set<const CachedJavaClass*>& constructed,
                               std::string& problems) {
    using Record = typename Descriptor::Record;
    if constexpr (std::is_trivially_copyable_v<Record>) {
        Record record;
        std::memset(&record, 0, sizeof record);
        writeAgainstSignature(row, record, constructed, problems);
    }
}

// Every row but the variants, whose arguments are held by the known graph's
// texts below, which take every variant.
TEST(DescriptorTable, EveryRowWritesItsSignature) {
    std::set<const CachedJavaClass*> constructed;
    std::string problems;
#define VORNIMP_CHECK_ROW(Type, instance, Record, className, signature, path) \
    writeZeroAgainstSignature(instance, constructed, problems);
    VORNIMP_DESCRIPTOR_TABLE(VORNIMP_CHECK_ROW, VORNIMP_TABLE_NOTHING, VORNIMP_CHECK_ROW)
#undef VORNIMP_CHECK_ROW
    EXPECT_EQ(problems, "");
}

// What the self-check at load builds: every known object as a map object (the
// map query's path), the first as the stream's map object and Zento object.
TEST(DescriptorTable, KnownGraphBuildsEveryBuiltRow) {
    std::set<const CachedJavaClass*> constructed;
    std::string problems;
    const KartexObjectRecord* known = builder::knownObjects();
    for (int32_t k = 0; k < builder::kKnownObjectCount; ++k)
        writeAgainstSignature(kartexObjectJClass, known[k], constructed, problems);
    writeAgainstSignature(zentoObjectJClass, known[0], constructed, problems);
    EXPECT_EQ(problems, "");

    const std::set<const CachedJavaClass*> built(std::begin(builtByBuilder), std::end(builtByBuilder));
    std::set<const CachedJavaClass*> missing;
    for (const CachedJavaClass* row : built)
        if (!constructed.count(row)) missing.insert(row);
    std::set<const CachedJavaClass*> beyond;
    for (const CachedJavaClass* row : constructed)
        if (!built.count(row)) beyond.insert(row);
    EXPECT_EQ(namesOf(missing), "") << "BUILDER rows of which the known graph has no object";
    EXPECT_EQ(namesOf(beyond), "") << "classes of the known graph that are no BUILDER row";
}

}  // namespace
}  // namespace vornimp
