// The version string, compiled from the project's version (common/CMakeLists.txt),
// so a new version rebuilds this file alone.
#include "common/Version.h"

#ifndef VELTRUM_VERSION
#error "VELTRUM_VERSION comes from project(VERSION ...)"
#endif

namespace common {

const char* VeltrumVersion() { return VELTRUM_VERSION; }

} // namespace common
