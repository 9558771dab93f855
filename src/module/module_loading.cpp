#include "module/module_loading.h"

#include <mutex>

#include "platform/never_destroyed.h"
#include "platform/working_directory.h"
#include "store/stream_control.h"

namespace vornimp {

namespace {

// A load's noting of its mapping and publishing of its table, and a release's
// forgetting of the last mapping and taking its table away, one at a time:
// otherwise a load of a library that overlaps the release of its last
// mapping could publish its table just before the release takes it away, and
// leave a mapped module with no table. Held for no wait but a load's for a
// free table (at most 200 ms). (Never destroyed, like every mutex here.)
platform::NeverDestroyed<std::mutex> mappingChanges;

}  // namespace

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
    out.points = lookUpEntryPoints(out.library);
    std::lock_guard<std::mutex> lock(*mappingChanges);
    noteMappedLibrary(out.library);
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
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(*mappingChanges);
        if (!forgetMappedLibrary(library)) return Release::refused;
        last = !isMappedLibrary(library);
        if (last) clearEntryPointsOf(library);
    }
    if (last) {
        // A load that maps the library again meanwhile keeps it in memory
        // with a mapping of its own: the calls and a stream on its table go
        // on, and nothing more need be waited for.
        const auto mappedAgain = [library] { return isMappedLibrary(library); };
        // A filter that held the table while the first end ran may have
        // started a stream on it since; once no call holds the table no
        // other can start, so the second end is the last one needed.
        const bool idle = (mappedAgain() || endStreamUsingWithin(library, patienceMillis)) &&
                          (mappedAgain() || awaitUsersOf(library, patienceMillis)) &&
                          (mappedAgain() || endStreamUsingWithin(library, patienceMillis));
        // Not closed: the system's reference stays, and so does the mapping.
        if (!idle) return Release::stuck;
    }
    return platform::closeLibrary(library) ? Release::released : Release::refused;
}

}  // namespace vornimp
