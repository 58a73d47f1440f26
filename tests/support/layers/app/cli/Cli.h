// The upper half: every include below it is allowed, bar a folder without a row.
#pragma once

#include "app/core/Core.h"
#include "stray/Stray.h"
// #include "app/tools/Tool.h" in a comment is no include
#include "app/tools/Tool.h"
