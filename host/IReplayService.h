// IReplayService: an optional host service that replays a broker's trade
// statement (交割单) on the host's market: the account's index and reports
// are written under <host directory>/Quantor/External/replay (never over the
// custom index's own file), and the figures, the fee differences and the
// round trips come back as rows of text. Hosts without it answer no service.
#pragma once

#include <cstdint>

namespace host {

struct SReplayRequest {
    const char* statementPath = nullptr; // the statement file, in the host's code page
    double startingCash = 0;             // yuan in the account before its first row
    int32_t checkCommission = 0;         // 0: the commission rate is not known, not checked
    double commissionRate = 0;           // of the traded amount (0.00025 is 万 2.5)
    double commissionMinimum = 0;        // yuan per order
};

// Sections of the rows a replay gives back.
inline constexpr int32_t kReplayRowFigure = 0;        // label, value
inline constexpr int32_t kReplayRowFeeDifference = 1; // value: one difference, to the fen
inline constexpr int32_t kReplayRowRoundTrips = 2;    // label, value: their summary
inline constexpr int32_t kReplayRowNote = 3;          // value: a note of the replay
inline constexpr int32_t kReplayRowError = 4;         // value: why the statement was refused
inline constexpr int32_t kReplayRowFolder = 5;        // value: the folder the files went to

// Receives the rows, texts in the host's code page, in the order shown.
class IReplayRows {
public:
    virtual void AddRow(int32_t section, const char* label, const char* value) = 0;

protected:
    ~IReplayRows() = default;
};

class IReplayService {
public:
    // 1: replayed and written; 0: refused or not written, with the reason as
    // a kReplayRowError row and nothing written. Runs on the caller's thread.
    virtual int32_t ReplayStatement(const SReplayRequest& request, IReplayRows* rows) = 0;

protected:
    ~IReplayService() = default;
};

} // namespace host
