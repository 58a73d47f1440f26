// SCalcTmpItem: one candidate while the stocks of a switch day are selected.
#pragma once

#include "host/IGoodsInfo.h"

struct SCalcTmpItem {
    host::IGoodsInfo* goods = nullptr;
    float values[3] = {0, 0, 0}; // indicator rows 1..3 on the day
    float ma10 = 0;
    float ma60 = 0;
    float ma240 = 0;
};
