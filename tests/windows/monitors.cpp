// Prints the monitors as Windows reports them, so that a test can wait
// until the system has taken in a new layout and see that it took in the
// right one: one "WxH+X+Y" per monitor in the system's virtual-screen
// coordinates (the primary's top-left is 0,0), sorted, "*" after the
// primary.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info)) {
        const RECT& r = info.rcMonitor;
        char line[96];
        std::snprintf(line, sizeof line, "%ldx%ld%+ld%+ld%s", r.right - r.left, r.bottom - r.top, r.left,
                      r.top, (info.dwFlags & MONITORINFOF_PRIMARY) ? "*" : "");
        reinterpret_cast<std::vector<std::string>*>(data)->push_back(line);
    }
    return TRUE;
}

}  // namespace

int main()
{
    std::vector<std::string> monitors;
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
    std::sort(monitors.begin(), monitors.end());
    for (const std::string& m : monitors)
        std::printf("%s\n", m.c_str());
    return monitors.empty() ? 1 : 0;
}
