// The process around the host: its threads, the modules mapped into it, a
// bound on every step (a step that does not return ends the process with a
// report of which one), and child processes of the host itself.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace winhost {

// The ids of the threads of this process.
std::set<uint32_t> threadsOfProcess();
// Where a thread of this process started: the module its start address lies
// in ("(unknown)" where the system does not say).
std::string threadOrigin(uint32_t id);
// Whether a module of this base name ("vornimp.dll") is mapped into the process.
bool mapped(const std::wstring& baseName);
std::wstring selfPath();

// A bound on a step of a scenario: when the step has not returned by then,
// the host says which step it was, calls the expiry handler (the summary so
// far) and ends the process with exit code 3.
class Bound {
public:
    Bound(const std::string& what, int millis);
    ~Bound();
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

    // Called before the process ends for a step that did not return.
    static void onExpiry(std::function<void(const std::string&)> handler);
    // Starts the thread that watches the bounds (before the threads of the
    // process are counted).
    static void start();

private:
    int token_;
};

struct ChildOutcome {
    bool finished = false;  // within the bound
    uint32_t exitCode = 0;
    uint32_t millis = 0;
};

// Runs this program again with `arguments`, its output going where this
// process's goes; waits at most `millis` (and then kills it).
ChildOutcome runChild(const std::wstring& arguments, int millis);

}  // namespace winhost
