// The keymap requests, field by field: opcodes, lengths in four-byte units
// that cover the whole request, and the masks asked for.
#include "platform/x11/xkb_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "keymap_fixtures.h"

namespace glimwerk::x11 {
namespace {

constexpr std::uint8_t major = 135;  // as QueryExtension might give XKB

// A field of a request: its size in bytes and its value, in native order.
struct Field {
    int size;
    std::uint32_t value;
};

std::vector<std::uint8_t> bytes_of(std::initializer_list<Field> fields)
{
    std::vector<std::uint8_t> bytes;
    for (const Field& field : fields) {
        std::uint8_t part[4];
        if (field.size == 1)
            part[0] = static_cast<std::uint8_t>(field.value);
        else if (field.size == 2) {
            const auto value = static_cast<std::uint16_t>(field.value);
            std::memcpy(part, &value, 2);
        } else
            std::memcpy(part, &field.value, 4);
        bytes.insert(bytes.end(), part, part + field.size);
    }
    return bytes;
}

template <std::size_t size> std::vector<std::uint8_t> vec(const std::array<std::uint8_t, size>& request)
{
    return {request.begin(), request.end()};
}

struct Row {
    const char* name;
    std::vector<std::uint8_t> made;
    std::vector<std::uint8_t> expected;
};

TEST(KeymapRequests, AreTheProtocolsBytes)
{
    constexpr std::uint16_t core_keyboard = 0x100;
    const Row rows[] = {
        {"XkbUseExtension 1.0", vec(xkb_use_extension(major)),
         bytes_of({{1, major}, {1, 0}, {2, 2}, {2, 1}, {2, 0}})},
        {"XkbSelectEvents", vec(xkb_select_events(major)),
         bytes_of({{1, major},
                   {1, 1},
                   {2, 5},
                   {2, core_keyboard},
                   {2, 0x7},   // affected: NewKeyboard, Map and StateNotify
                   {2, 0},     // cleared
                   {2, 0x3},   // with all details: NewKeyboard and MapNotify
                   {2, 0xff},  // map parts affected
                   {2, 0xff},  // and selected
                   {2, 0xfc},  // StateNotify: latched and locked modifiers, every group part
                   {2, 0xfc}})},
        {"XkbGetMap", vec(xkb_get_map(major)),
         bytes_of({{1, major},
                   {1, 8},
                   {2, 7},
                   {2, core_keyboard},
                   {2, 0x7},  // types, syms, modifier map
                   {2, 0},
                   {4, 0},
                   {4, 0},
                   {4, 0},
                   {4, 0},
                   {2, 0}})},
        {"XkbGetNames", vec(xkb_get_names(major)),
         bytes_of({{1, major}, {1, 17}, {2, 3}, {2, core_keyboard}, {2, 0}, {4, 1 << 9}})},
        {"XkbGetState", vec(xkb_get_state(major)),
         bytes_of({{1, major}, {1, 4}, {2, 2}, {2, core_keyboard}, {2, 0}})},
        {"GetKeyboardMapping", vec(get_keyboard_mapping(8, 248)),
         bytes_of({{1, 101}, {1, 0}, {2, 2}, {1, 8}, {1, 248}, {2, 0}})},
        {"GetModifierMapping", vec(get_modifier_mapping()), bytes_of({{1, 119}, {1, 0}, {2, 1}})},
        {"ChangeKeyboardMapping", vec(change_keyboard_mapping(93, 0xff60)),
         bytes_of({{1, 100}, {1, 1}, {2, 4}, {1, 93}, {1, 2}, {2, 0}, {4, 0xff60}, {4, 0xff60}})},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.made, row.expected) << row.name;
        std::uint16_t length;
        std::memcpy(&length, row.made.data() + 2, 2);
        EXPECT_EQ(length * 4u, row.made.size()) << row.name;
    }
}

// The fixtures were captured with these requests: Xvfb took each one,
// XkbUseExtension with "supported, version 1.0".
TEST(KeymapRequests, AreTakenByARealServer)
{
    for (const std::string& layout : fixtures::layouts) {
        const std::vector<std::uint8_t>& answer = fixtures::reply(layout, "xkb_use_extension");
        ASSERT_EQ(answer.size(), 32u) << layout;
        std::uint16_t server_major;
        std::memcpy(&server_major, answer.data() + 8, 2);
        EXPECT_EQ(answer[1], 1) << layout << ": supported";
        EXPECT_EQ(server_major, 1) << layout;
    }
}

}  // namespace
}  // namespace glimwerk::x11
