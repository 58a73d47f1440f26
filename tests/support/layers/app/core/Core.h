// The app's lower half over the middle.
#pragma once

#include "mid/Mid.h"
