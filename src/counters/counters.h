// The library's counters: what an operator asks of the library while the
// server runs (how objects are built, how often the builder's pool ran dry,
// streams, failed module calls), shown live by the library's MBean
// (bridge/library_bean.h) with the attributes of the tables below.
//
// Counted only by the Java threads that call the library, never by the
// stream's worker (it may outlive the library's unload inside the module),
// and once per call, never per object: a call sums what it counts and adds
// it at its end. Each count is a relaxed atomic add of 64 bits, into the
// MBean's buffer while one is registered and into storage of the library's
// own otherwise. No JNI here.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vornimp::counters {

// Every counter: its name in the code, its attribute and what it counts (the
// attribute's description, which docs/server.md shows).
// clang-format off
#define VORNIMP_COUNTERS(X)                                                                                  \
    X(kMapObjectsBuiltInJava, "MapObjectsBuiltInJava",                                                       \
      "map objects built for map queries (getObjects, getObjectsWithStatistics) by the library's "           \
      "Java builder")                                                                                        \
    X(kMapObjectsBuiltThroughJni, "MapObjectsBuiltThroughJni",                                               \
      "map objects built for map queries through JNI: on the JNI path, in a query that found every chunk "   \
      "in use, or one by one where the builder's buffer cannot take an object")                              \
    X(kStreamObjectsBuiltInJava, "StreamObjectsBuiltInJava",                                                 \
      "map and Zento objects that getNextObject returned, built by the library's Java builder")              \
    X(kStreamObjectsBuiltThroughJni, "StreamObjectsBuiltThroughJni",                                         \
      "map and Zento objects that getNextObject returned, built through JNI (ObjectStore's ObjectData, "     \
      "always built through JNI, are not counted)")                                                          \
    X(kJniFallbacksForWantOfAChunk, "JniFallbacksForWantOfAChunk",                                           \
      "calls on the builder's path that built through JNI because every chunk of the builder's pool was "    \
      "in use")                                                                                              \
    X(kChunkPoolPeak, "ChunkPoolPeak",                                                                       \
      "the most chunks of the builder's pool (at most 16) in use at once since the library's load")          \
    X(kStreamsStarted, "StreamsStarted",                                                                     \
      "object streams that filterKartexObjects started")                                                     \
    X(kStreamsEnded, "StreamsEnded",                                                                         \
      "object streams that ended: read to their end, or ended by a new filterKartexObjects, "                \
      "closeInterface or unloadModule")                                                                      \
    X(kModuleCallsFailed, "ModuleCallsFailed",                                                               \
      "calls into the module that failed, each reported as a NativeException: a refused login, a command "   \
      "or a map query the module failed, an object whose fetch failed")
// clang-format on

#define VORNIMP_COUNTER_ENUM(name, attribute, description) name,
enum class Counter : uint32_t { VORNIMP_COUNTERS(VORNIMP_COUNTER_ENUM) kCount };
#undef VORNIMP_COUNTER_ENUM

inline constexpr size_t kCounterCount = static_cast<size_t>(Counter::kCount);

// What the library says of itself beside its counts, set once at load: the
// MBean's text attributes, in the order their values are given.
// clang-format off
#define VORNIMP_TEXT_ATTRIBUTES(X)                                                                           \
    X(kVersion, "Version", "the library's version, as ImportFramework.getVersion gives it")                  \
    X(kObjectBuilderPath, "ObjectBuilderPath",                                                               \
      "how this copy of the library builds map and stream objects: java (the Java builder) or jni")          \
    X(kObjectBuilderChosenBy, "ObjectBuilderChosenBy",                                                       \
      "who chose the path: check (the comparison at load) or property (vornimp.objectBuilder)")              \
    X(kObjectBuilderReason, "ObjectBuilderReason", "why, in one line")
// clang-format on

#define VORNIMP_TEXT_ENUM(name, attribute, description) name,
enum class Text : uint32_t { VORNIMP_TEXT_ATTRIBUTES(VORNIMP_TEXT_ENUM) kCount };
#undef VORNIMP_TEXT_ENUM

inline constexpr size_t kTextCount = static_cast<size_t>(Text::kCount);

struct Attribute {
    const char* name;
    const char* description;
};

#define VORNIMP_ATTRIBUTE_ROW(name, attribute, description) Attribute{attribute, description},
inline constexpr Attribute kCounterAttributes[] = {VORNIMP_COUNTERS(VORNIMP_ATTRIBUTE_ROW)};
inline constexpr Attribute kTextAttributes[] = {VORNIMP_TEXT_ATTRIBUTES(VORNIMP_ATTRIBUTE_ROW)};
#undef VORNIMP_ATTRIBUTE_ROW

// Where the counts go: kCounterCount 64-bit words, aligned to 8 bytes.
// Set by keepIn; read on every count.
extern std::atomic<uint64_t*> slots;

// Adds `n` to `counter`.
inline void add(Counter counter, uint64_t n = 1) {
    std::atomic_ref<uint64_t>(slots.load(std::memory_order_relaxed)[static_cast<size_t>(counter)])
        .fetch_add(n, std::memory_order_relaxed);
}

// Raises `counter` to `value` when it is lower (a peak).
void raiseTo(Counter counter, uint64_t value);

// The count now.
uint64_t value(Counter counter);

// Counts from now on into `words` (kCounterCount words, aligned to 8 bytes,
// that stay valid until the next keepIn), or into the library's own storage
// for null. Only while no thread counts: at the library's load and unload.
void keepIn(uint64_t* words);

}  // namespace vornimp::counters
