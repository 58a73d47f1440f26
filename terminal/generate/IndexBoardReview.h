// CIndexBoardReview: the constituent histories of the sample market's
// thirteen index boards. Members are drawn at the start, reviewed on the
// first trading day from 15 June and 15 December (about one in ten leaves,
// seasoned stocks take the free places) and leave on delisting.
#pragma once

#include "terminal/model/Market.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

enum class EUniverse { Any, Shanghai, Shenzhen };

struct SIndexBoardInfo {
    int32_t number; // "BR01B00012" is 12
    const char* name;
    int size; // members at full market size
    EUniverse universe;
};

extern const std::array<SIndexBoardInfo, 13> kSampleIndexBoards;

// What the review needs to know of a stock; positions are calendar indexes.
struct SReviewStock {
    std::string fullCode;
    bool shanghai = true;
    int listIdx = 0;
    int lastIdx = 0; // last bar
    bool delisted = false;
};

// One membership in calendar positions, end inclusive.
struct SMembership {
    int board; // position in kSampleIndexBoards
    int first, last;
};

class CIndexBoardReview {
public:
    // memberships gets one list per stock; history the periods of every
    // board by number, in the order they began (still open: 99991231).
    static void Run(uint64_t seed, uint64_t stream, const std::vector<int32_t>& days,
                    const std::vector<SReviewStock>& stocks,
                    std::vector<std::vector<SMembership>>& memberships, BoardHistoryMap& history);
};

} // namespace terminal
