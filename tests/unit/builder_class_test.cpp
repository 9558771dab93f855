// The builder's class as the library embeds it: a class file that a Java 8
// JVM loads, of the class the library defines (in the Windows DLL too, where
// no JVM runs these tests).
#include <gtest/gtest.h>

#include <string>

#include "builder/object_builder_class.h"

namespace vornimp::builder {
namespace {

TEST(BuilderClass, IsAJava8ClassFileOfTheClassTheLibraryDefines) {
    ASSERT_GT(kBuilderClassSize, 10u);
    const unsigned char* b = kBuilderClass;
    EXPECT_EQ(0xCAu, b[0]);
    EXPECT_EQ(0xFEu, b[1]);
    EXPECT_EQ(0xBAu, b[2]);
    EXPECT_EQ(0xBEu, b[3]);
    EXPECT_EQ(52, b[6] << 8 | b[7]) << "major version";
    const std::string bytes(reinterpret_cast<const char*>(b), kBuilderClassSize);
    EXPECT_NE(std::string::npos, bytes.find(kBuilderClassName));
}

}  // namespace
}  // namespace vornimp::builder
