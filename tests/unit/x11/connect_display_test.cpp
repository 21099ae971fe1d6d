// The whole set-up for one display name against a stand-in server listening
// where a real one would: what each outcome is called and says, the cookie
// it sends, the screen it picks, and that a failure leaves nothing open.
#include "platform/x11/connect_display.h"

#include <gtest/gtest.h>

#include "set_up_names.h"
#include "set_up_peer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace glimwerk::x11 {
namespace {

using namespace std::chrono_literals;
using test::ListeningDisplay;
using Where = ListeningDisplay::Where;

// XAUTHORITY for the length of a test, put back after it.
class AuthorityFileNamed {
  public:
    // The old value is copied before setenv can invalidate its pointer. The optional keeps an
    // unset variable apart from an empty one, so the destructor restores exactly what was there.
    explicit AuthorityFileNamed(const std::string& path)
    {
        if (const char* old = std::getenv("XAUTHORITY"))
            saved_ = old;
        setenv("XAUTHORITY", path.c_str(), 1);
    }
    ~AuthorityFileNamed()
    {
        if (saved_)
            setenv("XAUTHORITY", saved_->c_str(), 1);
        else
            unsetenv("XAUTHORITY");
    }

  private:
    std::optional<std::string> saved_;
};

// Plain text, so that a test can look for it in the bytes of the request.
const std::string cookie = "fedcba9876543210";

// An authority file holding this machine's cookie for `display`.
std::string write_authority(std::uint32_t display)
{
    // mkstemp writes the final name into this array and creates the file. The caller gets the name
    // and has to unlink it.
    char path[] = "/tmp/glimwerk-cookie-XXXXXX";
    const Descriptor fd(mkstemp(path));
    const std::vector<std::uint8_t> entry =
        test::authority_file({{AuthorityAddress::local, test::host_name(), std::to_string(display),
                               std::string(cookie_name), cookie}});
    EXPECT_EQ(write(fd.get(), entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
    return path;
}

// The widths differ, 800 and 1600, so the width a test reads back tells which screen was picked.
test::ReplyShape two_screens()
{
    test::ReplyShape shape;
    shape.screens = {test::ScreenShape{0x100, 800, 600, 0x21, 24, {1}},
                     test::ScreenShape{0x200, 1600, 1200, 0x45, 24, {1}}};
    return shape;
}

// What the stand-in does with the one client it takes. Null: it never
// accepts, so the client waits in the listen queue unanswered.
using Play = std::function<void(int client, const std::vector<std::uint8_t>& request)>;

// The reply is captured by value, because the callers pass temporaries that are gone before the
// server plays.
Play answer(const std::vector<std::uint8_t>& reply)
{
    return [reply](int client, const std::vector<std::uint8_t>&) {
        test::write_all(client, reply);
        // Stays until the client goes, as a server would.
        std::uint8_t byte;
        while (recv(client, &byte, 1, 0) > 0) {
        }
    };
}

// Holds copies only. The display is closed inside attempt() so that descriptors can be counted,
// and nothing here may refer to it afterwards.
struct Attempt {
    SetupFailure failure;
    std::string message;
    bool socket_open;
    std::size_t screen;
    std::uint16_t screen_width;
    std::vector<std::uint8_t> heard;  // the request the server read
    std::size_t descriptors_before;
    std::size_t descriptors_after;
};

// Connects to `name` with the server playing `play` on `server`, then closes
// everything the run opened and counts descriptors.
Attempt attempt(const ListeningDisplay& server, const std::string& name, const Play& play,
                Clock::duration budget)
{
    Attempt result{};
    // The listening socket already exists at this point, so it is in both counts and does not
    // disturb the comparison.
    result.descriptors_before = test::open_descriptors();
    {
        // Declared before the display, so it is destroyed after it. That order matters: several
        // plays read until the client closes, and would not end while the client's socket was
        // still open.
        std::optional<test::Peer> peer;
        // Without a play nobody calls accept. The kernel still completes the connection from the
        // listen queue, so the client gets as far as waiting for the reply.
        if (play)
            peer.emplace([&] {
                const Descriptor client = server.accept_one();
                result.heard = test::read_request(client.get());
                play(client.get(), result.heard);
            });
        const OpenedDisplay opened = connect_display(name.c_str(), Clock::now() + budget);
        result.failure = opened.failure;
        result.message = opened.message.view();
        result.socket_open = bool(opened.socket);
        result.screen = opened.screen;
        // The screen index means something only after a successful set-up; on failure the list may
        // be empty and must not be indexed.
        result.screen_width = opened.ok() ? opened.setup.screens[opened.screen].width : 0;
        if (opened.ok()) {
            // The socket must be handed over still in non-blocking mode.
            const int flags = fcntl(opened.socket.get(), F_GETFL);
            EXPECT_NE(flags & O_NONBLOCK, 0);
        }
    }  // the client closes first, then the stand-in ends
    result.descriptors_after = test::open_descriptors();
    return result;
}

Deadline far_away() { return Clock::now() + 10s; }

// Three spellings reach the same server: a name without a screen part means screen 0, ".1" picks
// the second screen, and "unix:" means the local socket too.
TEST(ConnectDisplay, ASetUpThatWorksGivesTheSocketSetupAndScreen)
{
    const ListeningDisplay server(Where::abstract);
    ASSERT_TRUE(server);
    const std::string n = std::to_string(server.display());
    const std::string authority = write_authority(server.display());
    // Must live across the whole loop, since connect_display looks up the file named by XAUTHORITY
    // on each attempt.
    const AuthorityFileNamed named(authority);
    for (const auto& [name, screen] :
         {std::pair{":" + n, 0u}, {":" + n + ".1", 1u}, {"unix:" + n + ".0", 0u}}) {
        SCOPED_TRACE(name);
        const Attempt r = attempt(server, name, answer(test::accepted_reply(two_screens())), 10s);
        EXPECT_EQ(r.failure, SetupFailure::none);
        EXPECT_EQ(r.message, "");
        EXPECT_TRUE(r.socket_open);
        EXPECT_EQ(r.screen, screen);
        EXPECT_EQ(r.screen_width, screen == 0 ? 800 : 1600);
        // The cookie for this machine and display went with the request.
        const std::string heard(r.heard.begin(), r.heard.end());
        EXPECT_NE(heard.find(std::string(cookie_name)), std::string::npos);
        EXPECT_NE(heard.find(cookie), std::string::npos);
        EXPECT_EQ(r.descriptors_after, r.descriptors_before);
    }
    unlink(authority.c_str());
}

// A device is refused as an authority file, but that must not stop the connection. The request is
// then just the 12-byte fixed part of the set-up message, with no name or cookie behind it.
TEST(ConnectDisplay, NoCookieMeansARequestWithoutOne)
{
    const ListeningDisplay server(Where::abstract);
    ASSERT_TRUE(server);
    const AuthorityFileNamed named("/dev/zero");
    const Attempt r = attempt(server, ":" + std::to_string(server.display()),
                              answer(test::accepted_reply(two_screens())), 10s);
    EXPECT_EQ(r.failure, SetupFailure::none);
    EXPECT_EQ(r.heard.size(), 12u);
}

TEST(ConnectDisplay, ReachesATcpServerToo)
{
    const ListeningDisplay server(Where::tcp4);
    ASSERT_TRUE(server);
    const Attempt r = attempt(server, "127.0.0.1:" + std::to_string(server.display()),
                              answer(test::accepted_reply(two_screens())), 10s);
    // The message is added to the output because a bare failure kind would not say what went
    // wrong.
    EXPECT_EQ(r.failure, SetupFailure::none) << r.message;
}

// The display number is known only once a server listens, so a row holds just the screen suffix
// and writes %s where the full name belongs.
struct FailureRow {
    const char* what;
    std::string suffix;  // after ":<display>"
    Play play;
    SetupFailure failure;
    std::string message;  // %s stands for the display name
};

// Replaces until no %s is left, searching from the start each time. The name must not contain %s
// itself, or the loop would not end.
std::string expand(const std::string& message, const std::string& name)
{
    std::string out = message;
    for (std::size_t at; (at = out.find("%s")) != std::string::npos;)
        out.replace(at, 2, name);
    return out;
}

TEST(ConnectDisplay, EachFailureIsClassifiedAndSaidAndLeavesNothingOpen)
{
    test::ReplyShape lying;
    // The one change from the default shape, and it has to be enough for the reply to be rejected
    // as malformed.
    lying.stated_vendor = 200;
    // A newline at the end of the server's reason is dropped, and an empty reason becomes "no
    // reason given". A server that hangs up counts as absent, while one that answers badly or
    // refuses is unusable. Silence gives the same result whether or not the connection was
    // accepted.
    const FailureRow rows[] = {
        {"refused", "",
         answer(test::refusal("Authorization required, but no authorization protocol specified\n")),
         SetupFailure::unusable,
         "cannot connect to %s: the server refused the connection: Authorization required, but no "
         "authorization "
         "protocol specified"},
        {"refused without a reason", "", answer(test::refusal("")), SetupFailure::unusable,
         "cannot connect to %s: the server refused the connection: no reason given"},
        {"authenticate", "", answer(test::authentication_request("more")), SetupFailure::unusable,
         "cannot connect to %s: the server asks for an authentication this library does not make: more"},
        {"malformed", "", answer(test::accepted_reply(lying)), SetupFailure::unusable,
         "cannot connect to %s: the server's set-up reply is malformed"},
        {"no such screen", ".2", answer(test::accepted_reply(two_screens())), SetupFailure::unusable,
         "cannot connect to %s: the server has no screen 2"},
        {"closes at once", "", [](int, const std::vector<std::uint8_t>&) {}, SetupFailure::absent,
         "cannot connect to %s: the server closed the connection"},
        {"silent", "", nullptr, SetupFailure::timed_out,
         "cannot connect to %s: the server did not answer within 100 ms"},
        {"accepts and stays silent", "",
         [](int client, const std::vector<std::uint8_t>&) {
             std::uint8_t byte;
             while (recv(client, &byte, 1, 0) > 0) {
             }
         },
         SetupFailure::timed_out, "cannot connect to %s: the server did not answer within 100 ms"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.what);
        // A new server for each row, because the "silent" row leaves its client in the listen
        // queue, where the accept of a later row on the same socket would pick it up.
        const ListeningDisplay server(Where::abstract);
        ASSERT_TRUE(server);
        const std::string name = ":" + std::to_string(server.display()) + row.suffix;
        // This budget is also the figure quoted in the two messages about time running out, so
        // they have to change together.
        const Attempt r = attempt(server, name, row.play, 100ms);
        EXPECT_EQ(r.failure, row.failure);
        EXPECT_EQ(r.message, expand(row.message, name));
        EXPECT_FALSE(r.socket_open);
        EXPECT_EQ(r.descriptors_after, r.descriptors_before);
    }
}

// A refusal says so when the authority file was there but passed over.
TEST(ConnectDisplay, ARefusalSaysWhyTheAuthorityFileGaveNoCookie)
{
    char large[] = "/tmp/glimwerk-large-cookie-XXXXXX";
    {
        const Descriptor fd(mkstemp(large));
        // One byte over the limit, the smallest size that is refused. The file is a hole and takes
        // no real space.
        ASSERT_EQ(ftruncate(fd.get(), static_cast<off_t>(max_authority_file) + 1), 0);
    }
    struct Row {
        std::string file;
        std::string note;
    };
    // A note appears only if a file was there and was passed over. For the path that does not
    // exist the message ends with the server's reason.
    const Row rows[] = {
        {"/dev/zero", " (no cookie sent: /dev/zero is not a regular file)"},
        {"/tmp", " (no cookie sent: /tmp is not a regular file)"},
        {large, std::string(" (no cookie sent: ") + large + " is larger than 1 MiB)"},
        {"/nonexistent/authority", ""},
    };
    const std::string refusal = "Authorization required, but no authorization protocol specified";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const AuthorityFileNamed named(row.file);
        const ListeningDisplay server(Where::abstract);
        ASSERT_TRUE(server);
        const std::string name = ":" + std::to_string(server.display());
        const Attempt r = attempt(server, name, answer(test::refusal(refusal)), 10s);
        EXPECT_EQ(r.failure, SetupFailure::unusable);
        // Only the fixed part goes through expand(); the reason and the note are appended as they
        // are, so a path in them is not searched for %s.
        std::string expected = expand("cannot connect to %s: the server refused the connection: ", name);
        expected += refusal;
        expected += row.note;
        EXPECT_EQ(r.message, expected);
        EXPECT_EQ(r.heard.size(), 12u) << "a request without a cookie";
    }
    unlink(large);
}

// Whatever is wrong with the name, the result is "absent", and only the message tells the cases
// apart.
TEST(ConnectDisplay, NamesThatReachNothingFailAtOnce)
{
    const std::string absent = ":" + std::to_string(test::unused_display());
    const std::string long_name = ":" + std::string(4000, '9');
    struct Row {
        const char* name;
        std::string message;
    };
    // Control characters are shown as "?", and a long name is cut to 64 characters, here the colon
    // and 63 nines, before the dots. Display 59536 would need TCP port 6000 + 59536 = 65536, one
    // more than the highest port, and must not wrap round to port 0.
    const Row rows[] = {
        {nullptr, "DISPLAY is not set"},
        {"", "DISPLAY is not set"},
        {absent.c_str(), "cannot connect to " + absent + ": no X server is listening"},
        {"garbage", "cannot connect to garbage: that is not a display name"},
        {"bad\x01name:0", "cannot connect to bad?name:0: that is not a display name"},
        {"host::0", "cannot connect to host::0: DECnet is not supported"},
        {long_name.c_str(), "cannot connect to :" + std::string(63, '9') + "...: that is not a display name"},
        {"127.0.0.1:59536", "cannot connect to 127.0.0.1:59536: no X server is listening"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name == nullptr ? "(null)" : std::string(row.name).substr(0, 40));
        // Even a name that is rejected early is checked for leaks, since some of these rows get as
        // far as trying to connect.
        const std::size_t before = test::open_descriptors();
        const OpenedDisplay opened = connect_display(row.name, far_away());
        EXPECT_EQ(opened.failure, SetupFailure::absent);
        EXPECT_EQ(opened.message.view(), row.message);
        EXPECT_FALSE(opened.socket);
        EXPECT_EQ(test::open_descriptors(), before);
    }
}

// The set-up still succeeds in a host taking SIGALRM every 100 us, with a
// server that answers in small pieces: each interrupted wait goes on.
TEST(ConnectDisplay, SignalsEvery100MicrosecondsDoNotBreakIt)
{
    const ListeningDisplay server(Where::abstract);
    ASSERT_TRUE(server);
    const std::string authority = write_authority(server.display());
    const AuthorityFileNamed named(authority);
    const std::vector<std::uint8_t> reply = test::accepted_reply(two_screens());
    // Captures reply by reference, which works because both live until the end of the test, after
    // the last attempt.
    const Play slowly = [&](int client, const std::vector<std::uint8_t>&) {
        test::write_slowly(client, reply, 5, 200us);
        std::uint8_t byte;
        while (recv(client, &byte, 1, 0) > 0) {
        }
    };
    // The counter keeps running from one storm to the next, so only the difference belongs to this
    // test.
    const unsigned long before = test::AlarmStorm::signals_seen();
    int succeeded = 0;
    {
        // The inner block ends the storm before the results are checked. It covers all ten rounds,
        // so signals can arrive while connecting, sending the request or reading the reply.
        const test::AlarmStorm storm(100us);
        for (int round = 0; round < 10; ++round)
            succeeded += attempt(server, ":" + std::to_string(server.display()), slowly, 10s).failure ==
                         SetupFailure::none;
    }
    EXPECT_EQ(succeeded, 10);
    // Without this the test could pass with no signal ever delivered, and would then prove nothing
    // about interrupted waits.
    EXPECT_GT(test::AlarmStorm::signals_seen() - before, 100u) << "the storm did not blow";
    unlink(authority.c_str());
}

}  // namespace
}  // namespace glimwerk::x11
