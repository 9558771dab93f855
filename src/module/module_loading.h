// Mapping an import module and releasing its mappings: what KXPool.loadModule
// and unloadModule, openInterface, closeInterface and the unload share. No JNI
// here: the natives convert the names and report the outcomes.
#pragma once
#include <string>

#include "module/module_entry_points.h"
#include "platform/dynamic_library.h"

namespace vornimp {

// How long a release of the module waits for the calls in flight and for
// the stream's worker (each) before it leaves the module mapped.
inline constexpr int kReleasePatienceMillis = 1000;

enum class Loaded {
    kMapped,              // mapped, its entry points the current table
    kNoDirectory,         // the working directory could not be changed to it
    kNotLoaded,           // the system refused the file
    kNoTable,             // every table is held by calls into earlier modules
    kEntryPointsMissing,  // a mandatory entry point is missing; no module is loaded now
};

struct LoadOutcome {
    Loaded result = Loaded::kNotLoaded;
    // The new mapping (kMapped, and kNoTable and kEntryPointsMissing, whose
    // mapping the caller releases with releaseMapping).
    platform::LibraryHandle library = nullptr;
    // kEntryPointsMissing: what the module exports.
    ModuleEntryPoints points;
    // kNotLoaded: the system loader's own reason, when it gives one.
    std::u16string systemReason;
};

// Makes `directory` the working directory and maps `file` (looked up there
// first), then makes its entry points the current table. Never waits for the
// calls into earlier modules, but for a free table (at most 200 ms).
LoadOutcome mapModule(const char* directory, const char* file);

enum class Release {
    released,   // unmapped (or one of several mappings given back)
    refused,    // not a mapping of ours, or the system refused
    stuck,      // a call or the stream's worker is still inside: left mapped for good
    reentrant,  // the calling thread itself is inside the module or the stream
};

// Releases one mapping that mapModule made. The last mapping of a library
// takes its table away, ends a stream that uses it, waits for the calls in
// flight and ends a stream that one of them started meanwhile (each step at
// most `patienceMillis`); a library that a call or a worker is still inside
// then stays mapped for the life of the process.
Release releaseMapping(platform::LibraryHandle library, int patienceMillis);

}  // namespace vornimp
