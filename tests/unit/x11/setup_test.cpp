// The set-up exchange: the request's bytes, the parser against replies that
// lie about their lengths (run under ASan too), and the bounded handshake
// against a stand-in server that accepts, refuses, stalls or goes away.
#include "platform/x11/setup.h"

#include <gtest/gtest.h>

#include "set_up_names.h"

#include "platform/x11/transport.h"
#include "set_up_peer.h"

#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glimwerk::x11 {
namespace {

using namespace std::chrono_literals;
using test::accepted_reply;
using test::ReplyShape;
using test::ScreenShape;

// The size comes from the view and not from a terminator, so a zero byte inside cookie data counts
// like any other byte.
Bytes text_bytes(std::string_view text)
{
    return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Reads a T in this machine's byte order, which is the order the request announces in its first
// byte. The copy avoids a misaligned load, because a field inside a byte buffer need not sit at an
// address fit for T. The caller must see to it that `sizeof(T)` bytes are there.
template <typename T> T native_at(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Parsed from a copy of exactly the reply's size, so ASan sees a read past it.
SetupReply parse_exact(const std::vector<std::uint8_t>& reply)
{
    // A new[] of exactly `size()` bytes has no spare capacity behind it, as a vector may have. An
    // empty reply works too: new[0] is allowed and gives a pointer that must not be read. The copy
    // is freed on return, before the tests look at the result.
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[reply.size()]);
    std::copy(reply.begin(), reply.end(), exact.get());
    return parse_setup_reply(Bytes(exact.get(), reply.size()));
}

// Three cases: no cookie, which leaves the bare 12-byte header, a cookie whose two parts both need
// padding, and sizes at and just past the limits.
TEST(SetupRequest, HoldsByteOrderVersionAndThePaddedCookie)
{
    // The protocol's first byte tells the server how to read the 16-bit fields after it: 'l' for
    // least significant byte first, 'B' for most significant first.
    const char order = std::endian::native == std::endian::little ? 'l' : 'B';
    const SetupRequest bare = setup_request({}, {});
    ASSERT_EQ(bare.size, 12u);
    EXPECT_EQ(bare.bytes[0], order);
    EXPECT_EQ(native_at<std::uint16_t>(&bare.bytes[2]), 11);
    EXPECT_EQ(native_at<std::uint16_t>(&bare.bytes[4]), 0);
    EXPECT_EQ(native_at<std::uint16_t>(&bare.bytes[6]), 0);
    EXPECT_EQ(native_at<std::uint16_t>(&bare.bytes[8]), 0);

    const std::string data = "0123456789abcdefX";  // 17 bytes: padded to 20
    const SetupRequest with = setup_request(text_bytes(cookie_name), text_bytes(data));
    // Each part is padded to a multiple of four by itself: the 18-byte name takes 20 and the 17
    // bytes of data take 20. The data therefore starts at 12 + 20 = 32 and ends at 49, and the
    // whole is 52 bytes. The header states the unpadded lengths, 18 and 17.
    ASSERT_EQ(with.size, 12u + 20 + 20);
    EXPECT_EQ(native_at<std::uint16_t>(&with.bytes[6]), cookie_name.size());
    EXPECT_EQ(native_at<std::uint16_t>(&with.bytes[8]), data.size());
    EXPECT_EQ(std::string(with.bytes.begin() + 12, with.bytes.begin() + 30), cookie_name);
    EXPECT_EQ(with.bytes[30], 0);
    EXPECT_EQ(with.bytes[31], 0);
    EXPECT_EQ(std::string(with.bytes.begin() + 32, with.bytes.begin() + 49), data);
    EXPECT_EQ(with.bytes[49], 0);

    // One byte over either limit gives a request of size 0, not a shortened one.
    EXPECT_EQ(setup_request(text_bytes(std::string(SetupRequest::max_name + 1, 'n')), {}).size, 0u);
    EXPECT_EQ(setup_request({}, text_bytes(std::string(SetupRequest::max_data + 1, 'd'))).size, 0u);
    // Both parts at their limits still fit, and the sum has no room for padding, so each limit has
    // to be a multiple of four.
    EXPECT_EQ(setup_request(text_bytes(std::string(SetupRequest::max_name, 'n')),
                            text_bytes(std::string(SetupRequest::max_data, 'd')))
                  .size,
              12 + SetupRequest::max_name + SetupRequest::max_data);
}

// The base shape for most parser tests. The two screens differ in every field, so a value taken
// from the wrong screen shows up. A depth without visuals stands between two that have some, and
// the vendor's 17 bytes are followed by 3 of padding.
ReplyShape two_screens()
{
    ReplyShape shape;
    shape.vendor = "odd-length vendor";  // 17 bytes: padding follows
    shape.screens = {ScreenShape{0x100, 800, 600, 0x21, 24, {1, 0, 3}},
                     ScreenShape{0x200, 1600, 1200, 0x45, 16, {2}}};
    shape.min_keycode = 9;
    shape.max_keycode = 200;
    shape.maximum_request_length = 4096;
    return shape;
}

// The second screen can only be found by stepping over the first one's depths and visuals, so its
// values also check that the parser's walk through the variable-length lists keeps its place.
TEST(SetupReply, AnAcceptedReplyGivesWhatTheBackendNeeds)
{
    const SetupReply reply = parse_exact(accepted_reply(two_screens()));
    ASSERT_EQ(reply.status, SetupStatus::accepted);
    const x11::Setup& s = reply.setup;
    EXPECT_EQ(s.min_keycode, 9);
    EXPECT_EQ(s.max_keycode, 200);
    EXPECT_EQ(s.maximum_request_length, 4096);
    EXPECT_EQ(s.resource_id_base, 0x00a00000u);
    EXPECT_EQ(s.resource_id_mask, 0x001fffffu);
    ASSERT_EQ(s.screen_count, 2);
    EXPECT_EQ(s.screens[0].root, 0x100u);
    EXPECT_EQ(s.screens[0].width, 800);
    EXPECT_EQ(s.screens[0].height, 600);
    EXPECT_EQ(s.screens[0].root_visual, 0x21u);
    EXPECT_EQ(s.screens[0].root_depth, 24);
    EXPECT_EQ(s.screens[1].root, 0x200u);
    EXPECT_EQ(s.screens[1].width, 1600);
    EXPECT_EQ(s.screens[1].height, 1200);
    EXPECT_EQ(s.screens[1].root_visual, 0x45u);
    EXPECT_EQ(s.screens[1].root_depth, 16);
}

// `change` is applied to a fresh `two_screens()` before the reply is built, so a row states only
// how it differs from that shape.
struct ShapeRow {
    const char* what;
    std::function<void(ReplyShape&)> change;
    SetupStatus expected;
};

// Understated counts must fail as well as overstated ones, because the lists have to end exactly
// where the reply ends. Stating one screen of two leaves the second unread, and stating 1 for the
// vendor skips 4 bytes instead of 20. In the last row 17 + 8 = 25 vendor bytes pad to 28, 8 more
// than sent, and one 8-byte format fewer evens that out, so nothing is left over and the reply is
// accepted.
const ShapeRow shape_rows[] = {
    {"no screens at all", [](ReplyShape& s) { s.screens.clear(); }, SetupStatus::accepted},
    {"no formats, no vendor", [](ReplyShape& s) { s.formats = 0, s.vendor.clear(); }, SetupStatus::accepted},
    {"255 screens", [](ReplyShape& s) { s.screens.assign(255, ScreenShape{}); }, SetupStatus::accepted},
    {"vendor longer than the reply", [](ReplyShape& s) { s.stated_vendor = 65535; }, SetupStatus::malformed},
    {"vendor one word longer", [](ReplyShape& s) { s.stated_vendor = s.vendor.size() + 4; },
     SetupStatus::malformed},
    {"vendor shorter", [](ReplyShape& s) { s.stated_vendor = 1; }, SetupStatus::malformed},
    {"more formats than sent", [](ReplyShape& s) { s.stated_formats = 255; }, SetupStatus::malformed},
    {"fewer formats than sent", [](ReplyShape& s) { s.stated_formats = 1; }, SetupStatus::malformed},
    {"more screens than sent", [](ReplyShape& s) { s.stated_screens = 3; }, SetupStatus::malformed},
    {"fewer screens than sent", [](ReplyShape& s) { s.stated_screens = 1; }, SetupStatus::malformed},
    {"more depths than sent", [](ReplyShape& s) { s.stated_depths = 255; }, SetupStatus::malformed},
    {"fewer depths than sent", [](ReplyShape& s) { s.stated_depths = 0; }, SetupStatus::malformed},
    {"more visuals than sent", [](ReplyShape& s) { s.stated_visuals = 65535; }, SetupStatus::malformed},
    {"fewer visuals than sent", [](ReplyShape& s) { s.stated_visuals = 0; }, SetupStatus::malformed},
    {"length longer than sent", [](ReplyShape& s) { s.stated_words = 65535; }, SetupStatus::malformed},
    {"length shorter than sent", [](ReplyShape& s) { s.stated_words = 10; }, SetupStatus::malformed},
    {"bytes after the last screen", [](ReplyShape& s) { s.trailing = 4; }, SetupStatus::malformed},
    {"protocol 12", [](ReplyShape& s) { s.major = 12; }, SetupStatus::malformed},
    {"keycodes upside down", [](ReplyShape& s) { s.min_keycode = 100, s.max_keycode = 99; },
     SetupStatus::malformed},
    // A lie that the length hides: a later count makes up for an earlier one.
    {"vendor longer, formats fewer",
     [](ReplyShape& s) { s.stated_vendor = s.vendor.size() + 8, s.stated_formats = 1; },
     SetupStatus::accepted},
};

TEST(SetupReply, LyingLengthsAreRefusedWithoutAReadPastTheReply)
{
    for (const ShapeRow& row : shape_rows) {
        SCOPED_TRACE(row.what);
        ReplyShape shape = two_screens();
        row.change(shape);
        EXPECT_EQ(parse_exact(accepted_reply(shape)).status, row.expected);
    }
}

// Covers how the reason text is cleaned and bounded: control characters inside it become spaces,
// line ends at its end are dropped, and at most 255 characters are kept, so 1000 come back as 255.
// A reason said to be 200 bytes long with only 5 sent makes the reply malformed, and its reason
// stays empty.
TEST(SetupReply, RefusalAndAuthenticationCarryTheServersReason)
{
    struct Row {
        const char* what;
        std::vector<std::uint8_t> reply;
        SetupStatus status;
        std::string reason;
    };
    const Row rows[] = {
        {"refused", test::refusal("Authorization required, but no authorization protocol specified\n"),
         SetupStatus::refused, "Authorization required, but no authorization protocol specified"},
        {"refused, no reason", test::refusal(""), SetupStatus::refused, ""},
        {"control characters", test::refusal("Maximum\tnumber\x01of clients\r\n"), SetupStatus::refused,
         "Maximum number of clients"},
        {"a reason longer than kept", test::refusal(std::string(255, 'r')), SetupStatus::refused,
         std::string(255, 'r')},
        {"reason longer than the reply", test::refusal("short", 200), SetupStatus::malformed, ""},
        {"authenticate", test::authentication_request("send more"), SetupStatus::authenticate, "send more"},
        {"authenticate, long reason", test::authentication_request(std::string(1000, 'a')),
         SetupStatus::authenticate, std::string(255, 'a')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const SetupReply reply = parse_exact(row.reply);
        EXPECT_EQ(reply.status, row.status);
        EXPECT_EQ(reply.reason.view(), row.reason);
    }
}

TEST(SetupReply, HeadersThatAreNotRepliesAreMalformed)
{
    // Apart from its first byte this is a well-formed refusal, so only the unknown status can make
    // it malformed.
    std::vector<std::uint8_t> unknown = test::refusal("why");
    unknown[0] = 7;
    // The first three rows are 0, 1 and 7 bytes long, all short of the 8-byte header; the last of
    // them lacks a single byte.
    const std::vector<std::vector<std::uint8_t>> rows = {{}, {1}, {1, 0, 11, 0, 0, 0, 0}, unknown};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size());
        EXPECT_EQ(parse_exact(row).status, SetupStatus::malformed);
    }
}

// Every prefix of a reply, and every byte of it set to 0x00 and 0xff: none
// may be read past (ASan watches); a cut reply is never accepted.
TEST(SetupReply, EveryCutAndEveryChangedByteIsSafe)
{
    const std::vector<std::uint8_t> whole = accepted_reply(two_screens());
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NE(parse_exact(part).status, SetupStatus::accepted) << "cut at " << cut;
        // From 8 bytes on the header is complete and its length field, at offset 6, can be
        // rewritten. Without that, the disagreeing length alone could turn the cut down and the
        // checks on the lists would not be reached.
        if (cut >= 8) {
            // The same cut with a header that agrees with it.
            const auto words = static_cast<std::uint16_t>((cut - 8) / 4);
            std::memcpy(part.data() + 6, &words, 2);
            // The length counts 4-byte words after the header, so bytes beyond a whole word are
            // dropped. A cut at 45 gives (45 - 8) / 4 = 9 words and a part of 8 + 36 = 44 bytes.
            part.resize(8 + std::size_t{words} * 4);
            EXPECT_NE(parse_exact(part).status, SetupStatus::accepted) << "cut at " << cut;
        }
    }
    // No status is expected here, since some changes leave a valid reply, such as another letter
    // in the vendor's name. The check is that parsing ends without a bad read.
    for (std::size_t at = 0; at < whole.size(); ++at)
        for (const std::uint8_t value : {0x00, 0xff}) {
            std::vector<std::uint8_t> changed = whole;
            changed[at] = value;
            static_cast<void>(parse_exact(changed));
        }
}

// The handshake, against a socket pair whose other end plays the server.

Deadline soon() { return Clock::now() + 50ms; }
// For exchanges that should finish by themselves: the limit only matters if one hangs, so a slow
// machine does not fail the test. `soon()` is for waits that may have to run out.
Deadline far_away() { return Clock::now() + 60s; }

const std::string cookie_data = "0123456789abcdef";

// Runs the handshake with the same cookie each time, so tests differ only in the socket's other
// end and the deadline.
SetupReply shake(int fd, Deadline deadline)
{
    return handshake(fd, text_bytes(cookie_name), text_bytes(cookie_data), deadline);
}

TEST(Handshake, AServerThatAcceptsGivesItsSetup)
{
    test::SocketPair pair = test::socket_pair();
    // `heard` and `pair` are used by the peer's thread through references, so they are declared
    // outside the block that holds the peer.
    std::vector<std::uint8_t> heard;
    const std::vector<std::uint8_t> answer = accepted_reply(two_screens());
    SetupReply reply;
    {
        // The peer is joined at the end of this block. Only after that may `heard` be read, as
        // until then the other thread may still be writing to it.
        const test::Peer server([&] {
            heard = test::read_request(pair.server.get());
            test::write_all(pair.server.get(), answer);
        });
        reply = shake(pair.client.get(), far_away());
    }
    EXPECT_EQ(reply.status, SetupStatus::accepted);
    EXPECT_EQ(reply.setup.screen_count, 2);
    const SetupRequest expected = setup_request(text_bytes(cookie_name), text_bytes(cookie_data));
    EXPECT_EQ(heard,
              std::vector<std::uint8_t>(expected.bytes.begin(), expected.bytes.begin() + expected.size));
}

// What the handshake ends with when the stand-in server reads the request or
// not, closes its end after sending or keeps it open, and sends these bytes.
struct ServerRow {
    const char* what;
    SetupStatus expected;
    bool reads;
    bool closes;
    std::vector<std::uint8_t> sends;
    std::string reason{};
};

// Starts from the default one-screen shape, unlike the parser tests, which start from
// `two_screens()`.
std::vector<std::uint8_t> reply_where(const std::function<void(ReplyShape&)>& change)
{
    ReplyShape shape;
    change(shape);
    return accepted_reply(shape);
}

// The header promises 65535 words, 262140 bytes, but only the real reply is sent. `server_rows`
// copies this object and `half_header` while it is being initialised, so both must stay defined
// above it in this file.
const std::vector<std::uint8_t> overlong = reply_where([](ReplyShape& s) { s.stated_words = 65535; });
// Meant for sizes up to that of `bytes`; a larger one would append zeros instead of cutting.
std::vector<std::uint8_t> first_bytes(std::vector<std::uint8_t> bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Four of the header's eight bytes, so the length field at offset 6 never arrives.
const std::vector<std::uint8_t> half_header = first_bytes(accepted_reply({}), 4);

std::vector<std::uint8_t> unknown_status()
{
    std::vector<std::uint8_t> reply = test::refusal("x");
    reply[0] = 9;
    return reply;
}

// Several rows differ only in whether the server closes: with the same bytes sent, an end left
// open leads to `timed_out` and a closed one to `closed`. The lying screen list arrives whole,
// because its header length is right, and is turned down only when it is parsed. Rows without a
// reason expect an empty one.
const ServerRow server_rows[] = {
    {"refuses with a reason", SetupStatus::refused, true, false, test::refusal("Authorization required"),
     "Authorization required"},
    {"asks for authentication", SetupStatus::authenticate, true, false,
     test::authentication_request("XDM says hello"), "XDM says hello"},
    {"stays silent", SetupStatus::timed_out, false, false, {}},
    {"reads and stays silent", SetupStatus::timed_out, true, false, {}},
    {"closes without a word", SetupStatus::closed, false, true, {}},
    {"reads and closes", SetupStatus::closed, true, true, {}},
    {"sends half a header and stalls", SetupStatus::timed_out, false, false, half_header},
    {"promises more than it sends and stalls", SetupStatus::timed_out, true, false, overlong},
    {"promises more than it sends and closes", SetupStatus::closed, true, true, overlong},
    {"answers with a lying screen list", SetupStatus::malformed, true, false,
     reply_where([](ReplyShape& s) { s.stated_depths = 200; })},
    {"answers with an unknown status", SetupStatus::malformed, true, false, unknown_status()},
};

// The server plays its part on its own thread while the handshake runs.
TEST(Handshake, EachServerBehaviourHasItsOutcome)
{
    for (const ServerRow& row : server_rows) {
        SCOPED_TRACE(row.what);
        test::SocketPair pair = test::socket_pair();
        SetupReply reply;
        {
            // The end of the peer's thread does not close the server's socket, which belongs to
            // `pair`. That is what makes a row with `closes` unset stall until the deadline rather
            // than end with a closed connection.
            const test::Peer server([&] {
                if (row.reads)
                    test::read_request(pair.server.get());
                test::write_all(pair.server.get(), row.sends);
                if (row.closes)
                    pair.server.reset();
            });
            reply = shake(pair.client.get(), soon());
        }
        EXPECT_EQ(reply.status, row.expected);
        EXPECT_EQ(reply.reason.view(), row.reason);
    }
}

// Sending the request fails here, yet the refusal already waits in the client's receive buffer.
// The handshake must therefore look for a reply even after a failed send, or the user would lose
// the server's reason. No thread is needed, as the short refusal fits in the socket's buffer.
TEST(Handshake, ARefusalSentBeforeTheServerClosesIsStillRead)
{
    test::SocketPair pair = test::socket_pair();
    test::write_all(pair.server.get(), test::refusal("Maximum number of clients reached"));
    pair.server.reset();  // the request will meet a closed peer
    const SetupReply reply = shake(pair.client.get(), soon());
    EXPECT_EQ(reply.status, SetupStatus::refused);
    EXPECT_EQ(reply.reason.view(), "Maximum number of clients reached");
}

// A server that does not read: the client's buffer is full before the
// request, so the request cannot go and the deadline ends the wait.
TEST(Handshake, AServerThatStopsReadingTimesOut)
{
    test::SocketPair pair = test::socket_pair();
    const std::vector<std::uint8_t> junk(4096, 'j');
    // MSG_DONTWAIT makes send() return -1 once the buffer is full, which ends the loop; a blocking
    // send would hang here, since nobody reads.
    while (send(pair.client.get(), junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
    }
    EXPECT_EQ(shake(pair.client.get(), soon()).status, SetupStatus::timed_out);
}

// With single bytes sent 100 us apart, both the header and the body can arrive over many reads.
// The check on the second screen covers data from the reply's later part. The pauses add up, hence
// the far deadline.
TEST(Handshake, AReplyInManySmallPiecesIsPutTogether)
{
    test::SocketPair pair = test::socket_pair();
    const std::vector<std::uint8_t> answer = accepted_reply(two_screens());
    SetupReply reply;
    {
        const test::Peer server([&] {
            test::read_request(pair.server.get());
            test::write_slowly(pair.server.get(), answer, 1, 100us);
        });
        reply = shake(pair.client.get(), far_away());
    }
    EXPECT_EQ(reply.status, SetupStatus::accepted);
    EXPECT_EQ(reply.setup.screens[1].width, 1600);
}

// A host that takes SIGALRM every 100 us, without SA_RESTART: every wait is
// interrupted many times, and each goes on with the time that is left.
TEST(Handshake, SignalsEvery100MicrosecondsDoNotBreakIt)
{
    // The count is static and may already hold signals from an earlier storm, so the test compares
    // the difference.
    const unsigned long before = test::AlarmStorm::signals_seen();
    const std::vector<std::uint8_t> answer = accepted_reply(two_screens());
    int accepted = 0;
    int timed_out = 0;
    {
        const test::AlarmStorm storm(100us);
        for (int round = 0; round < 20; ++round) {
            test::SocketPair pair = test::socket_pair();
            // Declared after `pair`, so it is destroyed first: the thread is joined before the
            // sockets it uses are closed, in each round.
            const test::Peer server([&] {
                test::read_request(pair.server.get());
                test::write_slowly(pair.server.get(), answer, 7, 300us);
            });
            accepted += shake(pair.client.get(), far_away()).status == SetupStatus::accepted;
        }
        // Nobody answers on this pair. If each interruption started the 20 ms wait afresh, signals
        // 100 us apart would keep it from ever ending; the deadline is a fixed point in time, so
        // it runs out. That wait alone has room for about 200 signals, well above the 100 asked
        // for below.
        test::SocketPair silent = test::socket_pair();
        timed_out += shake(silent.client.get(), Clock::now() + 20ms).status == SetupStatus::timed_out;
    }
    EXPECT_EQ(accepted, 20);
    EXPECT_EQ(timed_out, 1);
    EXPECT_GT(test::AlarmStorm::signals_seen() - before, 100u) << "the storm did not blow";
}

// The socket's whole-buffer transfers, with a peer that does not read, goes
// away, or trickles.
TEST(Transfer, APeerThatDoesNotReadStopsABigWriteAtTheDeadline)
{
    test::SocketPair pair = test::socket_pair();
    const std::vector<std::uint8_t> big(8 << 20, 'b');  // more than any socket buffer
    EXPECT_EQ(send_all(pair.client.get(), big, soon()), Transfer::timed_out);
}

// Both directions must notice the closed peer at once: the deadline is a minute away, so a wait
// for it would give `timed_out` instead of `closed`.
TEST(Transfer, APeerThatWentAwayIsClosedNotASignal)
{
    test::SocketPair pair = test::socket_pair();
    pair.server.reset();
    const std::vector<std::uint8_t> some(100, 's');
    EXPECT_EQ(send_all(pair.client.get(), some, far_away()), Transfer::closed);  // SIGPIPE would end the test
    std::uint8_t into[4];
    EXPECT_EQ(receive_exact(pair.client.get(), into, far_away()), Transfer::closed);
}

// The 9 bytes come in pieces of 2, 2, 2, 2 and 1, so a single read cannot be relied on to fill the
// buffer. The size of `got` says how many bytes to wait for.
TEST(Transfer, ReceiveWaitsForEveryByteAndNoLonger)
{
    test::SocketPair pair = test::socket_pair();
    const std::vector<std::uint8_t> sent{1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<std::uint8_t> got(9);
    {
        const test::Peer server([&] { test::write_slowly(pair.server.get(), sent, 2, 1ms); });
        EXPECT_EQ(receive_exact(pair.client.get(), got, far_away()), Transfer::done);
    }
    EXPECT_EQ(got, sent);
    // All 9 bytes have been taken and the server's end is still open, so a second receive times
    // out rather than reporting a closed peer.
    EXPECT_EQ(receive_exact(pair.client.get(), got, soon()), Transfer::timed_out);
    // An invalid descriptor is an error of its own, told apart from a closed peer and from a
    // deadline that passed.
    EXPECT_EQ(send_all(-1, sent, soon()), Transfer::failed);
}

}  // namespace
}  // namespace glimwerk::x11
