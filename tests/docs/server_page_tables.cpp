// Prints the tables of docs/server.md that are made from the library's own
// definitions, each between its two marker lines as the page has it: the
// classes the library constructs (its table of classes, in load order, one
// row per class and constructor), its exception and its MBean's attributes.
// CheckServerPage.java holds the page to this output.
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/native_exception.h"
#include "counters/counters.h"
#include "descriptors/descriptor_table.h"

namespace {

struct Row {
    const char* className;
    const char* signature;
    bool atLoad;
    bool builder;
};

constexpr bool kPathBUILDER = true;
constexpr bool kPathJNI = false;

#define VORNIMP_ROW_EAGER(Type, instance, Record, className, signature, path) \
    {className, signature, true, kPath##path},
#define VORNIMP_ROW_VARIANT(index, curved, referenced, padded, className, signature, path) \
    {className, signature, true, kPath##path},
#define VORNIMP_ROW_LAZY(Type, instance, Record, className, signature, path) \
    {className, signature, false, kPath##path},
const Row kRows[] = {VORNIMP_DESCRIPTOR_TABLE(VORNIMP_ROW_EAGER, VORNIMP_ROW_VARIANT, VORNIMP_ROW_LAZY)};
#undef VORNIMP_ROW_EAGER
#undef VORNIMP_ROW_VARIANT
#undef VORNIMP_ROW_LAZY

// "vorn/common/impexp/kxv/Text$Linear" as Java writes it.
std::string javaName(const std::string& internal) {
    std::string out = internal;
    for (char& c : out)
        if (c == '/' || c == '$') c = '.';
    return out;
}

// The class without its package, nested classes after their outer one.
std::string shortName(const std::string& internal) {
    const size_t slash = internal.rfind('/');
    return javaName(slash == std::string::npos ? internal : internal.substr(slash + 1));
}

// The parameter types of a JNI method descriptor, as Java writes them.
std::string parameters(const char* signature) {
    std::string out;
    const std::string s = signature;
    size_t i = 1;
    while (i < s.size() && s[i] != ')') {
        int dimensions = 0;
        while (s[i] == '[') ++dimensions, ++i;
        std::string type;
        switch (s[i]) {
            case 'Z':
                type = "boolean";
                break;
            case 'B':
                type = "byte";
                break;
            case 'C':
                type = "char";
                break;
            case 'S':
                type = "short";
                break;
            case 'I':
                type = "int";
                break;
            case 'J':
                type = "long";
                break;
            case 'F':
                type = "float";
                break;
            case 'D':
                type = "double";
                break;
            case 'L': {
                const size_t end = s.find(';', i);
                type = shortName(s.substr(i + 1, end - i - 1));
                i = end;
                break;
            }
            default:
                type = "?";
                break;
        }
        ++i;
        for (int d = 0; d < dimensions; ++d) type += "[]";
        out += (out.empty() ? "" : ", ") + type;
    }
    return "(" + out + ")";
}

}  // namespace

int main() {
    std::printf("%s\n",
                "<!-- BEGIN constructed classes: generated from src/descriptors/descriptor_table.h "
                "(cmake --build BUILD --target update-server-page) -->");
    std::printf("| class | constructor | JNI descriptor | resolved | builder |\n|---|---|---|---|---|\n");
    std::vector<std::string> seen;
    for (const Row& row : kRows) {
        const std::string key = std::string(row.className) + row.signature;
        bool again = false;
        for (const std::string& k : seen) again = again || k == key;
        if (again) continue;  // one class built from two records (the two catalogue layouts)
        seen.push_back(key);
        std::printf("| `%s` | `%s` | `%s` | %s | %s |\n", javaName(row.className).c_str(),
                    parameters(row.signature).c_str(), row.signature, row.atLoad ? "at load" : "on first use",
                    row.builder ? "yes" : "no");
    }
    std::printf("%s\n", "<!-- END constructed classes -->");
    std::printf("%s\n", "<!-- BEGIN exception: generated from src/bridge/native_exception.h -->");
    std::printf("| class | constructor | JNI descriptor |\n|---|---|---|\n");
    std::printf("| `%s` | `%s` | `%s` |\n", javaName(vornimp::kNativeExceptionClass).c_str(),
                parameters(vornimp::kNativeExceptionSignature).c_str(), vornimp::kNativeExceptionSignature);
    std::printf("%s\n", "<!-- END exception -->");
    std::printf("%s\n", "<!-- BEGIN MBean attributes: generated from src/counters/counters.h -->");
    std::printf("| attribute | type | what it says |\n|---|---|---|\n");
    for (const vornimp::counters::Attribute& a : vornimp::counters::kCounterAttributes)
        std::printf("| `%s` | `long` | %s |\n", a.name, a.description);
    for (const vornimp::counters::Attribute& a : vornimp::counters::kTextAttributes)
        std::printf("| `%s` | `String` | %s |\n", a.name, a.description);
    std::printf("%s\n", "<!-- END MBean attributes -->");
    return 0;
}
