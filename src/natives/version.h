// The library's version, as ImportFramework.getVersion and the MBean give it.
#pragma once

// A test build of the library may tell itself apart by its version text.
#ifndef VORNIMP_VERSION_TEXT
#define VORNIMP_VERSION_TEXT "13.1.0.0"
#endif

namespace vornimp {

inline constexpr const char* kVersionText = VORNIMP_VERSION_TEXT;

}  // namespace vornimp
