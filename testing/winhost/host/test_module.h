// The scriptable test module's control interface, bound at run time from the
// module's own DLL (mapped by path, as the host's first user of it), so that
// the host needs no import library and the library later maps the very same
// module (a relay DLL passes its calls on to it).
#pragma once
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "testmodule_control.h"

namespace winhost {

struct TestModule {
    HMODULE module = nullptr;
#define WINHOST_TM(name) decltype(&::name) name = nullptr;
    WINHOST_TM(tm_reset)
    WINHOST_TM(tm_script_for)
    WINHOST_TM(tm_script_once)
    WINHOST_TM(tm_set_result)
    WINHOST_TM(tm_set_result_step)
    WINHOST_TM(tm_set_error_text)
    WINHOST_TM(tm_set_delay_us)
    WINHOST_TM(tm_set_hold)
    WINHOST_TM(tm_release_held)
    WINHOST_TM(tm_held_calls)
    WINHOST_TM(tm_await_held)
    WINHOST_TM(tm_set_statistics)
    WINHOST_TM(tm_set_answer_empty)
    WINHOST_TM(tm_set_answer_list)
    WINHOST_TM(tm_set_answer_record)
    WINHOST_TM(tm_set_answer_copies)
    WINHOST_TM(tm_set_answer_status_list)
    WINHOST_TM(tm_expect_login)
    WINHOST_TM(tm_call_count)
    WINHOST_TM(tm_call_at)
    WINHOST_TM(tm_calls_of)
    WINHOST_TM(tm_ledger)
    WINHOST_TM(tm_ledger_balanced)
    WINHOST_TM(tm_ledger_report)
    WINHOST_TM(tm_control_error)
#undef WINHOST_TM

    // Maps the module from `path`; false (and `error` says why) when it or a
    // function of its control interface is missing.
    bool bind(const std::wstring& path, std::string& error);
    std::string ledgerReport() const;
};

}  // namespace winhost
