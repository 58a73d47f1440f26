// A folder the build compiles (it has a CMakeLists.txt) without a row.
#pragma once
