#include "module/module_loading.h"

#include "platform/working_directory.h"
#include "store/stream_control.h"

namespace vornimp {

LoadOutcome mapModule(const char* directory, const char* file) {
    LoadOutcome out;
    if (!platform::changeDirectory(directory)) {
        out.result = Loaded::kNoDirectory;
        return out;
    }
    out.library = platform::openLibrary(file, &out.systemReason);
    if (!out.library) {
        out.result = Loaded::kNotLoaded;
        return out;
    }
    noteMappedLibrary(out.library);
    out.points = lookUpEntryPoints(out.library);
    if (!out.points.complete()) {
        // A failed load leaves no module loaded.
        clearEntryPoints();
        out.result = Loaded::kEntryPointsMissing;
    } else {
        out.result = publishEntryPoints(out.points) ? Loaded::kMapped : Loaded::kNoTable;
    }
    return out;
}

Release releaseMapping(platform::LibraryHandle library, int patienceMillis) {
    // Only handles that mapModule gave out are released: anything else would
    // hand the system a pointer it never made.
    const int mappings = mappingsOf(library);
    if (mappings == 0) return Release::refused;
    // Waiting for the calling thread's own call (a server's constructor that
    // the library runs called back in) would wait for ever.
    if (mappings == 1 && (thisThreadUses(library) || streamReadByThisThreadUsing(library)))
        return Release::reentrant;
    if (!forgetMappedLibrary(library)) return Release::refused;
    if (!isMappedLibrary(library)) {
        clearEntryPointsOf(library);
        // A filter that held the table while the first end ran may have
        // started a stream on it since; once no call holds the table no
        // other can start, so the second end is the last one needed.
        const bool idle = endStreamUsingWithin(library, patienceMillis) &&
                          awaitUsersOf(library, patienceMillis) &&
                          endStreamUsingWithin(library, patienceMillis);
        // Not closed: the system's reference stays, and so does the mapping.
        if (!idle) return Release::stuck;
    }
    return platform::closeLibrary(library) ? Release::released : Release::refused;
}

}  // namespace vornimp
