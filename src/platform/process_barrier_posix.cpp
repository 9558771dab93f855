// The process barrier on POSIX systems: Linux's membarrier (private,
// expedited); none elsewhere.
#include "platform/process_barrier.h"

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vornimp::platform {

#if defined(__linux__) && defined(__NR_membarrier)

namespace {

// Wraps the raw system call and decides once per process whether it can be used: the first
// availability query registers the process, and later barriers rely on that registration.
long membarrier(int command) { return ::syscall(__NR_membarrier, command, 0, 0); }

bool registerForBarriers() {
    const long commands = membarrier(MEMBARRIER_CMD_QUERY);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) ||
        !(commands & MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED))
        return false;
    // The order matters: the kernel refuses a private expedited barrier to an unregistered
    // process. The trial barrier makes a refusal show up here, since processBarrier() drops the
    // result.
    return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
           membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

}  // namespace

bool processBarrierAvailable() {
    static const bool available = registerForBarriers();
    return available;
}

void processBarrier() { membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED); }

#else

bool processBarrierAvailable() { return false; }

void processBarrier() {}

#endif

}  // namespace vornimp::platform
