// SBoardHisItem: one constituent period of an index board.
#pragma once

#include <cstddef>
#include <cstdint>

struct SBoardHisItem {
    char boardName[64]; // NUL-terminated, at most 63 bytes
    char goodsCode[12]; // full goods code, at most 10 bytes
    int32_t firstDate;  // yyyymmdd
    int32_t lastDate;   // yyyymmdd
};
static_assert(sizeof(SBoardHisItem) == 84);
static_assert(offsetof(SBoardHisItem, boardName) == 0);
static_assert(offsetof(SBoardHisItem, goodsCode) == 64);
static_assert(offsetof(SBoardHisItem, firstDate) == 76);
static_assert(offsetof(SBoardHisItem, lastDate) == 80);
