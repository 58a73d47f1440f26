// The middle layer over the bottom.
#pragma once

#include "base/Base.h"
