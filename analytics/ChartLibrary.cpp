// The chart library's minified build, taken into the object file at build
// time (the path and version come from analytics/CMakeLists.txt), so a report
// needs nothing beside the program.
#include "analytics/HtmlReport.h"

// The bytes of the file between two symbols, NUL-terminated.
asm("# echarts.min.js sha256 " VELTRUM_ECHARTS_SHA256 "\n"
    ".section .rodata\n"
    ".balign 16\n"
    ".globl veltrum_chart_library\n"
    ".hidden veltrum_chart_library\n"
    "veltrum_chart_library:\n"
    ".incbin \"" VELTRUM_ECHARTS_JS "\"\n"
    ".globl veltrum_chart_library_end\n"
    ".hidden veltrum_chart_library_end\n"
    "veltrum_chart_library_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const char veltrum_chart_library[];
extern "C" const char veltrum_chart_library_end[];

namespace analytics {

std::string_view ChartLibraryScript()
{
    return std::string_view(veltrum_chart_library,
                            static_cast<std::size_t>(veltrum_chart_library_end - veltrum_chart_library));
}

const char* ChartLibraryVersion() { return VELTRUM_ECHARTS_VERSION; }

} // namespace analytics
