// The process barrier on Windows: FlushProcessWriteBuffers.
#include <windows.h>

#include "platform/process_barrier.h"

namespace vornimp::platform {

bool processBarrierAvailable() { return true; }

void processBarrier() { ::FlushProcessWriteBuffers(); }

}  // namespace vornimp::platform
