// The process barrier on Windows: FlushProcessWriteBuffers.
#include <windows.h>

#include "platform/process_barrier.h"

namespace vornimp::platform {

// Wine's FlushProcessWriteBuffers leaves the other threads' stores where they
// are (the handshake test sees both sides miss each other), so under Wine the
// process has no barrier and the handshakes fence on both sides.
bool processBarrierAvailable() {
    static const bool available = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return !(ntdll && ::GetProcAddress(ntdll, "wine_get_version"));
    }();
    return available;
}

void processBarrier() { ::FlushProcessWriteBuffers(); }

}  // namespace vornimp::platform
