// Prints the text of a window's edit control as UTF-8 in hex, so that any
// character survives the console: "text 48690d0a" for "Hi\r\n".
//
//   window_text CLASS      (e.g. Notepad; its first "Edit" child is read)
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_text CLASS\n");
        return 2;
    }
    HWND window = FindWindowA(argv[1], nullptr);
    HWND edit = window ? FindWindowExA(window, nullptr, "Edit", nullptr) : nullptr;
    if (!edit) {
        std::printf("no window\n");
        return 1;
    }
    const auto length = static_cast<int>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto got =
        static_cast<int>(SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), got, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), got, utf8.data(), bytes, nullptr, nullptr);
    std::printf("text ");
    for (unsigned char c : utf8)
        std::printf("%02x", c);
    std::printf("\n");
    return 0;
}
