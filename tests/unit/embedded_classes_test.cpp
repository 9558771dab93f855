// The classes the library embeds, as it defines them at load: class files that
// a Java 8 JVM loads, each of the class the library defines under its name (in
// the Windows DLL too, where no JVM runs these tests). The JVM suite runs a
// newer JVM, which would load a class file it could not.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "bridge/library_counters_class.h"
#include "builder/object_builder_class.h"

namespace vornimp {
namespace {

TEST(EmbeddedClasses, AreJava8ClassFilesOfTheClassesTheLibraryDefines) {
    struct Embedded {
        const char* name;
        const unsigned char* bytes;
        size_t size;
    };
    const Embedded classes[] = {
        {builder::kBuilderClassName, builder::kBuilderClass, builder::kBuilderClassSize},
        {kLibraryCountersClassName, kLibraryCountersClass, kLibraryCountersClassSize},
    };
    for (const Embedded& c : classes) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.size, 10u);
        const unsigned char* b = c.bytes;
        EXPECT_EQ(0xCAu, b[0]);
        EXPECT_EQ(0xFEu, b[1]);
        EXPECT_EQ(0xBAu, b[2]);
        EXPECT_EQ(0xBEu, b[3]);
        EXPECT_EQ(52, b[6] << 8 | b[7]) << "major version";
        const std::string bytes(reinterpret_cast<const char*>(b), c.size);
        EXPECT_NE(std::string::npos, bytes.find(c.name));
    }
}

}  // namespace
}  // namespace vornimp
