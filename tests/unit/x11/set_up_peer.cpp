// The stand-in server's pieces for the connection set-up's tests.
#include "set_up_peer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <arpa/inet.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <random>
#include <stdexcept>

namespace glimwerk::x11::test {

// Plays the X server's side of a connection set-up inside the test process. Byte builders produce
// authority files and set-up replies, well-formed or with counts that lie, and ListeningDisplay or
// socket_pair() provides the socket they travel over. A Peer runs the server's part on its own
// thread, typically reading the request and then writing a reply whole or in slow pieces.
// AlarmStorm meanwhile interrupts the other threads' system calls, since Peer blocks SIGALRM in
// its own. open_descriptors() counts directory entries, so its result is meant for comparing
// before and after.
std::size_t open_descriptors()
{
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        throw std::runtime_error("cannot list /proc/self/fd");
    std::size_t count = 0;
    // The count includes ".", ".." and the descriptor opendir() itself holds, three more than were
    // open before the call. The surplus is the same each time and cancels out in a comparison.
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    return count;
}

std::string host_name()
{
    char name[256] = {};
    // The last byte stays zero whatever is written, since a name that gets truncated may come back
    // without a terminator.
    gethostname(name, sizeof name - 1);
    return name;
}

namespace {

void put_big_endian(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

}  // namespace

std::vector<std::uint8_t> authority_file(const std::vector<AuthorityEntry>& entries)
{
    std::vector<std::uint8_t> out;
    for (const AuthorityEntry& e : entries) {
        put_big_endian(out, e.family);
        // Every field is a big-endian 16-bit length followed by its bytes, without padding, in
        // this fixed order. A number of "7" becomes 00 01 37.
        for (const std::string* field : {&e.address, &e.number, &e.name, &e.data}) {
            put_big_endian(out, static_cast<std::uint16_t>(field->size()));
            out.insert(out.end(), field->begin(), field->end());
        }
    }
    return out;
}

namespace {

template <typename T> void put(std::vector<std::uint8_t>& out, T value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

void pad(std::vector<std::uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

void set_words(std::vector<std::uint8_t>& out, std::optional<std::uint16_t> stated)
{
    // The length counts four-byte words after the first eight bytes: a 48-byte reply says (48 - 8)
    // / 4 = 10. The division drops a remainder, so callers pad first. A stated value replaces the
    // true one and lets a reply lie about its size.
    const auto words = stated.value_or(static_cast<std::uint16_t>((out.size() - 8) / 4));
    std::memcpy(out.data() + 6, &words, sizeof words);
}

}  // namespace

std::vector<std::uint8_t> accepted_reply(const ReplyShape& shape)
{
    std::vector<std::uint8_t> out;
    out.push_back(1);
    out.push_back(0);
    put<std::uint16_t>(out, shape.major);
    put<std::uint16_t>(out, 0);
    put<std::uint16_t>(out, 0);  // length, set at the end
    put<std::uint32_t>(out, 12101004);
    put(out, shape.resource_id_base);
    put(out, shape.resource_id_mask);
    put<std::uint32_t>(out, 256);
    // The stated counts change only what the header claims. The vendor, formats and screens
    // written below keep their real number, so the two can disagree.
    put(out, shape.stated_vendor.value_or(static_cast<std::uint16_t>(shape.vendor.size())));
    put(out, shape.maximum_request_length);
    out.push_back(shape.stated_screens.value_or(static_cast<std::uint8_t>(shape.screens.size())));
    out.push_back(shape.stated_formats.value_or(shape.formats));
    out.insert(out.end(), {0, 0, 32, 32});
    out.push_back(shape.min_keycode);
    out.push_back(shape.max_keycode);
    put<std::uint32_t>(out, 0);
    out.insert(out.end(), shape.vendor.begin(), shape.vendor.end());
    pad(out);
    for (unsigned f = 0; f < shape.formats; ++f)
        out.insert(out.end(), {static_cast<std::uint8_t>(f == 0 ? 1 : 24),
                               static_cast<std::uint8_t>(f == 0 ? 1 : 32), 32, 0, 0, 0, 0, 0});
    for (std::size_t s = 0; s < shape.screens.size(); ++s) {
        const ScreenShape& screen = shape.screens[s];
        const bool last = s + 1 == shape.screens.size();
        put(out, screen.root);
        put<std::uint32_t>(out, 0x20);        // colormap
        put<std::uint32_t>(out, 0xffffff);    // white
        put<std::uint32_t>(out, 0);           // black
        put<std::uint32_t>(out, 0x00fa8000);  // input masks
        put(out, screen.width);
        put(out, screen.height);
        put<std::uint16_t>(out, 270);
        put<std::uint16_t>(out, 203);
        put<std::uint16_t>(out, 1);
        put<std::uint16_t>(out, 1);
        put(out, screen.root_visual);
        out.push_back(0);
        out.push_back(0);
        out.push_back(screen.root_depth);
        const auto depths = static_cast<std::uint8_t>(screen.visuals_per_depth.size());
        // A false depth count goes on the last screen only. After it come just the trailing bytes
        // and padding, so a reader that believes the count runs off the end instead of into
        // another screen.
        out.push_back(last && shape.stated_depths ? *shape.stated_depths : depths);
        for (std::size_t d = 0; d < screen.visuals_per_depth.size(); ++d) {
            const std::uint16_t visuals = screen.visuals_per_depth[d];
            out.push_back(static_cast<std::uint8_t>(d == 0 ? 24 : d));
            out.push_back(0);
            put(out, last && d == 0 && shape.stated_visuals ? *shape.stated_visuals : visuals);
            put<std::uint32_t>(out, 0);
            for (unsigned v = 0; v < visuals; ++v) {
                put<std::uint32_t>(out, 0x21 + v);
                out.insert(out.end(), {4, 8, 0, 1});
                put<std::uint32_t>(out, 0xff0000);
                put<std::uint32_t>(out, 0x00ff00);
                put<std::uint32_t>(out, 0x0000ff);
                put<std::uint32_t>(out, 0);
            }
        }
    }
    // Trailing bytes are added before the padding and the length, so both take them in: 5 extra
    // bytes become 8 and add two words.
    out.insert(out.end(), shape.trailing, 0);
    pad(out);
    set_words(out, shape.stated_words);
    return out;
}

std::vector<std::uint8_t> refusal(std::string_view reason, std::optional<std::uint8_t> stated_reason)
{
    // The reason's length has one byte here, so the cast keeps only the low eight bits of a longer
    // one. A stated length may differ from the bytes that follow.
    std::vector<std::uint8_t> out{0, stated_reason.value_or(static_cast<std::uint8_t>(reason.size()))};
    put<std::uint16_t>(out, 11);
    put<std::uint16_t>(out, 0);
    put<std::uint16_t>(out, 0);
    out.insert(out.end(), reason.begin(), reason.end());
    pad(out);
    set_words(out, {});
    return out;
}

std::vector<std::uint8_t> authentication_request(std::string_view reason)
{
    // This kind of reply has no field for the reason's length. A reader has only the word count to
    // go by, which includes up to three zeros of padding.
    std::vector<std::uint8_t> out{2, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), reason.begin(), reason.end());
    pad(out);
    set_words(out, {});
    return out;
}

SocketPair socket_pair()
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair failed");
    SocketPair pair{Descriptor(fds[0]), Descriptor(fds[1])};
    // Only the client's end is non-blocking. The server's end must keep blocking, because
    // write_all() and read_exact() treat EAGAIN as a failure like any other.
    fcntl(pair.client.get(), F_SETFL, fcntl(pair.client.get(), F_GETFL) | O_NONBLOCK);
    return pair;
}

bool write_all(int fd, Bytes data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed client into an EPIPE error; otherwise SIGPIPE
        // would by default end the whole test program.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool read_exact(int fd, std::uint8_t* into, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, into + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means that the other end closed before all the bytes came, which counts as a
        // failure just as an error does.
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::uint8_t> read_request(int fd)
{
    std::vector<std::uint8_t> request(12);
    if (!read_exact(fd, request.data(), request.size()))
        return {};
    std::uint16_t name = 0;
    std::uint16_t data = 0;
    std::memcpy(&name, request.data() + 6, 2);
    std::memcpy(&data, request.data() + 8, 2);
    // Name and data are each padded to four bytes, while the header gives their unpadded lengths:
    // 18 and 16 mean 20 + 16 = 36 more bytes, a request of 48.
    const std::size_t rest = (name + 3u) / 4 * 4 + (data + 3u) / 4 * 4;
    request.resize(12 + rest);
    if (!read_exact(fd, request.data() + 12, rest))
        return {};
    return request;
}

bool write_slowly(int fd, Bytes data, std::size_t piece, std::chrono::microseconds pause)
{
    for (std::size_t at = 0; at < data.size(); at += piece) {
        // The last piece may be shorter than the others. A piece of zero would never advance, so
        // it must be positive.
        if (!write_all(fd, data.subspan(at, std::min(piece, data.size() - at))))
            return false;
        std::this_thread::sleep_for(pause);  // sleep_for resumes after a signal
    }
    return true;
}

namespace {

bool bind_unix(int fd, std::uint32_t display, bool abstract, std::string& file)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    // The extra 1 counts the leading zero byte of an abstract name or the terminating one of a
    // file path. An abstract name is compared over its full length, so this has to match what a
    // client passes.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return false;
    // Recorded only once bind() has created the file, so the destructor doesn't remove a socket
    // that belongs to someone else.
    if (!abstract)
        file = path;
    return true;
}

bool file_exists(std::uint32_t display)
{
    return access(("/tmp/.X11-unix/X" + std::to_string(display)).c_str(), F_OK) == 0;
}

// Bound for a moment, and freed again when the probe closes.
bool abstract_free(std::uint32_t display)
{
    std::string none;
    const Descriptor probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return bind_unix(probe.get(), display, true, none);
}

// Far above what servers and test launchers pick: listeners take displays
// 40000..49999, "unused" ones come from 50000..59999, so tests running at the
// same time never take each other's.
std::uint32_t candidate(std::uint32_t first)
{
    static std::mt19937 pick{std::random_device{}()};
    return first + pick() % 10000;
}

}  // namespace

ListeningDisplay::ListeningDisplay(Where where, int backlog)
{
    if (where == Where::abstract || where == Where::file) {
        if (where == Where::file && access("/tmp/.X11-unix", W_OK) != 0)
            return;
        const bool abstract = where == Where::abstract;
        for (unsigned attempt = 0; attempt < 100 && !socket_; ++attempt) {
            const std::uint32_t display = candidate(40000);
            // The other kind of name must be free too, or the client would reach that one.
            if (abstract ? file_exists(display) : !abstract_free(display))
                continue;
            Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            // Another process can take the number between the check and this bind(). That just
            // fails the attempt, and the loop draws a new number.
            if (bind_unix(fd.get(), display, abstract, file_) && listen(fd.get(), backlog) == 0) {
                socket_ = std::move(fd);
                display_ = display;
            }
        }
        return;
    }
    const bool v6 = where == Where::tcp6;
    Descriptor fd(socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage address{};
    socklen_t length = 0;
    if (v6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_loopback;
        length = sizeof in6;
    } else {
        auto& in = reinterpret_cast<sockaddr_in&>(address);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof in;
    }
    // The port was left at zero, so the kernel picks a free one and getsockname() reads it back.
    // On failure the constructor returns with socket_ unset instead of throwing.
    if (!fd || bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        listen(fd.get(), backlog) != 0)
        return;
    const std::uint16_t port = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                        : reinterpret_cast<sockaddr_in&>(address).sin_port);
    // A display over TCP listens on port 6000 plus its number, so port 45123 is display 39123. A
    // lower port has no display number.
    if (port <= 6000)
        return;
    display_ = port - 6000u;
    socket_ = std::move(fd);
}

ListeningDisplay::~ListeningDisplay()
{
    if (!file_.empty())
        unlink(file_.c_str());
}

Descriptor ListeningDisplay::accept_one() const
{
    for (;;) {
        const int fd = accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR)
            continue;
        return Descriptor(fd);
    }
}

std::uint32_t unused_display()
{
    for (;;) {
        const std::uint32_t display = candidate(50000);
        if (abstract_free(display) && !file_exists(display))
            return display;
    }
}

namespace {

sigset_t only_sigalrm()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    return set;
}

}  // namespace

Peer::Peer(std::function<void()> play)
    : thread_([play = std::move(play)] {
          const sigset_t alarm = only_sigalrm();
          // A signal sent to the process goes to a thread that doesn't block it. Blocking SIGALRM
          // here steers the alarms to the code under test and keeps them out of the peer's own
          // calls and pauses.
          pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
          play();
      })
{
}

// Waits for play() to return, so whatever play() uses must outlive the Peer, and a play() stuck in
// a blocking call holds up the test.
Peer::~Peer() { thread_.join(); }

namespace {

// The count is not reset between storms, so a test has to compare it before and after. There is
// room for one saved action and timer, so two storms must not overlap.
std::atomic<unsigned long> alarms{0};
struct sigaction previous_action {};
itimerval previous_timer{};

void count_alarm(int) { alarms.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

AlarmStorm::AlarmStorm(std::chrono::microseconds period)
{
    struct sigaction action {};
    action.sa_handler = count_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: interrupted calls fail with EINTR
    // The handler goes in before the timer starts, because an alarm without one would by default
    // end the process.
    sigaction(SIGALRM, &action, &previous_action);
    // The period goes wholly into the microseconds, which setitimer() accepts only below one
    // second; zero would leave the timer off.
    const timeval every{0, static_cast<suseconds_t>(period.count())};
    const itimerval timer{every, every};
    setitimer(ITIMER_REAL, &timer, &previous_timer);
}

AlarmStorm::~AlarmStorm()
{
    // The timer stops before the handler goes, the reverse of the constructor, so no alarm of this
    // storm meets the default action.
    setitimer(ITIMER_REAL, &previous_timer, nullptr);
    sigaction(SIGALRM, &previous_action, nullptr);
}

unsigned long AlarmStorm::signals_seen() { return alarms.load(); }

}  // namespace glimwerk::x11::test
