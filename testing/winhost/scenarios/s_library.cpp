// The library's life in the process: its load, the import interface opened
// and closed on a module in a directory with Polish letters, its end as a JVM
// ends it (JNI_OnUnload, then FreeLibrary), a load after that end, and the
// end of a process that never unloads it.
#include <chrono>
#include <thread>

#include "scenarios/host.h"
#include "scenarios/objects.h"

namespace winhost {
namespace {

constexpr const char* kFramework = "vorn/admin/extimp/ImportFramework";
constexpr const char* kStore = "vorn/admin/extimp/KartexObjectStore";
// A Polish login: it goes to the module as the code page's bytes and is
// never printed (the test module keeps only a digest of what it expects).
const std::u16string kLogin = u"operator=Łukasz;hasło=żółć-ĄĘ";

std::set<uint32_t> threadsBefore;

std::wstring fileName(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }

void load(Host& host) {
    threadsBefore = threadsOfProcess();
    Object* thrown = nullptr;
    {
        Bound bound("System.load of the library", 30000);
        thrown = host.lib.load(host.paths.library);
    }
    host.checkRules();
    expect(!thrown, "System.load threw " + host.vm.describe(thrown));
    host.loaded = true;
    expect(host.lib.version() == JNI_VERSION_1_6,
           "JNI_OnLoad declared version " + std::to_string(host.lib.version()));
}

Register loadLibrary(
    10, "load: JNI_OnLoad, the builder's choice said, no MBean, getVersion",
    [](Host& host) {
        load(host);
        // This JVM runs no bytecode: the library must build through JNI and say why.
        expectText(host.vm.string(host.vm.property(u"vornimp.objectBuilder.path")), u"jni",
                   "vornimp.objectBuilder.path");
        expectText(host.vm.string(host.vm.property(u"vornimp.objectBuilder.chosenBy")), u"check",
                   "vornimp.objectBuilder.chosenBy");
        expectText(host.vm.string(host.vm.property(u"vornimp.objectBuilder.reason")),
                   u"the builder cannot be defined in the server's loader: java.lang.SecurityException: " +
                       utf16(kDefineClassRefusal),
                   "vornimp.objectBuilder.reason");
        expect(host.vm.hasProperty(u"vornimp.stream.handoff"), "vornimp.stream.handoff is not set");
        // Nor has it a platform MBean server: the library registers no MBean, says why, and loads.
        expectText(host.vm.string(host.vm.property(u"vornimp.mbean.name")), u"", "vornimp.mbean.name");
        expectText(host.vm.string(host.vm.property(u"vornimp.mbean.reason")),
                   u"the JVM has no platform MBean server: java.lang.NoClassDefFoundError: "
                   u"java/lang/management/ManagementFactory",
                   "vornimp.mbean.reason");
        expectText(host.ok(kFramework, "getVersion").l, u"13.1.0.0", "getVersion");
    },
    false);

Register polishInterface(
    20, "interface: a module in a directory of Polish letters, a Polish login", [](Host& host) {
        host.tm.tm_expect_login(ansi(kLogin).c_str());
        const Value opened =
            host.ok(kFramework, "openInterface",
                    {host.str(host.polishDirectory), host.str(host.relayName), host.str(kLogin)});
        expect(opened.i == 1, "openInterface gave false");
        const std::vector<tm_call> connects = host.callsOf(TM_CONNECT);
        expect(connects.size() == 1, std::to_string(connects.size()) + " connects");
        expect((connects[0].flags & TM_FLAG_LOGIN_MATCHED) != 0,
               "the module did not get the login as the code page's bytes");
        // The working directory is the module's now, as the load made it.
        wchar_t cwd[MAX_PATH * 2];
        ::GetCurrentDirectoryW(MAX_PATH * 2, cwd);
        expect(std::u16string(cwd, cwd + wcslen(cwd)) == host.polishDirectory,
               "the working directory is not the module's");
        expectText(host.ok(kFramework, "getVersion").l, u"13.1.0.0", "getVersion");
        host.closeInterface();
        expect(!mapped(std::wstring(host.relayName.begin(), host.relayName.end())),
               "the module is still mapped after closeInterface");
        expect(host.callsOf(TM_DISCONNECT).size() == 1, "closeInterface did not disconnect");
        // Closed twice: nothing to release.
        expect(host.ok(kFramework, "closeInterface").i == 0, "a second closeInterface released something");
    });

// The end as a JVM ends a library (its class loader going away): while a
// stream's worker fetches, JNI_OnUnload, then FreeLibrary. Afterwards the
// library is no longer mapped, no thread of it is left, the module is
// released, nothing the library held is held, and neither step waited.
Register theEnd(90, "the end: JNI_OnUnload and FreeLibrary while a stream fetches", [](Host& host) {
    Records records;
    const KartexObjectRecord object = records.mapObject(u"BUDYNEK", u"", 1);
    host.openInterface();
    host.tm.tm_set_answer_status_list(host.script(TM_ON_COMMAND, VORN_CMD_LIST_OBJECTS), 500, "BUDYNEK", "ID",
                                      1);
    tm_script fetch = host.script(TM_ON_COMMAND, VORN_CMD_FETCH_OBJECT);
    host.tm.tm_set_answer_record(fetch, &object);
    host.tm.tm_set_delay_us(fetch, 2000);
    Object* store = host.ok(kFramework, "filterKartexObjects",
                            {host.str(u"CENTRUM"), host.str(u"BUDYNEK"), Value::z(false), Value::i32(0)})
                        .l;
    for (int i = 0; i < 3; ++i) expect(host.ok(kStore, "getNextObject", {}, store).l != nullptr, "no object");
    expect(host.tm.tm_calls_of(TM_VORN, VORN_CMD_FETCH_OBJECT) < 500,
           "the stream had ended before the unload");

    // Neither step waits: the worker is in a fetch of 2 ms, not stuck, so
    // the unload has no reason to use up its patience (a second).
    const auto millisSince = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    Object* thrown = nullptr;
    auto start = std::chrono::steady_clock::now();
    {
        Bound bound("JNI_OnUnload", 5000);
        thrown = host.lib.unload();
    }
    const auto unloadMillis = millisSince(start);
    expect(unloadMillis < 500, "JNI_OnUnload took " + std::to_string(unloadMillis) + " ms");
    host.checkRules();
    expect(!thrown, "JNI_OnUnload left " + host.vm.describe(thrown) + " pending");
    expect(host.vm.liveGlobals(RefKind::kGlobal) == 0 && host.vm.liveGlobals(RefKind::kWeak) == 0,
           std::to_string(host.vm.liveGlobals(RefKind::kGlobal)) + " global and " +
               std::to_string(host.vm.liveGlobals(RefKind::kWeak)) +
               " weak global references left after JNI_OnUnload");
    bool released = false;
    start = std::chrono::steady_clock::now();
    {
        Bound bound("FreeLibrary", 5000);
        released = host.lib.release();
    }
    const auto releaseMillis = millisSince(start);
    expect(releaseMillis < 500, "FreeLibrary took " + std::to_string(releaseMillis) + " ms");
    host.loaded = false;
    expect(released, "FreeLibrary failed");
    const std::wstring dll = fileName(host.paths.library);
    expect(!mapped(dll), "the library is still mapped after FreeLibrary");
    expect(!mapped(std::wstring(host.relayName.begin(), host.relayName.end())), "the module is still mapped");
    // The worker ended with the library, and took no other thread with it.
    std::set<uint32_t> left;
    for (int attempt = 0; attempt < 40; ++attempt) {
        left.clear();
        for (uint32_t id : threadsOfProcess())
            if (!threadsBefore.count(id)) left.insert(id);
        if (left.empty()) break;
        ::Sleep(50);
    }
    std::string origins;
    for (uint32_t id : left) origins += " " + std::to_string(id) + " (started in " + threadOrigin(id) + ")";
    expect(left.empty(), std::to_string(left.size()) + " thread(s) left after the library's end:" + origins);
    expect(host.tm.tm_calls_of(TM_DISCONNECT, -1) == 1, "the unload did not disconnect");
});

// A library loaded again after its end runs afresh.
Register loadAgain(
    91, "load again after the end",
    [](Host& host) {
        load(host);
        expectText(host.ok(kFramework, "getVersion").l, u"13.1.0.0", "getVersion");
        host.openInterface();
        host.closeInterface();
    },
    false);

// The end of a process that never unloads the library, as a JVM's exit: a
// stream's worker held inside a fetch, two readers waiting for objects. The
// process must end, promptly and with its own exit code.
Register theExit(
    95, "the exit: a fetch held, readers waiting, no JNI_OnUnload",
    [](Host& host) {
        std::wstring arguments = L"--child exit-while-fetching --library \"" + host.paths.library +
                                 L"\" --modules \"" + host.paths.modules + L"\" --work \"" + host.paths.work +
                                 L"\"";
        const ChildOutcome outcome = runChild(arguments, 30000);
        expect(outcome.finished, "the process did not end within 30 s of its exit");
        expect(outcome.exitCode == 7,
               "the process ended with exit code " + std::to_string(outcome.exitCode) + ", not 7");
        expect(outcome.millis < 20000, "the exit took " + std::to_string(outcome.millis) + " ms");
    },
    false);

ChildProcedure exitWhileFetching("exit-while-fetching", [](Host& host) -> int {
    load(host);
    host.tm.tm_reset();
    host.openInterface();
    host.tm.tm_set_answer_status_list(host.script(TM_ON_COMMAND, VORN_CMD_LIST_OBJECTS), 10, "BUDYNEK", "ID",
                                      1);
    host.tm.tm_set_hold(host.script(TM_ON_COMMAND, VORN_CMD_FETCH_OBJECT), 1);
    Object* store = host.ok(kFramework, "filterKartexObjects",
                            {host.str(u"CENTRUM"), host.str(u"BUDYNEK"), Value::z(false), Value::i32(0)})
                        .l;
    expect(host.tm.tm_await_held(1, 10000) != 0, "the worker's fetch was never held");
    for (int i = 0; i < 2; ++i) {
        std::thread([&host, store] {
            host.vm.attach("reader", false);
            Method* next = nullptr;
            for (auto& m : host.vm.cls(kStore).methods)
                if (m->name == "getNextObject") next = m.get();
            callNative(host.vm, *next, store, {});
        }).detach();
    }
    ::Sleep(300);
    std::printf("winhost child: exiting with a fetch held and two readers waiting\n");
    std::fflush(stdout);
    std::exit(7);
});

}  // namespace
}  // namespace winhost
