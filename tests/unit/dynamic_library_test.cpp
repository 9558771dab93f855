// Mapping modules: a bare file name is found in the working directory, and
// the entry points resolve from the mapped file.
#include <gtest/gtest.h>

#include <string>

#include "module/module_entry_points.h"
#include "platform/dynamic_library.h"
#include "platform/working_directory.h"

using namespace vornimp;

namespace {

class ModuleDirectory : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::changeDirectory(VORNIMP_TEST_MODULE_DIR)); }
    void TearDown() override { clearEntryPoints(); }
};

}  // namespace

TEST_F(ModuleDirectory, ABareNameIsFoundInTheWorkingDirectory) {
    platform::LibraryHandle library = platform::openLibrary(VORNIMP_TEST_MODULE_NAME);
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(resolveEntryPoints(library));
    EXPECT_EQ(entryPointsSource(), library);
    EXPECT_NE(moduleEntryPoints.EDIVornGetObjectsExt, nullptr);
    clearEntryPoints();
    EXPECT_EQ(moduleEntryPoints.EDIVorn, nullptr);
    EXPECT_TRUE(platform::closeLibrary(library));
}

TEST_F(ModuleDirectory, MissingFilesAndDirectoriesFail) {
    EXPECT_EQ(platform::openLibrary("no-such-module.so"), nullptr);
    EXPECT_EQ(platform::openLibrary(""), nullptr);
    EXPECT_EQ(platform::openLibrary(nullptr), nullptr);
    EXPECT_FALSE(platform::changeDirectory("/no/such/directory"));
    EXPECT_FALSE(platform::changeDirectory(""));
    EXPECT_FALSE(platform::closeLibrary(nullptr));
}

TEST(MappedLibraries, OnlyHandlesThatWereMappedCanBeForgotten) {
    int a = 0, b = 0;
    noteMappedLibrary(&a);
    noteMappedLibrary(&a);  // the same library mapped twice
    EXPECT_FALSE(forgetMappedLibrary(&b));
    EXPECT_TRUE(forgetMappedLibrary(&a));
    EXPECT_TRUE(isMappedLibrary(&a));
    EXPECT_TRUE(forgetMappedLibrary(&a));
    EXPECT_FALSE(isMappedLibrary(&a));
    EXPECT_FALSE(forgetMappedLibrary(&a));
}
