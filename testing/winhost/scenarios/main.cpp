// winhost: the library's natives run as a 32-bit Windows JVM runs them.
//
//   winhost --library vornimp.dll --modules DIR --work DIR [--minimal FILE]
//           [--wrong-width FILE] [--acp N] [--only TEXT] [--child NAME]
//
// Runs every scenario (or those whose name holds TEXT), one line each, and
// ends with "N passed, M failed"; the exit code is 0 only when all passed.
// --acp names the ANSI code page the run must have (the lane runs it under
// 1250 and 65001). --child runs one of the procedures that scenarios start in
// a process of their own.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scenarios/host.h"

using namespace winhost;

namespace {

std::wstring argument(int argc, wchar_t** argv, const wchar_t* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wstring(argv[i]) == name) return argv[i + 1];
    return {};
}

// A path as Windows writes it back (the working directory, say): backslashes.
std::wstring path(int argc, wchar_t** argv, const wchar_t* name) {
    std::wstring p = argument(argc, argv, name);
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    return p;
}

std::string narrow(const std::wstring& w) { return utf8(std::u16string(w.begin(), w.end())); }

// Makes `dir` and the directories above it.
bool makeDirectory(const std::wstring& dir) {
    const size_t slash = dir.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 2 &&
        ::GetFileAttributesW(dir.substr(0, slash).c_str()) == INVALID_FILE_ATTRIBUTES)
        makeDirectory(dir.substr(0, slash));
    return ::CreateDirectoryW(dir.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    // Every scenario is independent of the errors the system would show in a box.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    Bound::start();
    static Host* host = new Host;  // never destroyed: at exit the library may still hold its objects
    host->paths.library = path(argc, argv, L"--library");
    host->paths.modules = path(argc, argv, L"--modules");
    host->paths.work = path(argc, argv, L"--work");
    host->paths.minimal = path(argc, argv, L"--minimal");
    host->paths.wrongWidth = path(argc, argv, L"--wrong-width");
    const std::wstring acp = argument(argc, argv, L"--acp");
    const std::string only = narrow(argument(argc, argv, L"--only"));
    const std::string child = narrow(argument(argc, argv, L"--child"));
    if (host->paths.library.empty() || host->paths.modules.empty() || host->paths.work.empty()) {
        std::printf(
            "usage: winhost --library DLL --modules DIR --work DIR [--minimal FILE] [--wrong-width FILE]\n"
            "               [--acp N] [--only TEXT] [--child NAME]\n");
        return 2;
    }
    if (!acp.empty() && static_cast<UINT>(std::wcstoul(acp.c_str(), nullptr, 10)) != ::GetACP()) {
        std::printf("winhost: the ANSI code page is %u, not %s\n0 passed, 1 failed\n", ::GetACP(),
                    narrow(acp).c_str());
        return 1;
    }
    std::string error;
    if (!host->tm.bind(host->paths.file(host->paths.modules, host->paths.moduleFile(L"testmodule")), error)) {
        std::printf("winhost: %s\n0 passed, 1 failed\n", error.c_str());
        return 1;
    }

    // The module directory whose name holds Polish letters (and a space),
    // with the relay in it under a Polish name of its own.
    host->polishDirectory = u"Moduły źródłowe ąę";
    host->relayName = u"łącznik.dll";
    const std::wstring work = host->paths.work;
    const std::wstring polish =
        work + L"\\" + std::wstring(host->polishDirectory.begin(), host->polishDirectory.end());
    const std::wstring relay = polish + L"\\" + std::wstring(host->relayName.begin(), host->relayName.end());
    if (!makeDirectory(work) || !makeDirectory(polish) ||
        (!::CopyFileW(host->paths.file(host->paths.modules, L"winhost_relay.dll").c_str(), relay.c_str(),
                      FALSE) &&
         ::GetFileAttributesW(relay.c_str()) == INVALID_FILE_ATTRIBUTES)) {
        std::printf("winhost: cannot prepare %s (error %lu)\n0 passed, 1 failed\n", narrow(polish).c_str(),
                    ::GetLastError());
        return 1;
    }
    host->polishDirectory = std::u16string(polish.begin(), polish.end());

    if (!child.empty()) return runChildProcedure(*host, child);
    std::printf("winhost: ANSI code page %u, library %s\n", ::GetACP(), narrow(host->paths.library).c_str());
    const int failed = runScenarios(*host, only);
    // As a JVM ends: exit, with the library still loaded (the end of a
    // process is a scenario of its own, in a child).
    std::exit(failed == 0 ? 0 : 1);
}
