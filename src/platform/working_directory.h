// The process's working directory.
#pragma once

namespace vornimp::platform {

// Makes `nativePath` (native text) the working directory; false on failure.
bool changeDirectory(const char* nativePath);

}  // namespace vornimp::platform
