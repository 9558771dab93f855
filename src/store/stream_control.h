// What the rest of the library needs of the object stream: ending it before
// the module it uses goes away.
#pragma once
#include "platform/dynamic_library.h"

namespace vornimp {

// Ends the active stream (worker stopped, objects and list handed back) if it
// uses the module mapped as `library`, waiting at most `patienceMillis` for
// the stream's reader and its worker. True when no stream uses the library
// any more; false when one still does (the worker is left behind as with
// endActiveStreamWithin, or another thread's reader is still converting).
bool endStreamUsingWithin(platform::LibraryHandle library, int patienceMillis);

// Whether the calling thread is the stream's reader now (a server's
// constructor run by getNextObject called back into the library).
bool streamReadByThisThread();
// The same, when the stream uses the module mapped as `library`.
bool streamReadByThisThreadUsing(platform::LibraryHandle library);

// Ends any active stream, waiting at most `patienceMillis` for a reader that
// converts an object and for a fetch in flight. False when the worker is
// still inside the module then: it is left behind (it hands back what it
// holds and stops once the module returns), and the module and this library
// must stay mapped for it; false too when a reader on another thread is
// still converting (the stream is stopped for it and ends with its next
// call) or the calling thread is the reader itself.
bool endActiveStreamWithin(int patienceMillis);

// The library is going, and the workers left behind stay with the module,
// their connection and this library's code, all kept mapped for them: no end
// of a stream and no close waits for them any more (a server loaded later,
// into this copy of the library kept mapped, has nothing to do with them).
void disownLeftBehindWorkers();

}  // namespace vornimp
