// CProgressBar: a one-line progress bar on a terminal stream, redrawn in
// place; on a stream that is not a terminal it prints a line every tenth.
#pragma once

#include <cstdint>
#include <cstdio>

namespace terminal::backtest {

class CProgressBar {
public:
    CProgressBar(std::FILE* stream, bool interactive);
    // Days begun of total; draws only when what it shows changes.
    void Update(int32_t done, int32_t total);
    // Ends the line of the bar, if one was drawn.
    void Finish();

private:
    std::FILE* m_stream;
    bool m_interactive;
    int m_lastShown = -1; // per mille on a terminal, tenths otherwise
    bool m_drawn = false;
};

} // namespace terminal::backtest
