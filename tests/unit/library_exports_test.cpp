// The JNI library, mapped by the system's loader outside any JVM: it loads
// (its imports resolve, its globals construct and destruct) and every name of
// the export list resolves the way the JVM looks it up, by its plain name; on
// Windows the standard-call decorated name resolves too.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"

using namespace vornimp;

namespace {

// "Name@N" per line; '#' starts a comment.
std::vector<std::string> exportList() {
    std::vector<std::string> names;
    std::ifstream in(VORNIMP_EXPORT_LIST);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty()) names.push_back(line);
    }
    return names;
}

}  // namespace

TEST(LibraryExports, EveryListedNameResolvesFromTheLoadedLibrary) {
    const std::vector<std::string> names = exportList();
    ASSERT_GE(names.size(), 2u) << "no names in " << VORNIMP_EXPORT_LIST;

    platform::LibraryHandle library = platform::openLibrary(VORNIMP_LIBRARY_FILE);
    ASSERT_NE(library, nullptr) << VORNIMP_LIBRARY_FILE << " does not load";

    std::string missing;
    for (const std::string& decorated : names) {
        const std::string plain = decorated.substr(0, decorated.rfind('@'));
        if (!platform::findSymbol(library, plain.c_str())) missing += " " + plain;
#ifdef _WIN32
        if (!platform::findSymbol(library, decorated.c_str())) missing += " " + decorated;
#endif
    }
    EXPECT_EQ(missing, "") << "not exported:" << missing;
    EXPECT_EQ(platform::findSymbol(library, "vornimp_not_exported"), nullptr);
    EXPECT_TRUE(platform::closeLibrary(library));
}
