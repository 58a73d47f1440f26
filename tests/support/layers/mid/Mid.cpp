// The middle reaching into a sub-layer of the top.
#include "mid/Mid.h"

#include "app/core/Core.h"
