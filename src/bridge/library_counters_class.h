// The class file of the library's MBean (java/vornimp/internal/
// LibraryCounters.java), embedded at build time (EmbedBytes.cmake).
#pragma once
#include <cstddef>

namespace vornimp {

inline constexpr const char* kLibraryCountersClassName = "vornimp/internal/LibraryCounters";
extern const unsigned char kLibraryCountersClass[];
extern const size_t kLibraryCountersClassSize;

}  // namespace vornimp
