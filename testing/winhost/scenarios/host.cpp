/*
 * Runs the registered scenarios against the library and gives them their calls and checks.
 * Register objects fill a list that runScenarios sorts and walks; before a scenario it notes the
 * violation count and resets the test module, and afterwards it looks for new violations,
 * outstanding copies and an unbalanced ledger. Scenarios reach the natives through Host::call, on
 * which ok and throws are built. A failed check leaves as a Failed exception, which ends that
 * scenario and lets the next one run. Child procedures have a registry of their own, keyed by
 * name.
 */
#include "scenarios/host.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>

namespace winhost {

void fail(const std::string& what) { throw Failed(what); }

void expect(bool ok, const std::string& what) {
    if (!ok) fail(what);
}

std::string quoted(const std::u16string& text) { return "\"" + utf8(text) + "\""; }

std::string quoted(const Object* string) { return string ? quoted(string->text) : std::string("null"); }

void expectText(const Object* string, const std::u16string& want, const std::string& what) {
    if (!string || string->text != want) fail(what + ": " + quoted(string) + ", expected " + quoted(want));
}

// The prefixed name is tried first, so with both files present "testmodule" gives
// "libtestmodule.dll". With neither, the plain name comes back all the same, and the caller meets
// the error when it uses the file.
std::wstring Paths::moduleFile(const std::wstring& stem) const {
    for (const std::wstring& name : {L"lib" + stem + L".dll", stem + L".dll"})
        if (::GetFileAttributesW(file(modules, name).c_str()) != INVALID_FILE_ATTRIBUTES) return name;
    return stem + L".dll";
}

Host::Host() {
    // The linker captures this, so a Host must stay at its address.
    vm.linker = [this](Method& m) { return lib.link(m); };
    vm.attach("main", false);
}

namespace {

// Takes the first native method of that name, so overloads are not told apart; throws Failed when
// there is none.
Method& nativeOf(Vm& vm, std::string_view cls, std::string_view method) {
    Class& c = vm.cls(cls);
    for (auto& m : c.methods)
        if (m->name == method && m->isNative()) return *m;
    throw Failed("host: no native " + std::string(method) + " in " + std::string(cls));
}

std::string shortName(std::string_view cls) {
    const size_t slash = cls.rfind('/');
    return std::string(slash == std::string_view::npos ? cls : cls.substr(slash + 1));
}

}  // namespace

NativeResult Host::call(std::string_view cls, std::string_view method, std::vector<Value> args,
                        Object* receiver, int millis) {
    if (!loaded) fail("the library is not loaded");
    Method& m = nativeOf(vm, cls, method);
    // An argument still marked 'V' takes its type from the first character of the parameter's
    // descriptor: "I" gives 'I', while "[B" gives 'L', since an array is passed as a reference.
    for (size_t k = 0; k < m.params.size() && k < args.size(); ++k)
        if (args[k].type == 'V') args[k].type = m.params[k][0] == '[' ? 'L' : m.params[k][0];
    NativeResult r;
    {
        // The block ends the bound as soon as the native returns, so the rule check below is not
        // timed.
        Bound bound(shortName(cls) + "." + std::string(method), millis);
        r = callNative(vm, m, receiver, args);
    }
    // A broken rule fails the scenario here, before ok or throws looks at the result.
    checkRules();
    return r;
}

Value Host::ok(std::string_view cls, std::string_view method, std::vector<Value> args, Object* receiver,
               int millis) {
    NativeResult r = call(cls, method, std::move(args), receiver, millis);
    if (r.thrown) fail(shortName(cls) + "." + std::string(method) + " threw " + vm.describe(r.thrown));
    return r.value;
}

Object* Host::throws(std::string_view cls, std::string_view method, std::vector<Value> args, Object* receiver,
                     int millis) {
    NativeResult r = call(cls, method, std::move(args), receiver, millis);
    if (!r.thrown) fail(shortName(cls) + "." + std::string(method) + " threw nothing");
    return r.thrown;
}

Value Host::strings(const std::vector<std::u16string>& texts) {
    std::vector<Object*> elements;
    for (const auto& t : texts) elements.push_back(vm.string(t));
    return Value::ref(vm.array(&vm.cls("java/lang/String"), elements));
}

Value Host::objects(std::string_view elementClass, std::vector<Object*> elements) {
    return Value::ref(vm.array(&vm.cls(elementClass), std::move(elements)));
}

void Host::checkRules() {
    const std::vector<Violation> all = vm.violations();
    if (all.size() > violationsBefore_) {
        // Reports the first new violation and marks the others as seen: with 2 before and 5 now,
        // index 2 is reported and the mark moves to 5, so a later check does not fail for the same
        // ones.
        const Violation& v = all[violationsBefore_];
        violationsBefore_ = all.size();
        fail("JNI rule broken: " + v.text());
    }
}

void Host::expectReport(Object* thrown, const Report& want) {
    expect(thrown != nullptr, "no exception");
    expect(thrown->cls->name == "vorn/eservice/extimp/NativeException",
           "a NativeException expected, " + vm.describe(thrown) + " thrown");
    const auto field = [&](const char* name) { return (*thrown)[name].l; };
    expectText(field("shortMessage"), want.shortMessage, "the short message");
    // An absent detail asks for a null field, which an empty string does not satisfy.
    if (want.detail)
        expectText(field("detailMessage"), *want.detail, "the detail");
    else
        expect(field("detailMessage") == nullptr,
               "the detail is " + quoted(field("detailMessage")) + ", not null");
    expectText(field("sourceFile"), want.source, "the source");
    expectText(field("functionName"), want.function, "the function");
    expect((*thrown)["lineNumber"].i == want.line,
           "the line is " + std::to_string((*thrown)["lineNumber"].i) + ", not " + std::to_string(want.line));
}

tm_script Host::script(int32_t target, int32_t number, const char* key) {
    return tm.tm_script_for(target, number, key);
}

tm_script Host::once(int32_t target, int32_t number, const char* key) {
    return tm.tm_script_once(target, number, key);
}

void Host::expectLedgerBalanced() {
    if (!tm.tm_ledger_balanced()) fail("the test module's ledger is not balanced:\n" + tm.ledgerReport());
}

// A negative command, the default, matches whatever command the entry was called with. A call that
// tm_call_at does not give is left out.
std::vector<tm_call> Host::callsOf(int32_t entry, int32_t command) {
    std::vector<tm_call> calls;
    const int32_t n = tm.tm_call_count();
    for (int32_t i = 0; i < n; ++i) {
        tm_call c{};
        if (tm.tm_call_at(i, &c) && c.entry == entry && (command < 0 || c.command == command))
            calls.push_back(c);
    }
    return calls;
}

void Host::openInterface() {
    const Value opened = ok("vorn/admin/extimp/ImportFramework", "openInterface",
                            {str(polishDirectory), str(relayName), str(u"")});
    expect(opened.i == 1, "openInterface gave false");
}

void Host::closeInterface() {
    const Value closed = ok("vorn/admin/extimp/ImportFramework", "closeInterface");
    expect(closed.i == 1, "closeInterface did not release the module");
}

// ---- Registry and runner ----------------------------------------------------------

std::vector<Scenario>& scenarios() {
    // Built on first use, so Register objects in other files can add to it during static
    // initialisation, whichever file is initialised first.
    static std::vector<Scenario> all;
    return all;
}

Register::Register(int order, std::string name, std::function<void(Host&)> run, bool needsLibrary) {
    scenarios().push_back(Scenario{order, std::move(name), std::move(run), needsLibrary});
}

namespace {

std::map<std::string, std::function<int(Host&)>>& childProcedures() {
    static std::map<std::string, std::function<int(Host&)>> all;
    return all;
}

}  // namespace

ChildProcedure::ChildProcedure(std::string name, std::function<int(Host&)> run) {
    childProcedures()[std::move(name)] = std::move(run);
}

// An unknown name and a failed check both give 2, so a procedure needs other codes for results of
// its own. Exceptions other than Failed pass on to the caller.
int runChildProcedure(Host& host, const std::string& name) {
    auto it = childProcedures().find(name);
    if (it == childProcedures().end()) {
        std::printf("winhost: no child procedure %s\n", name.c_str());
        return 2;
    }
    try {
        return it->second(host);
    } catch (const Failed& f) {
        std::printf("winhost child %s: %s\n", name.c_str(), f.what());
        std::fflush(stdout);
        return 2;
    }
}

int runScenarios(Host& host, const std::string& only) {
    int passed = 0;
    int failed = 0;
    std::string running;
    // The scenario that hangs is not counted yet, hence failed + 1: after 3 passed and 1 failed
    // the summary says "3 passed, 2 failed".
    Bound::onExpiry([&](const std::string&) {
        std::printf("FAIL %s: a step did not return\n%d passed, %d failed\n", running.c_str(), passed,
                    failed + 1);
    });
    // Scenarios of equal order keep the order of their registration, which across files is not
    // fixed. One that depends on another needs a higher number.
    std::stable_sort(scenarios().begin(), scenarios().end(),
                     [](const Scenario& a, const Scenario& b) { return a.order < b.order; });
    for (Scenario& s : scenarios()) {
        // The load (order below 20) runs whatever is chosen: the others need it.
        if (!only.empty() && s.order >= 20 && s.name.find(only) == std::string::npos) continue;
        running = s.name;
        const auto start = std::chrono::steady_clock::now();
        std::string failure;
        try {
            if (s.needsLibrary && !host.loaded) fail("the library is not loaded (the load failed)");
            // The baseline is taken just before the run, so violations recorded between scenarios,
            // as by the closing call below, are not charged to this one.
            host.violationsBefore_ = host.vm.violationCount();
            host.tm.tm_reset();
            s.run(host);
            host.checkRules();
            if (host.vm.outstandingCopies() > 0) fail(host.vm.outstandingCopyReport().front());
            host.expectLedgerBalanced();
        } catch (const Failed& f) {
            failure = f.what();
        } catch (const std::exception& e) {
            failure = std::string("host error: ") + e.what();
        }
        // Held calls go on, so that the next scenario starts from a quiet module.
        host.tm.tm_release_held();
        // A scenario that failed half-way may have left the interface open
        // (and a stream with it): the next one starts with it closed.
        if (!failure.empty() && host.loaded) {
            // Calls callNative directly and drops its result, so neither an exception from the
            // close nor a broken rule replaces the failure already noted.
            Method& close = nativeOf(host.vm, "vorn/admin/extimp/ImportFramework", "closeInterface");
            Bound bound("closeInterface after a failed scenario", 10000);
            callNative(host.vm, close, nullptr, {});
        }
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
        if (failure.empty()) {
            ++passed;
            std::printf("ok   %s (%ld ms)\n", s.name.c_str(), ms);
        } else {
            ++failed;
            std::printf("FAIL %s (%ld ms): %s\n", s.name.c_str(), ms, failure.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed;
}

}  // namespace winhost
