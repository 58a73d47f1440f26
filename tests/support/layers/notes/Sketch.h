// Notes: not built (no CMakeLists.txt), so no row needed.
#include "app/cli/Cli.h"
