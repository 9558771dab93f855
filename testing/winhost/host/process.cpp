/*
 * Looks into the running process and ends it when a step hangs. The thread and module queries ask
 * the system afresh and keep nothing. The time bounds share one Watchdog behind a mutex: a Bound
 * puts a deadline into its map when made and takes it out when destroyed, while a detached thread
 * polls the map and terminates the process at an overdue entry. runChild stands apart from this
 * and bounds a child by waiting on its process handle.
 */
#include "host/process.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace winhost {

// The snapshot covers the threads of the whole system, so the owner's process id picks out ours.
// An empty set means that the snapshot could not be taken or read, since the calling thread itself
// would be in it.
std::set<uint32_t> threadsOfProcess() {
    std::set<uint32_t> ids;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize holds the size of the structure.
    entry.dwSize = sizeof entry;
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ids.insert(entry.th32ThreadID);
    ::CloseHandle(snapshot);
    return ids;
}

std::string threadOrigin(uint32_t id) {
    using Query = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    HANDLE thread = ::OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (!thread || !query) return "(unknown)";
    void* start = nullptr;
    constexpr int kWin32StartAddress = 9;
    const LONG status = query(thread, kWin32StartAddress, &start, sizeof start, nullptr);
    ::CloseHandle(thread);
    if (status != 0 || !start) return "(unknown)";
    HMODULE module = nullptr;
    char name[MAX_PATH] = "(no module)";
    // With UNCHANGED_REFCOUNT no FreeLibrary is owed for the handle. An address outside the mapped
    // modules leaves name at "(no module)".
    if (::GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(start), &module))
        ::GetModuleFileNameA(module, name, sizeof name);
    char text[MAX_PATH + 40];
    std::snprintf(text, sizeof text, "%s at %p", name, start);
    return text;
}

bool mapped(const std::wstring& baseName) { return ::GetModuleHandleW(baseName.c_str()) != nullptr; }

std::wstring selfPath() {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return std::wstring(path, n);
}

namespace {

struct Armed {
    std::string what;
    int millis;
    std::chrono::steady_clock::time_point deadline;
};

struct Watchdog {
    std::mutex mutex;
    // Tokens grow and the map is walked in their order, so of two overdue nested bounds the outer
    // one, made first, is reported.
    std::map<int, Armed> armed;
    int next = 1;
    std::function<void(const std::string&)> expiry;
    bool started = false;

    // The caller holds the mutex, which keeps two first users from starting two threads.
    void start() {
        if (started) return;
        started = true;
        std::thread([this] { watch(); }).detach();
    }

    // Runs on the watching thread with the mutex held, so the handler must not make or end a
    // Bound, which would lock it again. A step that returns meanwhile blocks in ~Bound until the
    // process is gone.
    [[noreturn]] void expire(const Armed& a) {
        std::printf("\nwinhost: step \"%s\" did not return within %d ms\n", a.what.c_str(), a.millis);
        std::fflush(stdout);
        if (expiry) expiry(a.what);
        std::fflush(stdout);
        std::fflush(stderr);
        // No exit handlers and no DLL notifications: the step that hangs may
        // hold the loader lock.
        ::TerminateProcess(::GetCurrentProcess(), 3);
        for (;;) ::Sleep(1000);
    }

    // A step bounded at 10000 ms ends the process at the first poll past its deadline, normally
    // some 50 ms late at most.
    void watch() {
        for (;;) {
            ::Sleep(50);
            std::lock_guard<std::mutex> lock(mutex);
            const auto now = std::chrono::steady_clock::now();
            for (const auto& [token, a] : armed)
                if (now > a.deadline) expire(a);
        }
    }
};

Watchdog& watchdog() {
    static Watchdog* dog = new Watchdog;  // never destroyed: it watches until the process ends
    return *dog;
}

}  // namespace

Bound::Bound(const std::string& what, int millis) {
    Watchdog& dog = watchdog();
    std::lock_guard<std::mutex> lock(dog.mutex);
    dog.start();
    token_ = dog.next++;
    dog.armed[token_] =
        Armed{what, millis, std::chrono::steady_clock::now() + std::chrono::milliseconds(millis)};
}

Bound::~Bound() {
    Watchdog& dog = watchdog();
    std::lock_guard<std::mutex> lock(dog.mutex);
    dog.armed.erase(token_);
}

void Bound::start() {
    Watchdog& dog = watchdog();
    std::lock_guard<std::mutex> lock(dog.mutex);
    dog.start();
}

void Bound::onExpiry(std::function<void(const std::string&)> handler) {
    Watchdog& dog = watchdog();
    std::lock_guard<std::mutex> lock(dog.mutex);
    dog.expiry = std::move(handler);
}

// finished has to be looked at before exitCode: a child that could not be started and one that was
// killed both leave exitCode at 0.
ChildOutcome runChild(const std::wstring& arguments, int millis) {
    ChildOutcome outcome;
    std::wstring command = L"\"" + selfPath() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Empties this process's buffers first, so that its earlier lines come before the child's in
    // the shared output.
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process))
        return outcome;
    const DWORD waited = ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(millis));
    outcome.millis = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
    if (waited == WAIT_OBJECT_0) {
        outcome.finished = true;
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        outcome.exitCode = code;
    } else {
        ::TerminateProcess(process.hProcess, 9);
        ::WaitForSingleObject(process.hProcess, 5000);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return outcome;
}

}  // namespace winhost
