// Drawing the progress bar.
#include "terminal/backtest/ProgressBar.h"

#include <string>

namespace terminal::backtest {

namespace {
// Draws a run's progress from day counts. Update clamps the count, reduces it to whole per mille
// and draws only when the shown step changes; Finish ends the line that is still open.
constexpr int kWidth = 40;
}

CProgressBar::CProgressBar(std::FILE* stream, bool interactive)
    : m_stream(stream), m_interactive(interactive)
{
}

void CProgressBar::Update(int32_t done, int32_t total)
{
    if (total <= 0 || !m_stream)
        return;
    if (done > total)
        done = total;
    if (done < 0)
        done = 0;
    // Widened first, as done * 1000 overflows 32 bits above about 2.1 million. For 63 of 250 days
    // this is 252: a terminal shows 25.2% with 252 * 40 / 1000 = 10 marks, another stream step 2,
    // printed as 20%.
    const int64_t perMille = static_cast<int64_t>(done) * 1000 / total;
    const int shown = m_interactive ? static_cast<int>(perMille) : static_cast<int>(perMille / 100);
    if (shown == m_lastShown)
        return;
    m_lastShown = shown;
    const int filled = static_cast<int>(perMille * kWidth / 1000);
    if (m_interactive) {
        const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                                std::string(static_cast<std::size_t>(kWidth - filled), '-');
        std::fprintf(m_stream, "\r[%s] %5.1f%%  %d/%d days", bar.c_str(),
                     static_cast<double>(perMille) / 10.0, done, total);
    } else {
        std::fprintf(m_stream, "progress: %3d%%  %d/%d days\n", shown * 10, done, total);
    }
    std::fflush(m_stream);
    m_drawn = true;
}

void CProgressBar::Finish()
{
    if (m_drawn && m_interactive) {
        std::fputc('\n', m_stream);
        std::fflush(m_stream);
    }
    // A second Finish then adds no empty line.
    m_drawn = false;
}

} // namespace terminal::backtest
