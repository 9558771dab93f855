// What the rest of the library needs of the object stream: ending it before
// the module it uses goes away.
#pragma once
#include "../platform/dynamic_library.h"

namespace vornimp {

// Ends the active stream (worker stopped, objects and list handed back) if it
// uses the module mapped as `library`.
void endStreamUsing(platform::LibraryHandle library);

// Ends any active stream.
void endActiveStream();

}  // namespace vornimp
