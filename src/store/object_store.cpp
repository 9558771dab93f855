// Placeholder until the prefetch store lands.
#include "stream_control.h"

namespace vornimp {

void endStreamUsing(platform::LibraryHandle) {}
void endActiveStream() {}

}  // namespace vornimp
