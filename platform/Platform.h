// Module-wide helpers of the platform layer: the host's screen DPI and
// pixel scaling, registered window messages, the host's message box and
// the presence of the application the windows live in.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The host's screen DPI (96 without a host).
int GetHostDpi();
// n × DPI / 96, fraction dropped: every pixel size given at 96 DPI.
int ScaleDpi(int n);
// The pixel height of a font of pointSize points at the host DPI
// (rounded as the classic point-to-pixel conversion).
int PointsToPixels(int pointSize);

// The same id for the same name for the life of the process (>= 0xC000).
uint32_t RegisterWindowMessage(const char* name);

// Shows text (UTF-8) in the host's message box, type 2; returns the
// button, or 0 when the host has no message service.
int HostMessageBox(std::string_view text);

// True when the process has the widget application windows need (the
// windowed terminal and tests create it); the module never creates one.
bool HasApplication();

} // namespace platform
