// The headless chart command.
#include "terminal/window/ChartCommand.h"

#include "terminal/cli/CommandLine.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/window/ChartImage.h"
#include "terminal/window/ChartModel.h"
#include "terminal/window/RuntimeDir.h"

#include <QGuiApplication>

#include <charconv>
#include <filesystem>
#include <memory>
#include <ostream>
#include <tuple>

namespace terminal {

namespace {

bool ParseInt(const std::string& text, int* out)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && p == end;
}

bool ValidDate(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The code the goods is known by in the host: a typed short code becomes
// the full code of the one goods carrying it.
std::string FullCodeOf(const std::vector<SWizardEntry>& catalogue, const std::string& typed)
{
    std::string full = ResolveCode(catalogue, typed);
    if (!full.empty())
        return full;
    std::string upper = typed;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The full codes, comma-separated, when typed is a short code that goods of
// several markets carry; empty otherwise.
std::string SharedShortCode(const std::vector<SWizardEntry>& catalogue, const std::string& typed)
{
    if (typed.empty() || !ResolveCode(catalogue, typed).empty())
        return {};
    std::string codes;
    int hits = 0;
    for (const SWizardEntry& e : catalogue) {
        if (e.shortCode == typed) {
            codes += (hits++ ? ", " : "") + e.fullCode;
        }
    }
    return hits > 1 ? codes : std::string();
}

// " between D and D" for a range given on the command line.
std::string RangeText(const SDateRange& range)
{
    if (range.from == 0 && range.to == 0)
        return {};
    return " between " + (range.from ? std::to_string(range.from) : std::string("the start")) +
           " and " + (range.to ? std::to_string(range.to) : std::string("the end"));
}

} // namespace

const char* ChartUsage()
{
    return "usage: chart CODE --png FILE [--from YYYYMMDD] [--to YYYYMMDD] "
           "[--overlay CODE] [--size WIDTHxHEIGHT] [--adjust none|forward|backward]";
}

int32_t ParseChartDate(const std::string& text)
{
    std::string digits;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-')
        digits = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
    else
        digits = text;
    int value = 0;
    if (digits.size() != 8 || !ParseInt(digits, &value))
        return 0;
    return ValidDate(value / 10000, value / 100 % 100, value % 100) ? value : 0;
}

bool ParseChartArgs(const std::vector<std::string>& args, SChartRequest* out,
                    std::string* error)
{
    SChartRequest r;
    auto fail = [error](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    std::string from, to, adjust, size;
    cli::CCommandLine line(ChartUsage());
    line.Positional("CODE", r.code)
        .Value("--png", "FILE", r.png)
        .Value("--from", "YYYYMMDD", from)
        .Value("--to", "YYYYMMDD", to)
        .Value("--overlay", "CODE", r.overlay)
        .Value("--size", "WIDTHxHEIGHT", size)
        .Value("--adjust", "none|forward|backward", adjust);
    std::string wrong;
    if (line.Parse(args, wrong) == cli::EParse::Usage)
        return fail(wrong);
    for (auto [name, text, day] : {std::tuple{"--from", &from, &r.range.from},
                                   std::tuple{"--to", &to, &r.range.to}}) {
        if (!line.Given(name))
            continue;
        *day = ParseChartDate(*text);
        if (*day == 0)
            return fail(std::string(name) + ": not a date: " + *text + " (YYYYMMDD or YYYY-MM-DD)");
    }
    if (line.Given("--adjust")) {
        if (adjust == "none" || adjust == "不复权")
            r.adjust = EPriceAdjust::none;
        else if (adjust == "forward" || adjust == "前复权")
            r.adjust = EPriceAdjust::forward;
        else if (adjust == "backward" || adjust == "后复权")
            r.adjust = EPriceAdjust::backward;
        else
            return fail("--adjust takes none, forward or backward (不复权, 前复权, 后复权), not " +
                        adjust);
    }
    if (line.Given("--size")) {
        const auto x = size.find('x');
        int w = 0, h = 0;
        if (x == std::string::npos || !ParseInt(size.substr(0, x), &w) ||
            !ParseInt(size.substr(x + 1), &h) || w < 200 || h < 150 || w > 8000 || h > 8000)
            return fail("--size: not a size: " + size + " (WIDTHxHEIGHT, 200x150 to 8000x8000)");
        r.width = w;
        r.height = h;
    }
    if (r.code.empty())
        return fail("a goods code is needed");
    if (r.png.empty())
        return fail("--png FILE is needed");
    if (r.range.from != 0 && r.range.to != 0 &&
        static_cast<uint32_t>(r.range.from) > static_cast<uint32_t>(r.range.to))
        return fail("--from is after --to");
    *out = std::move(r);
    return true;
}

int RunChartCommand(const SChartRequest& request, const CChartDataSource& source,
                    const std::vector<SWizardEntry>& catalogue, std::ostream& out,
                    std::ostream& err)
{
    // Painting text needs a GUI application; without a screen the offscreen
    // platform serves.
    // The application keeps these for its lifetime, which ends in here
    // (declared first, so they outlive it).
    int argc = 3;
    char arg0[] = "veltrum-terminal", arg1[] = "-platform", arg2[] = "offscreen";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        EnsureRuntimeDir();
        app = std::make_unique<QGuiApplication>(argc, argv);
    }

    std::string error;
    for (const std::string* typed : {&request.code, &request.overlay}) {
        const std::string shared = SharedShortCode(catalogue, *typed);
        if (!shared.empty()) {
            err << "chart: the code " << *typed << " belongs to several goods: " << shared
                << "; give the full code\n";
            return kExitUsage;
        }
        // A code no goods has is bad input, not a chart without bars.
        if (!typed->empty() && ResolveCode(catalogue, *typed).empty()) {
            err << "chart: no goods has the code " << *typed << '\n';
            return kExitUsage;
        }
    }
    // A FIFO would hang the write and a device would take the image.
    if (std::error_code ec; std::filesystem::exists(std::filesystem::status(request.png, ec)) &&
                            !std::filesystem::is_regular_file(request.png, ec)) {
        err << "chart: cannot write the image file " << request.png
            << ": it is not a regular file\n";
        return kExitUsage;
    }
    const std::string code = FullCodeOf(catalogue, request.code);
    CChartDataSource adjusted = source;
    adjusted.SetAdjust(request.adjust);
    auto series = adjusted.Load(code, request.range, &error);
    if (!series) {
        err << "chart: " << code << " has no day bars" << RangeText(request.range) << '\n';
        return kExitFailed;
    }
    CChartModel model;
    model.SetSeries(std::move(*series));
    if (!request.overlay.empty()) {
        const std::string overlayCode = FullCodeOf(catalogue, request.overlay);
        auto overlay = adjusted.Load(overlayCode, request.range, &error);
        if (!overlay) {
            err << "chart: " << overlayCode << " has no day bars" << RangeText(request.range)
                << '\n';
            return kExitFailed;
        }
        model.SetOverlay(std::move(overlay));
    }
    if (!RenderChartPng(model, QSize(request.width, request.height),
                        QString::fromStdString(request.png), &error)) {
        err << "chart: cannot write the image file " << request.png << '\n';
        return kExitUsage;
    }
    const SChartSeries& s = model.Series();
    out << "wrote " << request.png << ": " << s.fullCode << ' ' << s.name << ", "
        << s.size() - s.firstShown << " day bars (" << s.dates[s.firstShown] << " - "
        << s.dates.back() << ")";
    if (model.Overlay())
        out << ", overlay " << model.Overlay()->fullCode;
    out << '\n';
    return kExitOk;
}

} // namespace terminal
