// The bottom reaching up.
#include "base/Base.h"
#include "mid/Mid.h"
