// type(text [, seconds_between]): UTF-8 text as the characters themselves
// (KEYEVENTF_UNICODE records, one UTF-16 unit each, pressed and released),
// so the keyboard layout never changes what arrives. Line ends and tabs are
// the Enter and Tab keys, since many programs take those keys, not the
// characters.
//
// Caveats: the whole text is checked before anything is sent; invalid
// UTF-8 (overlong forms, encoded surrogates, beyond U+10FFFF, cut short) and
// control characters other than CR, LF and TAB are refused with the byte
// position (1-based, as Lua counts) where the character starts.
#include <cstddef>
#include <cstdio>

#include "glimwerk/batch.h"
#include "glimwerk/handlers.h"
#include "glimwerk/pause.h"

namespace glimwerk::script {
namespace {

constexpr WORD enter_key = 13;
constexpr WORD tab_key = 9;
constexpr char32_t invalid = 0xFFFFFFFF;

// The code point starting at text[i], advancing i past it, or `invalid`.
char32_t decode(const unsigned char* text, std::size_t size, std::size_t& i)
{
    const unsigned char lead = text[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing beyond U+10FFFF
    } else {
        return invalid;
    }
    if (size - i < static_cast<std::size_t>(length) || text[i + 1] < low || text[i + 1] > high)
        return invalid;
    char32_t c = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((text[i + k] & 0xC0) != 0x80)
            return invalid;
        c = (c << 6) | (text[i + k] & 0x3F);
    }
    i += length;
    return c;
}

constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void add_unit(Batch& batch, char16_t unit, bool up)
{
    INPUT& r = batch.add(INPUT_KEYBOARD);
    r.ki.wScan = unit;
    r.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
}

void add_tap(Batch& batch, WORD code)
{
    add_key(batch, code, false);
    add_key(batch, code, true);
}

// The records of the character at text[i] (CR LF counts as one), advancing
// i past it. At most 4 records: a surrogate pair, each unit down and up.
void add_character(Batch& batch, const unsigned char* text, std::size_t size, std::size_t& i)
{
    const char32_t c = decode(text, size, i);
    if (c == '\r' || c == '\n') {
        if (c == '\r' && i < size && text[i] == '\n')
            ++i;
        add_tap(batch, enter_key);
    } else if (c == '\t') {
        add_tap(batch, tab_key);
    } else if (c < 0x10000) {
        add_unit(batch, static_cast<char16_t>(c), false);
        add_unit(batch, static_cast<char16_t>(c), true);
    } else {
        const auto high = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        const auto low = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        add_unit(batch, high, false);
        add_unit(batch, high, true);
        add_unit(batch, low, false);
        add_unit(batch, low, true);
    }
}
constexpr UINT most_records_per_character = 4;

void check_text(lua_State* L, const unsigned char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size;) {
        const std::size_t start = i;
        const char32_t c = decode(text, size, i);
        if (c == invalid)
            luaL_argerror(L, 1, lua_pushfstring(L, "invalid UTF-8 at byte %d", static_cast<int>(start + 1)));
        if (is_control(c) && c != '\r' && c != '\n' && c != '\t') {
            char message[64];
            std::snprintf(message, sizeof message, "control character U+%04X at byte %d",
                          static_cast<unsigned>(c), static_cast<int>(start + 1));
            luaL_argerror(L, 1, message);
        }
    }
}

}  // namespace

int type(lua_State* L)
{
    std::size_t size = 0;
    const auto* text = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 1, &size));
    const double between = check_seconds(L, 2, true);
    check_text(L, text, size);

    Batch batch;
    for (std::size_t i = 0; i < size;) {
        add_character(batch, text, size, i);
        // Each character alone when paused between, else as many as fit.
        const bool full = between > 0 || !batch.has_room(most_records_per_character) || i == size;
        if (!full)
            continue;
        if (!send_and_undo(L, batch))
            break;  // the system took only part: the rest would arrive garbled
        batch.count = 0;
        if (between > 0 && i < size)
            pause(between);
    }
    return 0;
}

}  // namespace glimwerk::script
