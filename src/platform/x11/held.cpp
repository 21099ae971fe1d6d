// Keeping count of what the server holds down.
#include "platform/x11/held.h"

#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <cstring>

namespace glimwerk::x11 {
namespace {

constexpr std::size_t fake_input_size = sizeof(xcb_test_fake_input_request_t);

struct Press {
    int slot;  // -1: not a key or button event
    bool down;
};

// Requests are whole and back to back; only XTest FakeInput ones press or
// release anything, and they are the only ones of their size whose minor
// opcode and type say so.
template <typename Visit> void each_press(Bytes requests, Visit visit)
{
    for (std::size_t start = 0; requests.size() - start >= 4;) {
        std::uint16_t units;
        std::memcpy(&units, requests.data() + start + 2, sizeof units);
        const std::size_t size = std::size_t{units} * 4;
        if (size < 4 || size > requests.size() - start)
            return;
        const std::uint8_t* request = requests.data() + start;
        start += size;
        if (size != fake_input_size || request[1] != XCB_TEST_FAKE_INPUT)
            continue;
        const std::uint8_t type = request[4];
        const std::uint8_t detail = request[5];
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
            visit(Press{detail, type == XCB_KEY_PRESS});
        else if ((type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) && detail < 32)
            visit(Press{static_cast<int>(Held::first_button_slot) + detail, type == XCB_BUTTON_PRESS});
    }
}

}  // namespace

Held::Changes Held::note_sent(Bytes requests)
{
    Changes changes;
    each_press(requests, [&](Press p) {
        const auto slot = static_cast<std::size_t>(p.slot);
        const bool before = down_[slot];
        down_[slot] = p.down;
        ++version_[slot];
        if (changes.size < changes.list.size())
            changes.list[changes.size++] = {static_cast<std::uint16_t>(slot), before, version_[slot]};
        else
            changes.complete = false;
        owed_[slot] = false;
    });
    return changes;
}

void Held::undo(const Changes& changes)
{
    // Newest first, so a slot touched twice ends as it was before both.
    for (std::size_t i = changes.size; i-- > 0;) {
        const auto& c = changes.list[i];
        if (version_[c.slot] == c.version) {
            down_[c.slot] = c.before;
            --version_[c.slot];
        }
    }
}

void Held::note_dropped(Bytes requests)
{
    each_press(requests, [&](Press p) {
        const auto slot = static_cast<std::size_t>(p.slot);
        if (!p.down && down_[slot])
            owed_.set(slot);
    });
}

void Held::add_owed(RequestList& out, std::uint8_t xtest_opcode) const
{
    for (std::size_t slot = 0; slot < slots; ++slot) {
        if (!owed_[slot])
            continue;
        if (slot < first_button_slot)
            add_fake_input(out, xtest_opcode, XCB_KEY_RELEASE, static_cast<std::uint8_t>(slot), XCB_NONE, 0,
                           0);
        else
            add_fake_input(out, xtest_opcode, XCB_BUTTON_RELEASE,
                           static_cast<std::uint8_t>(slot - first_button_slot), XCB_NONE, 0, 0);
    }
}

}  // namespace glimwerk::x11
