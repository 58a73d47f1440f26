// The bottom layer: its own headers and system headers only.
#pragma once

#include <vector>

#include "base/Other.h"
