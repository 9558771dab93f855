/*
 * Maps the test module's DLL and fills the function pointers through which the host controls it.
 * The pointers are null until bind has looked them up, so it has to succeed before they are
 * called. ledgerReport turns the module's buffer-filling call into a string.
 */
#include "host/test_module.h"

#include <vector>

namespace winhost {

bool TestModule::bind(const std::wstring& path, std::string& error) {
    module = ::LoadLibraryW(path.c_str());
    if (!module) {
        error = "the test module cannot be mapped (error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    bool complete = true;
    // The slot's own type, taken from the control header, is the target of the cast. A missing
    // function is noted and the lookup goes on, so two gaps are reported together: "the test
    // module lacks tm_set_hold, tm_ledger".
    const auto take = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
            reinterpret_cast<void*>(::GetProcAddress(module, name)));
        if (!slot) {
            error += std::string(error.empty() ? "" : ", ") + name;
            complete = false;
        }
    };
#define WINHOST_TAKE(name) take(name, #name);
    WINHOST_TAKE(tm_reset)
    WINHOST_TAKE(tm_script_for)
    WINHOST_TAKE(tm_script_once)
    WINHOST_TAKE(tm_set_result)
    WINHOST_TAKE(tm_set_result_step)
    WINHOST_TAKE(tm_set_error_text)
    WINHOST_TAKE(tm_set_delay_us)
    WINHOST_TAKE(tm_set_hold)
    WINHOST_TAKE(tm_release_held)
    WINHOST_TAKE(tm_held_calls)
    WINHOST_TAKE(tm_await_held)
    WINHOST_TAKE(tm_set_statistics)
    WINHOST_TAKE(tm_set_answer_empty)
    WINHOST_TAKE(tm_set_answer_list)
    WINHOST_TAKE(tm_set_answer_record)
    WINHOST_TAKE(tm_set_answer_copies)
    WINHOST_TAKE(tm_set_answer_status_list)
    WINHOST_TAKE(tm_expect_login)
    WINHOST_TAKE(tm_call_count)
    WINHOST_TAKE(tm_call_at)
    WINHOST_TAKE(tm_calls_of)
    WINHOST_TAKE(tm_ledger)
    WINHOST_TAKE(tm_ledger_balanced)
    WINHOST_TAKE(tm_ledger_report)
    WINHOST_TAKE(tm_control_error)
#undef WINHOST_TAKE
    if (!complete) error = "the test module lacks " + error;
    return complete;
}

std::string TestModule::ledgerReport() const {
    std::vector<char> buffer(8192);
    const size_t n = tm_ledger_report(buffer.data(), buffer.size());
    // A count that reaches the buffer's size is cut to 8191, so a return of 9000 gives the first
    // 8191 characters.
    return std::string(buffer.data(), n < buffer.size() ? n : buffer.size() - 1);
}

}  // namespace winhost
