// From a display name to a connection whose set-up is done, and a sentence
// saying what went wrong when there is none.
#include "platform/x11/connect_display.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/x11/authority.h"
#include "platform/x11/display_name.h"
#include "platform/x11/transport.h"

namespace glimwerk::x11 {
namespace {

// The display name as the messages quote it: printable and not too long.
struct QuotedName {
    // Room for 64 characters of the name, three dots and the terminator, 68 in all.
    char text[72];
};

// Reads up to the terminator, so `name` must not be null. The text is returned by value; a pointer
// to it is good only as long as that object lives.
QuotedName quoted(const char* name)
{
    constexpr std::size_t shown = 64;
    // Zeroed, so the text is terminated wherever the loop stops.
    QuotedName quoted{};
    std::size_t i = 0;
    for (; name[i] != '\0' && i < shown; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative.
        // Each such byte becomes its own question mark, so a two-byte UTF-8 letter shows as two.
        quoted.text[i] = c < 0x20 || c >= 0x7f ? '?' : name[i];
    }
    // True only if the loop stopped at the limit: a name of exactly 64 characters is shown whole,
    // one of 65 gets the dots.
    if (name[i] != '\0')
        std::snprintf(quoted.text + i, sizeof quoted.text - i, "...");
    return quoted;
}

struct Budget {
    char text[32];
};

// The time the server had, in a person's units: "1 s", "250 ms". The
// caller's budget, less what passed before this call, which rounding to
// 10 ms hides.
Budget budget_text(Clock::duration budget)
{
    Budget out{};
    auto ms = std::chrono::round<std::chrono::milliseconds>(budget).count();
    // Rounds to the nearest 10 ms: 996 becomes 1000 and prints as "1 s". Below 100 ms the value
    // stays exact, as rounding would distort it noticeably.
    if (ms >= 100)
        ms = (ms + 5) / 10 * 10;
    // Only whole seconds print as seconds; 1500 stays "1500 ms". Zero is kept out here, and a
    // deadline already past when the call began prints as "0 ms".
    if (ms > 0 && ms % 1000 == 0)
        std::snprintf(out.text, sizeof out.text, "%lld s", static_cast<long long>(ms / 1000));
    else
        std::snprintf(out.text, sizeof out.text, "%lld ms", static_cast<long long>(ms > 0 ? ms : 0));
    return out;
}

// Records the failure and gives up the socket, so a failed result carries no connection. The
// attribute lets the compiler check the arguments, from the fourth on, against the format, which
// is the third. A message too long for its buffer is cut.
[[gnu::format(printf, 3, 4)]] void fail(OpenedDisplay& opened, SetupFailure failure, const char* format, ...)
{
    opened.failure = failure;
    opened.socket.reset();
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start is just above
    std::vsnprintf(opened.message.text.data(), opened.message.text.size(), format, arguments);
    va_end(arguments);
}

void fail_to_reach(OpenedDisplay& opened, const char* name, const DisplayName& parsed, Reach reach,
                   Clock::duration budget)
{
    const QuotedName shown = quoted(name);
    switch (reach) {
    case Reach::connected: return;
    case Reach::absent:
        return fail(opened, SetupFailure::absent, "cannot connect to %s: no X server is listening",
                    shown.text);
    case Reach::unknown_host:
        // The temporary from quoted() lives until the end of this full expression, so its text is
        // still valid while fail() formats it.
        return fail(opened, SetupFailure::absent, "cannot connect to %s: the host %s is not known",
                    shown.text, quoted(parsed.host.data()).text);
    case Reach::no_resources:
        return fail(opened, SetupFailure::absent, "cannot connect to %s: no socket can be opened",
                    shown.text);
    case Reach::busy:
        return fail(opened, SetupFailure::unusable,
                    "cannot connect to %s: the server accepts no more clients", shown.text);
    case Reach::timed_out:
        return fail(opened, SetupFailure::timed_out,
                    "cannot connect to %s: the server did not answer within %s", shown.text,
                    budget_text(budget).text);
    }
}

struct CookieNote {
    // The longest note just fits: 18 characters of lead-in, 67 of quoted path, a space, 39 for the
    // longest reason and the closing bracket make 126, plus the terminator. A longer reason needs
    // a larger array.
    char text[128];
};

// Why an authority file that is there gave no cookie, for a refusal's
// message: the server's reason ("Authorization required") does not say that
// the file was passed over. Empty when there is no file or it has no entry.
CookieNote cookie_note(AuthorityStatus status)
{
    CookieNote note{};
    const char* why = nullptr;
    switch (status) {
    case AuthorityStatus::found:
    case AuthorityStatus::no_entry:
    case AuthorityStatus::no_file: return note;
    case AuthorityStatus::not_regular: why = "is not a regular file"; break;
    case AuthorityStatus::too_large: why = "is larger than 1 MiB"; break;
    case AuthorityStatus::read_failed: why = "could not be read"; break;
    case AuthorityStatus::timed_out: why = "was not read in time"; break;
    case AuthorityStatus::too_long: why = "holds a cookie longer than any real one"; break;
    }
    // The lookup reports a status but not the path, so the path is worked out again from the same
    // variables. If that fails, the note stays empty.
    std::array<char, 4096> path;
    if (authority_path(std::getenv("XAUTHORITY"), std::getenv("HOME"), path))
        std::snprintf(note.text, sizeof note.text, " (no cookie sent: %s %s)", quoted(path.data()).text, why);
    return note;
}

void fail_set_up(OpenedDisplay& opened, const char* name, const SetupReply& reply, AuthorityStatus cookie,
                 Clock::duration budget)
{
    const QuotedName shown = quoted(name);
    // The pointer leads into `reply`, which belongs to the caller and outlasts the formatting.
    const auto reason = [&] { return reply.reason.size > 0 ? reply.reason.text.data() : "no reason given"; };
    switch (reply.status) {
    case SetupStatus::accepted: return;
    case SetupStatus::refused:
        // The note follows the reason with no space in the format, because it brings its own
        // leading space or is empty.
        return fail(opened, SetupFailure::unusable,
                    "cannot connect to %s: the server refused the connection: %s%s", shown.text, reason(),
                    cookie_note(cookie).text);
    case SetupStatus::authenticate:
        return fail(
            opened, SetupFailure::unusable,
            "cannot connect to %s: the server asks for an authentication this library does not make: %s%s",
            shown.text, reason(), cookie_note(cookie).text);
    case SetupStatus::malformed:
        return fail(opened, SetupFailure::unusable,
                    "cannot connect to %s: the server's set-up reply is malformed", shown.text);
    case SetupStatus::timed_out:
        return fail(opened, SetupFailure::timed_out,
                    "cannot connect to %s: the server did not answer within %s", shown.text,
                    budget_text(budget).text);
    // A server that hangs up without a word is going away (or was killed
    // while we connected): one that starts there next is tried at once.
    case SetupStatus::closed:
        return fail(opened, SetupFailure::absent, "cannot connect to %s: the server closed the connection",
                    shown.text);
    case SetupStatus::failed:
        return fail(opened, SetupFailure::absent, "cannot connect to %s: the connection failed", shown.text);
    }
}

}  // namespace

OpenedDisplay connect_display(const char* name, Deadline deadline) noexcept
{
    // Taken before any work is done: measured later, it would be only the remainder, and the
    // timeout messages would understate how long the server had.
    const Clock::duration budget = deadline - Clock::now();
    OpenedDisplay opened;
    const ParsedName parsed = parse_display_name(name);
    switch (parsed.error) {
    case NameError::none: break;
    // The one message that does not quote the name, since quoted() needs a string to read.
    case NameError::unset: fail(opened, SetupFailure::absent, "DISPLAY is not set"); return opened;
    case NameError::malformed:
        fail(opened, SetupFailure::absent, "cannot connect to %s: that is not a display name",
             quoted(name).text);
        return opened;
    case NameError::decnet:
        fail(opened, SetupFailure::absent, "cannot connect to %s: DECnet is not supported",
             quoted(name).text);
        return opened;
    }

    // Connecting, reading the cookie and the handshake share one deadline: if connecting takes 700
    // ms of 1 s, the other two have 300 ms between them.
    Channel channel = connect_transport(parsed.name, deadline);
    if (channel.reach != Reach::connected) {
        fail_to_reach(opened, name, parsed.name, channel.reach, budget);
        return opened;
    }
    // Handed over before the remaining steps, so that fail() drops the socket if one of them goes
    // wrong.
    opened.socket = std::move(channel.socket);

    // A failed lookup does not end the attempt: the server is asked without a cookie, and the
    // status serves only to explain a refusal. `cookie` must outlive the handshake, which is given
    // a view into it.
    const CookieLookup cookie = read_cookie(channel.authority, parsed.name.display, deadline);
    // Both tests are needed, as a matching record may hold no data. The name and the data are then
    // sent together or both left empty.
    const bool authorize = cookie.status == AuthorityStatus::found && cookie.cookie.present();
    const auto* auth_name = reinterpret_cast<const std::uint8_t*>(cookie_name.data());
    const SetupReply reply =
        handshake(opened.socket.get(), authorize ? Bytes(auth_name, cookie_name.size()) : Bytes(),
                  authorize ? cookie.cookie.data() : Bytes(), deadline);
    if (reply.status != SetupStatus::accepted) {
        fail_set_up(opened, name, reply, cookie.status, budget);
        return opened;
    }
    // Screens count from zero, so a server with one screen has only screen 0. The count is known
    // only from the accepted reply, hence this late check.
    if (parsed.name.screen >= reply.setup.screen_count) {
        fail(opened, SetupFailure::unusable, "cannot connect to %s: the server has no screen %u",
             quoted(name).text, static_cast<unsigned>(parsed.name.screen));
        return opened;
    }
    opened.setup = reply.setup;
    opened.screen = parsed.name.screen;
    opened.failure = SetupFailure::none;
    return opened;
}

}  // namespace glimwerk::x11
