// The program's version, set once in the top-level CMakeLists.txt
// (project(VERSION ...)): what --version, the window's about box, the
// Python package and the Debian package show.
#pragma once

namespace common {

// "MAJOR.MINOR.PATCH".
const char* VeltrumVersion();

} // namespace common
