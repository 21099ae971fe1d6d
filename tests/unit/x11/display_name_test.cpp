// parse_display_name: every form of $DISPLAY a user may set, and the ones
// that must be refused whatever their length or content.
#include "platform/x11/display_name.h"

#include <gtest/gtest.h>

#include "set_up_names.h"

#include <string>

namespace glimwerk::x11 {
namespace {

// Feeds display strings to parse_display_name and compares what comes back with expected rows. The
// first test walks a table of fixed strings: the error is compared first, then route, family,
// host, display and screen, but only for names that should be accepted. The second builds its
// strings at run time to reach the limits on length and value, and looks mainly at the error. Rows
// share no state, so their order does not matter.
struct NameRow {
    const char* text;
    NameError error;
    // Refused rows give only text and error: the loop stops before it compares the fields from
    // here on.
    Route route = Route::local;
    AddressFamily family = AddressFamily::any;
    // Expected without prefix or brackets: "inet6/[fe80::1]:3.2" gives "fe80::1".
    const char* host = "";
    std::uint32_t display = 0;
    std::uint32_t screen = 0;
};

constexpr auto ok = NameError::none;
constexpr auto local = Route::local;
constexpr auto tcp = Route::tcp;
// The family stays open unless a prefix or brackets settle it: "::1:0" expects any, "[::1]:12"
// expects v6.
constexpr auto any = AddressFamily::any;
constexpr auto v4 = AddressFamily::ipv4;
constexpr auto v6 = AddressFamily::ipv6;

// The last colon splits host from number, so "2001:db8::5:7.1" is host "2001:db8::5", display 7,
// screen 1. A second colon directly before that one means DECnet, as in "host::0". A prefix
// outranks the host's own meaning: "unix:3" is local, "Tcp/unix:1" is tcp. 2147483647 is the
// highest number accepted, for display and screen alike.
const NameRow name_rows[] = {
    {":0", ok, local, any, "", 0, 0},
    {":1.2", ok, local, any, "", 1, 2},
    {":007", ok, local, any, "", 7, 0},
    {"unix:3", ok, local, any, "unix", 3, 0},
    {"unix/:4.1", ok, local, any, "", 4, 1},
    {"local/:5", ok, local, any, "", 5, 0},
    {"UNIX/somehost:6", ok, local, any, "somehost", 6, 0},
    {"localhost:10.0", ok, tcp, any, "localhost", 10, 0},
    {"example.org:0", ok, tcp, any, "example.org", 0, 0},
    {"192.168.1.5:2.1", ok, tcp, any, "192.168.1.5", 2, 1},
    {"tcp/example.org:1", ok, tcp, any, "example.org", 1, 0},
    {"Tcp/unix:1", ok, tcp, any, "unix", 1, 0},
    {"tcp/:1", ok, tcp, any, "", 1, 0},
    {"inet/10.0.0.1:3", ok, tcp, v4, "10.0.0.1", 3, 0},
    {"inet6/::1:3", ok, tcp, v6, "::1", 3, 0},
    {"inet6/[fe80::1]:3.2", ok, tcp, v6, "fe80::1", 3, 2},
    {"[::1]:12", ok, tcp, v6, "::1", 12, 0},
    {"[::1]:12.1", ok, tcp, v6, "::1", 12, 1},
    {"tcp/[2001:db8::5]:0", ok, tcp, v6, "2001:db8::5", 0, 0},
    {"::1:0", ok, tcp, any, "::1", 0, 0},
    {"2001:db8::5:7.1", ok, tcp, any, "2001:db8::5", 7, 1},
    {":2147483647.2147483647", ok, local, any, "", 2147483647, 2147483647},

    {nullptr, NameError::unset},
    {"", NameError::unset},
    {"host::0", NameError::decnet},
    {"::0", NameError::decnet},
    {"garbage::", NameError::decnet},
    {"garbage", NameError::malformed},
    {"garbage:", NameError::malformed},
    {":", NameError::malformed},
    {":.0", NameError::malformed},
    {":0.", NameError::malformed},
    {":-1", NameError::malformed},
    {":+1", NameError::malformed},
    {": 1", NameError::malformed},
    {":1 ", NameError::malformed},
    {":1x", NameError::malformed},
    {":1.x", NameError::malformed},
    {":1.2.3", NameError::malformed},
    {":0x10", NameError::malformed},
    {":2147483648", NameError::malformed},
    {":0.2147483648", NameError::malformed},
    {":99999999999999999999", NameError::malformed},
    {"ftp/host:0", NameError::malformed},
    {"/host:0", NameError::malformed},
    {"tcp/a/b:0", NameError::malformed},
    {"[::1:0", NameError::malformed},
    {"::1]:0", NameError::malformed},
    {"[]:0", NameError::malformed},
    {"inet/[::1]:0", NameError::malformed},
    {"unix/[::1]:0", NameError::malformed},
    {"bad host:0", NameError::malformed},
    {"tab\thost:0", NameError::malformed},
    {":0/tcp", NameError::malformed},
};

TEST(DisplayName, EachRowParsesAsExpected)
{
    for (const NameRow& row : name_rows) {
        const char* shown = row.text == nullptr ? "(null)" : row.text;
        SCOPED_TRACE(shown);
        const ParsedName parsed = parse_display_name(row.text);
        EXPECT_EQ(parsed.error, row.error);
        if (row.error != NameError::none)
            continue;
        EXPECT_EQ(parsed.name.route, row.route);
        EXPECT_EQ(parsed.name.family, row.family);
        EXPECT_EQ(parsed.name.host_name(), row.host);
        EXPECT_EQ(parsed.name.display, row.display);
        EXPECT_EQ(parsed.name.screen, row.screen);
    }
}

TEST(DisplayName, HugeNumbersAndHostsAreRefused)
{
    struct Row {
        std::string text;
        NameError error;
    };
    // The host limit is 255 characters with brackets not counted, and digits are limited by their
    // value, not by how many there are.
    const Row rows[] = {
        {":" + std::string(4000, '9'), NameError::malformed},
        {":0." + std::string(4000, '9'), NameError::malformed},
        {":" + std::string(4000, '0') + "1", NameError::none},  // leading zeros are still display 1
        {std::string(255, 'h') + ":0", NameError::none},
        {std::string(256, 'h') + ":0", NameError::malformed},
        {"[" + std::string(255, 'a') + "]:0", NameError::none},
        {"[" + std::string(256, 'a') + "]:0", NameError::malformed},
        {std::string(100000, ':') + "0", NameError::decnet},
    };
    for (const Row& row : rows) {
        // Cuts the text to 40 bytes to keep a failure readable; the size still tells the 255 and
        // 256 character hosts apart.
        SCOPED_TRACE(row.text.substr(0, 40) + "... (" + std::to_string(row.text.size()) + " bytes)");
        EXPECT_EQ(parse_display_name(row.text.c_str()).error, row.error);
    }
    // The longest host must come back whole, not merely be accepted.
    EXPECT_EQ(parse_display_name((std::string(255, 'h') + ":0").c_str()).name.host_name().size(), 255u);
}

}  // namespace
}  // namespace glimwerk::x11
