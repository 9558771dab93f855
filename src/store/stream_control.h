// What the rest of the library needs of the object stream: ending it before
// the module it uses goes away.
#pragma once
#include "platform/dynamic_library.h"

namespace vornimp {

// Ends the active stream (worker stopped, objects and list handed back) if it
// uses the module mapped as `library`.
void endStreamUsing(platform::LibraryHandle library);

// Ends any active stream.
void endActiveStream();

// Ends any active stream, waiting at most `patienceMillis` for a fetch in
// flight. False when the worker is still inside the module then: it is left
// behind (it hands back what it holds and stops once the module returns), and
// the module and this library must stay mapped for it.
bool endActiveStreamWithin(int patienceMillis);

}  // namespace vornimp
