// What a scenario works with: the JVM, the library loaded into it, the test
// module's control interface, the files of the build, and the checks that
// fail a scenario.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/library.h"
#include "host/native_call.h"
#include "host/process.h"
#include "host/test_module.h"
#include "vm/vm.h"

namespace winhost {

struct Failed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what);
void expect(bool ok, const std::string& what);
std::string quoted(const std::u16string& text);
std::string quoted(const Object* string);
void expectText(const Object* string, const std::u16string& want, const std::string& what);

struct Paths {
    std::wstring library;     // vornimp.dll
    std::wstring modules;     // testmodule.dll, its variants, the host's relay
    std::wstring work;        // scratch space of this run
    std::wstring minimal;     // the minimal sample module's DLL
    std::wstring wrongWidth;  // a module of the other pointer width
    std::wstring file(const std::wstring& dir, const std::wstring& name) const { return dir + L"\\" + name; }
    // The file name of a module of the build's module directory ("testmodule"
    // is "libtestmodule.dll" where the build gives DLLs the lib prefix).
    std::wstring moduleFile(const std::wstring& stem) const;
};

// The five fields of a NativeException as the library's reports give them.
struct Report {
    std::u16string shortMessage;
    std::optional<std::u16string> detail;  // nullopt: a null detail
    std::u16string source;
    std::u16string function;
    int line;
};

class Host {
public:
    Vm vm;
    Library lib{vm};
    TestModule tm;
    Paths paths;
    bool loaded = false;  // the library is loaded and its JNI_OnLoad ran

    Host();

    // The native `cls`.`method` called as Java calls it (on `receiver` for an
    // instance method), bounded by `millis`. The scenario fails at once when
    // the call broke a JNI rule.
    NativeResult call(std::string_view cls, std::string_view method, std::vector<Value> args = {},
                      Object* receiver = nullptr, int millis = 20000);
    // As call, failing the scenario when the native threw.
    Value ok(std::string_view cls, std::string_view method, std::vector<Value> args = {},
             Object* receiver = nullptr, int millis = 20000);
    // As call, failing the scenario unless the native threw; what it threw.
    Object* throws(std::string_view cls, std::string_view method, std::vector<Value> args = {},
                   Object* receiver = nullptr, int millis = 20000);

    Value str(const std::u16string& text) { return Value::ref(vm.string(text)); }
    Value strings(const std::vector<std::u16string>& texts);
    Value objects(std::string_view elementClass, std::vector<Object*> elements);

    // Fails the scenario for a JNI violation recorded since the scenario began.
    void checkRules();
    // A NativeException with exactly these fields.
    void expectReport(Object* thrown, const Report& want);

    // The test module: a script of `target`, and the ledger balanced.
    tm_script script(int32_t target, int32_t number = 0, const char* key = nullptr);
    tm_script once(int32_t target, int32_t number = 0, const char* key = nullptr);
    void expectLedgerBalanced();
    std::vector<tm_call> callsOf(int32_t entry, int32_t command = -1);

    // The module directory whose name holds Polish letters, with the relay in
    // it under a Polish name.
    std::u16string polishDirectory;
    std::u16string relayName;
    // Opens the import interface on the relay in the Polish directory.
    void openInterface();
    void closeInterface();

private:
    size_t violationsBefore_ = 0;
    friend int runScenarios(Host& host, const std::string& only);
};

// Native text of the ANSI code page for `text`, put into a record's field
// (cut to its width, terminated).
template <size_t N>
void setField(char (&field)[N], const std::u16string& text) {
    const std::string bytes = ansi(text);
    const size_t n = bytes.size() < N - 1 ? bytes.size() : N - 1;
    std::memcpy(field, bytes.data(), n);
    field[n] = '\0';
}

struct Scenario {
    int order;  // scenarios run in this order, whatever the order of their files
    std::string name;
    std::function<void(Host&)> run;
    bool needsLibrary = true;
};

std::vector<Scenario>& scenarios();
struct Register {
    Register(int order, std::string name, std::function<void(Host&)> run, bool needsLibrary = true);
};

// Runs the scenarios whose names contain `only`; prints one line each and
// "N passed, M failed". The number failed.
int runScenarios(Host& host, const std::string& only);
// The child procedures that scenarios start (`--child NAME`); the exit code.
int runChildProcedure(Host& host, const std::string& name);
struct ChildProcedure {
    ChildProcedure(std::string name, std::function<int(Host&)> run);
};

}  // namespace winhost
