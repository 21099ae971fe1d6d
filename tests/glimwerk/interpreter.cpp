// The records the tests expect, and what the recorder saw, side by side.
#include "interpreter.h"

#include <gtest/gtest.h>

namespace glimwerk::testing {

namespace {

// Builds expected INPUT records, reads back what the recorder logged, and compares the two as raw
// bytes. Each builder starts from a record cleared with memset, so union bytes it does not set are
// zero and memcmp can be used on whole records. sent_exactly() takes the log through recorded()
// and, on a mismatch, prints both sides with describe().
INPUT zeroed(DWORD type)
{
    INPUT record;
    std::memset(&record, 0, sizeof record);
    record.type = type;
    return record;
}

}  // namespace

// Whether a key is extended is the caller's to say; it is not worked out from `code`, so Left has
// to be written down_ext(37).
INPUT key_record(WORD code, bool up, bool extended)
{
    INPUT r = zeroed(INPUT_KEYBOARD);
    r.ki.wVk = code;
    r.ki.wScan = static_cast<WORD>(recorder::scan_code_of(code));
    r.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    return r;
}

// wVk stays zero, as KEYEVENTF_UNICODE requires, and the UTF-16 unit travels in wScan. A character
// beyond the BMP therefore needs two presses and two releases.
INPUT unit_record(char16_t unit, bool up)
{
    INPUT r = zeroed(INPUT_KEYBOARD);
    r.ki.wScan = unit;
    r.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    return r;
}

INPUT mouse_record(DWORD flags, DWORD data, LONG dx, LONG dy)
{
    INPUT r = zeroed(INPUT_MOUSE);
    r.mi.dx = dx;
    r.mi.dy = dy;
    r.mi.mouseData = data;
    r.mi.dwFlags = flags;
    return r;
}

Records typed(const std::u16string& units)
{
    Records records;
    for (char16_t u : units) {
        // A '\n' has no case here and would become a plain unit, so callers write every line end
        // as '\r'. For example, u"a\rb" gives six records, the middle two for key 13.
        if (u == u'\r' || u == u'\t') {
            records.push_back(down(u == u'\r' ? 13 : 9));
            records.push_back(up(u == u'\r' ? 13 : 9));
        } else {
            records.push_back(unit_record(u, false));
            records.push_back(unit_record(u, true));
        }
    }
    return records;
}

// Drops the borders between calls, for tests that care about the records but not where a long text
// was split.
Records join(const Calls& calls)
{
    Records all;
    for (const Records& call : calls)
        all.insert(all.end(), call.begin(), call.end());
    return all;
}

std::string describe(const INPUT& r)
{
    char text[160];
    // mouseData is printed signed, so a wheel turned two notches back reads -240 instead of a huge
    // number.
    if (r.type == INPUT_MOUSE)
        std::snprintf(text, sizeof text, "mouse(flags=0x%x data=%d dx=%d dy=%d)",
                      static_cast<unsigned>(r.mi.dwFlags), static_cast<int>(r.mi.mouseData),
                      static_cast<int>(r.mi.dx), static_cast<int>(r.mi.dy));
    else
        std::snprintf(text, sizeof text, "key(vk=%u scan=0x%x flags=0x%x)", r.ki.wVk, r.ki.wScan,
                      static_cast<unsigned>(r.ki.dwFlags));
    return text;
}

std::string describe(const Records& records)
{
    std::string text = "[";
    // A length above 1 means something already follows the opening bracket, so a comma is due.
    for (const INPUT& r : records)
        text += (text.size() > 1 ? ", " : "") + describe(r);
    return text + "]";
}

std::string describe(const Calls& calls)
{
    std::string text;
    for (const Records& call : calls)
        text += describe(call) + "\n";
    return text.empty() ? "(no call)\n" : text;
}

Calls recorded()
{
    Calls result;
    for (const recorder::Call& call : recorder::calls()) {
        // These are EXPECTs because ASSERT cannot be used in a function that returns a value; a
        // mismatch is reported and the list is still returned.
        EXPECT_EQ(call.record_size, static_cast<int>(sizeof(INPUT)));
        EXPECT_EQ(call.count, call.records.size());
        result.push_back(call.records);
    }
    return result;
}

::testing::AssertionResult sent_exactly(const Calls& want)
{
    const Calls got = recorded();
    bool same = got.size() == want.size();
    // Sizes are compared first, so memcmp never reads past the shorter list. Empty lists skip it,
    // as their data() may be null.
    for (std::size_t i = 0; same && i < got.size(); ++i)
        same = got[i].size() == want[i].size() &&
               (got[i].empty() ||
                std::memcmp(got[i].data(), want[i].data(), got[i].size() * sizeof(INPUT)) == 0);
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sent:\n" << describe(got) << "expected:\n" << describe(want);
}

}  // namespace glimwerk::testing
