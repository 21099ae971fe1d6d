// Watches input from outside the process that makes it: installs Windows'
// low-level keyboard and mouse hooks, runs a command, and logs every event
// the hooks see, in order, until the command ends.
//
//   hook_recorder LOG COMMAND [ARGS...]
//
// Log lines:
//   screen W H                        the screen as Windows reports it
//   key VK MESSAGE injected|physical  e.g. "key 65 WM_KEYDOWN injected"
//     text (VK_PACKET) adds " unit U": the UTF-16 unit in the scan code
//   mouse MESSAGE X Y injected|physical
//     the wheels add " delta D" and the X buttons " button B" (mouseData)
//   out TEXT                          a line the command printed
//   exit CODE
// A line the command prints before it injects lands in the log before that
// event: SendInput returns only after the hooks have run, and each hook call
// first copies whatever the command has printed so far.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

FILE* log_file;
HANDLE child_output;
std::string pending;  // printed by the command, not yet a whole line

void copy_lines(const char* data, DWORD size)
{
    pending.append(data, size);
    std::string::size_type start = 0, end;
    while ((end = pending.find('\n', start)) != std::string::npos) {
        std::string line = pending.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::fprintf(log_file, "out %s\n", line.c_str());
        start = end + 1;
    }
    pending.erase(0, start);
    std::fflush(log_file);
}

// Copies what the command has printed so far, without waiting for more.
void drain_output()
{
    char buffer[4096];
    DWORD available = 0, got = 0;
    while (PeekNamedPipe(child_output, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        if (!ReadFile(child_output, buffer, sizeof buffer, &got, nullptr) || got == 0)
            return;
        copy_lines(buffer, got);
    }
}

// Copies the rest once the command has ended and closed its end.
void finish_output()
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(child_output, buffer, sizeof buffer, &got, nullptr) && got > 0)
        copy_lines(buffer, got);
    if (!pending.empty())
        copy_lines("\n", 1);
}

const char* message_name(WPARAM message)
{
    switch (message) {
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MBUTTONDOWN: return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP: return "WM_MBUTTONUP";
    case WM_MOUSEWHEEL: return "WM_MOUSEWHEEL";
    case WM_MOUSEHWHEEL: return "WM_MOUSEHWHEEL";
    case WM_XBUTTONDOWN: return "WM_XBUTTONDOWN";
    case WM_XBUTTONUP: return "WM_XBUTTONUP";
    default: return "WM_OTHER";
    }
}

const char* origin(bool injected) { return injected ? "injected" : "physical"; }

LRESULT CALLBACK on_key(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION) {
        drain_output();
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        std::fprintf(log_file, "key %lu %s %s", key->vkCode, message_name(message),
                     origin(key->flags & LLKHF_INJECTED));
        if (key->vkCode == VK_PACKET)
            std::fprintf(log_file, " unit %lu", key->scanCode);
        std::fputc('\n', log_file);
        std::fflush(log_file);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK on_mouse(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION) {
        drain_output();
        const auto* mouse = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        std::fprintf(log_file, "mouse %s %ld %ld %s", message_name(message), mouse->pt.x, mouse->pt.y,
                     origin(mouse->flags & LLMHF_INJECTED));
        const int high = static_cast<short>(HIWORD(mouse->mouseData));
        if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL)
            std::fprintf(log_file, " delta %d", high);
        else if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP)
            std::fprintf(log_file, " button %d", high);
        std::fputc('\n', log_file);
        std::fflush(log_file);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// Windows takes one command line; arguments with blanks or quotes are quoted
// so that the child's own parsing gives them back unchanged.
std::string command_line(int argc, char** argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!line.empty())
            line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
            line += arg;
            continue;
        }
        line += '"';
        std::string::size_type slashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++slashes;
            } else {
                line.append(c == '"' ? slashes + 1 : 0, '\\');
                slashes = 0;
            }
            line += c;
        }
        line.append(slashes, '\\');
        line += '"';
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: hook_recorder LOG COMMAND [ARGS...]\n");
        return 2;
    }
    log_file = std::fopen(argv[1], "wb");
    if (!log_file) {
        std::fprintf(stderr, "hook_recorder: cannot write %s\n", argv[1]);
        return 2;
    }
    std::fprintf(log_file, "screen %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    std::fflush(log_file);

    // Hooks first, so nothing the command does can come before them.
    HINSTANCE self = GetModuleHandleA(nullptr);
    HHOOK keys = SetWindowsHookExA(WH_KEYBOARD_LL, on_key, self, 0);
    HHOOK mice = SetWindowsHookExA(WH_MOUSE_LL, on_mouse, self, 0);
    if (!keys || !mice) {
        std::fprintf(stderr, "hook_recorder: SetWindowsHookEx failed (%lu)\n", GetLastError());
        return 2;
    }

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output_end = nullptr;
    if (!CreatePipe(&child_output, &output_end, &inherit, 1 << 20)) {
        std::fprintf(stderr, "hook_recorder: CreatePipe failed (%lu)\n", GetLastError());
        return 2;
    }
    SetHandleInformation(child_output, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    std::string line = command_line(argc - 2, argv + 2);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child)) {
        std::fprintf(stderr, "hook_recorder: cannot run %s (%lu)\n", line.c_str(), GetLastError());
        return 2;
    }
    CloseHandle(output_end);
    CloseHandle(child.hThread);

    // The hooks run inside this loop. The wake-ups without input only keep
    // the pipe from filling up while the command prints a lot.
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &child.hProcess, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        drain_output();
        if (woke == WAIT_OBJECT_0)
            break;
    }
    finish_output();

    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    std::fprintf(log_file, "exit %lu\n", code);
    std::fclose(log_file);
    UnhookWindowsHookEx(keys);
    UnhookWindowsHookEx(mice);
    return static_cast<int>(code);
}
