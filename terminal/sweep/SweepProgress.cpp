// Drawing the sweep's progress line.
#include "terminal/sweep/SweepProgress.h"

#include <cmath>

namespace terminal::sweep {

namespace {
// Draws a text bar with count, speed and remaining time. Update decides whether a line is due,
// works out rate and time left from the moment of construction, and has Line format them; Finish
// ends the redrawn line once the work is over.
constexpr int kWidth = 30;
constexpr auto kRedraw = std::chrono::milliseconds(200);

std::string Duration(double seconds)
{
    // Tested before rounding, since lround has no defined result for NaN or infinity.
    if (!std::isfinite(seconds) || seconds < 0)
        return "--:--";
    // 3725 seconds become 1:02:05, and 65.4 become 1:05.
    const long s = std::lround(seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}
} // namespace

CSweepProgress::CSweepProgress(std::FILE* stream, bool interactive, int64_t total,
                               int64_t alreadyDone)
    : m_stream(stream), m_interactive(interactive), m_total(total), m_already(alreadyDone)
{
}

std::string CSweepProgress::Line(int64_t done, int64_t total, double runsPerSecond,
                                 double etaSeconds)
{
    // Rounds down, so the bar fills only at the end: 5 of 12 gives 5 * 30 / 12 = 12 marks. done
    // must lie within 0 and total, or a repeat count below would turn negative.
    const int filled = total > 0 ? static_cast<int>(done * kWidth / total) : kWidth;
    char text[160];
    std::snprintf(text, sizeof text, "[%s%s] %lld/%lld runs  %.1f runs/s  ETA %s",
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(kWidth - filled), '-').c_str(),
                  static_cast<long long>(done), static_cast<long long>(total), runsPerSecond,
                  Duration(etaSeconds).c_str());
    return text;
}

void CSweepProgress::Update(int64_t doneNow)
{
    if (!m_stream || m_total <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    const int64_t done = std::min(m_already + doneNow, m_total);
    const int tenth = static_cast<int>(done * 10 / m_total);
    // On a terminal the final state is drawn even within the 200 ms; elsewhere m_lastTenth starts
    // at -1, so the first call prints.
    if (m_interactive ? (now - m_lastDraw < kRedraw && done < m_total) : tenth == m_lastTenth)
        return;
    m_lastDraw = now;
    m_lastTenth = tenth;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    // With 100 runs done earlier, a total of 200 and 20 new ones in 10 s, the rate is 2 and the
    // time left (200 - 120) / 2 = 40 s.
    const double rate = seconds > 0 ? static_cast<double>(doneNow) / seconds : 0.0;
    const double eta = rate > 0 ? static_cast<double>(m_total - done) / rate : NAN;
    const std::string line = Line(done, m_total, rate, eta);
    // The escape sequence clears the rest of the line, where a longer previous text would show
    // through.
    if (m_interactive)
        std::fprintf(m_stream, "\r%s\033[K", line.c_str());
    else
        std::fprintf(m_stream, "progress: %s\n", line.c_str());
    std::fflush(m_stream);
    m_drawn = true;
}

void CSweepProgress::Finish()
{
    if (m_drawn && m_interactive) {
        std::fputc('\n', m_stream);
        std::fflush(m_stream);
    }
    // Makes a second call do nothing.
    m_drawn = false;
}

} // namespace terminal::sweep
