// A module given by bare file name is found in the working directory, also
// when it is not mapped yet and lies nowhere on the system's search path (the
// test module that this binary links is found by its name alone, so it cannot
// show the lookup).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    // The system's texts are ASCII here but for the names, which are too.
    static std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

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

// The same file name in another working directory is another module, also
// while the first one is still mapped (the loader would take the relative
// name it saw first for the library it mapped then).
TEST_F(UnmappedModuleCopy, TheSameNameInAnotherDirectoryIsAnotherModule) {
    ASSERT_TRUE(fs::create_directories(root_ / "also"));
    fs::copy_file(root_ / "with" / name_, root_ / "also" / name_);
    ASSERT_TRUE(platform::changeDirectory(dir("with").c_str()));
    platform::LibraryHandle first = platform::openLibrary(name_.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(platform::changeDirectory(dir("also").c_str()));
    platform::LibraryHandle second = platform::openLibrary(name_.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "the module of the first directory came back";
    EXPECT_TRUE(platform::closeLibrary(second));
    EXPECT_TRUE(platform::closeLibrary(first));
}

// A refusal comes with the system's own reason; a file that is in the working
// directory but is no library gives its refusal, not the "not found" of the
// search of the system's paths that follows.
TEST_F(UnmappedModuleCopy, ARefusalComesWithTheSystemsReason) {
    const std::string text = "vornimp_search_text" + fs::path(name_).extension().string();
    std::ofstream(root_ / "with" / text)
        << "A text file named like a module, long enough to hold an ELF header.\n";
    ASSERT_TRUE(platform::changeDirectory(dir("with").c_str()));
#ifdef _WIN32
    const std::string missing = "(error 126)", refused = "(error 193)";
#else
    const std::string missing = "vornimp_search_none.so: ", refused = "./" + text + ": ";
#endif
    const std::pair<std::string, std::string> cases[] = {{"vornimp_search_none.so", missing},
                                                         {text, refused}};
    for (const auto& [name, expected] : cases) {
        std::u16string reason = u"left over";
        EXPECT_EQ(platform::openLibrary(name.c_str(), &reason), nullptr) << name;
        EXPECT_NE(narrow(reason).find(expected), std::string::npos) << name << ": " << narrow(reason);
    }

    std::u16string reason = u"left over";
    platform::LibraryHandle library = platform::openLibrary(name_.c_str(), &reason);
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(reason.empty()) << "a success gives no reason";
    EXPECT_TRUE(platform::closeLibrary(library));
    reason = u"left over";
    EXPECT_EQ(platform::openLibrary("", &reason), nullptr);
    EXPECT_TRUE(reason.empty()) << "an empty name never reaches the system";
}
