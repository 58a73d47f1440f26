// CSweepProgress: the progress line of a sweep: runs done of all, runs per
// second and the time left. On a terminal it is redrawn in place; on any
// other stream a line is printed every tenth.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace terminal::sweep {

class CSweepProgress {
public:
    // alreadyDone: runs finished by earlier sweeps in the folder, counted as
    // done but not in the rate.
    CSweepProgress(std::FILE* stream, bool interactive, int64_t total, int64_t alreadyDone);
    void Update(int64_t doneNow);
    void Finish();

    // The text of the line for the figures (no line end).
    static std::string Line(int64_t done, int64_t total, double runsPerSecond, double etaSeconds);

private:
    std::FILE* m_stream;
    bool m_interactive;
    int64_t m_total;
    int64_t m_already;
    int m_lastTenth = -1;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastDraw{};
};

} // namespace terminal::sweep
