// A module given by bare file name is found in the working directory, also
// when it is not mapped yet and lies nowhere on the system's search path (the
// test module that this binary links is found by its name alone, so it cannot
// show the lookup).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/dynamic_library.h"
#include "platform/working_directory.h"

using namespace vornimp;
namespace fs = std::filesystem;

namespace {

class UnmappedModuleCopy : public testing::Test {
protected:
    void SetUp() override {
        const fs::path module = fs::path(VORNIMP_TEST_MODULE_DIR) / VORNIMP_TEST_MODULE_NAME;
        // Builds for several targets may run this test at the same time.
        root_ = fs::temp_directory_path() / ("vornimp_search_" + std::to_string(std::random_device{}()));
        fs::remove_all(root_);
        ASSERT_TRUE(fs::create_directories(root_ / "with") && fs::create_directories(root_ / "without"));
        name_ = "vornimp_search_copy" + module.extension().string();
        fs::copy_file(module, root_ / "with" / name_);
        original_ = fs::current_path();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::current_path(original_, ignored);
        fs::remove_all(root_, ignored);
    }
    std::string dir(const char* which) const { return (root_ / which).string(); }

    fs::path root_, original_;
    std::string name_;
};

}  // namespace

TEST_F(UnmappedModuleCopy, ABareNameIsLookedUpInTheWorkingDirectory) {
    ASSERT_TRUE(platform::changeDirectory(dir("without").c_str()));
    EXPECT_EQ(platform::openLibrary(name_.c_str()), nullptr) << "found outside the working directory";

    ASSERT_TRUE(platform::changeDirectory(dir("with").c_str()));
    platform::LibraryHandle library = platform::openLibrary(name_.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_NE(platform::findSymbol(library, "EDIConnect"), nullptr);
    EXPECT_EQ(platform::findSymbol(library, "NoSuchEntryPoint"), nullptr);
    EXPECT_TRUE(platform::closeLibrary(library));
}
