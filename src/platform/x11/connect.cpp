// Socket, authentication and set-up of an X connection, bounded in time.
#include "platform/x11/connect.h"

#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace glimwerk::x11 {

namespace {

sigset_t only_sigpipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

}  // namespace

SigpipeGuard::SigpipeGuard()
{
    const sigset_t pipe = only_sigpipe();
    pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
}

SigpipeGuard::~SigpipeGuard()
{
    if (failed_ && !sigismember(&previous_, SIGPIPE)) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE)) {
            const sigset_t pipe = only_sigpipe();
            const timespec now{};
            sigtimedwait(&pipe, nullptr, &now);
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

// The watchdog holds a descriptor of its own for the socket: libxcb may
// close its descriptor first, and a shutdown must never reach whatever the
// host opens under a reused number.
SocketWatchdog::SocketWatchdog(int fd, Clock::time_point deadline)
    : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0)), thread_([this, deadline] {
          std::unique_lock<std::mutex> hold(lock_);
          if (!dismissed_.wait_until(hold, deadline, [this] { return done_; }) && fd_ >= 0)
              shutdown(fd_, SHUT_RDWR);
      })
{
}

SocketWatchdog::~SocketWatchdog()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        done_ = true;
    }
    dismissed_.notify_one();
    thread_.join();
    if (fd_ >= 0)
        close(fd_);
}

int milliseconds_left(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

namespace {

// Connects a non-blocking socket, waiting for at most the time left.
bool connect_until(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline)
{
    if (connect(fd, address, length) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    return poll(&p, 1, milliseconds_left(deadline)) == 1 &&
           getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

int new_socket(int family) { return socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// The local server's socket: the abstract name first, as the server listens
// there too, then the file.
int open_local(int display, Clock::time_point deadline)
{
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    for (bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() + 2 > sizeof address.sun_path)
            return -1;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
        // The abstract name's leading zero or the file name's trailing one.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        const int fd = new_socket(AF_UNIX);
        if (fd < 0)
            return -1;
        if (connect_until(fd, reinterpret_cast<const sockaddr*>(&address), length, deadline))
            return fd;
        close(fd);
    }
    return -1;
}

int open_tcp(const char* host, int display, Clock::time_point deadline)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, std::to_string(6000 + display).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = new_socket(a->ai_family);
        if (fd < 0)
            continue;
        if (!connect_until(fd, a->ai_addr, a->ai_addrlen, deadline)) {
            close(fd);
            fd = -1;
            continue;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    freeaddrinfo(found);
    return fd;
}

// Address families of the authority file, as the X protocol numbers them.
constexpr unsigned short family_internet = 0;
constexpr unsigned short family_internet6 = 6;

struct XauthDeleter {
    void operator()(Xauth* a) const { XauDisposeAuth(a); }
};
using Cookie = std::unique_ptr<Xauth, XauthDeleter>;

// The MIT-MAGIC-COOKIE-1 entry for this display: a local or loopback
// connection is filed under the host name, a remote one under its address.
Cookie find_cookie(int fd, int display)
{
    unsigned short family = FamilyLocal;
    std::string address;
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
        if (peer.ss_family == AF_INET) {
            const auto& in = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
            if ((ntohl(in.s_addr) >> 24) != 127) {
                family = family_internet;
                address.assign(reinterpret_cast<const char*>(&in), sizeof in);
            }
        } else if (peer.ss_family == AF_INET6) {
            const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
            if (!IN6_IS_ADDR_LOOPBACK(&in6)) {
                family = family_internet6;
                address.assign(reinterpret_cast<const char*>(&in6), sizeof in6);
            }
        }
    }
    if (family == FamilyLocal) {
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0)
            return nullptr;
        address = host;
    }
    const std::string number = std::to_string(display);
    char magic[] = "MIT-MAGIC-COOKIE-1";
    char* types[] = {magic};
    const int lengths[] = {static_cast<int>(sizeof magic - 1)};
    return Cookie(XauGetBestAuthByAddr(family, static_cast<unsigned>(address.size()), address.data(),
                                       static_cast<unsigned>(number.size()), number.data(), 1, types,
                                       lengths));
}

// Writes all of `data` before the deadline. MSG_NOSIGNAL: a closed peer
// must not raise SIGPIPE.
bool send_until(int fd, const std::string& data, Clock::time_point deadline)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || poll(&p, 1, milliseconds_left(deadline)) != 1)
            return false;
    }
    return true;
}

// Reads exactly `size` bytes before the deadline.
bool receive_until(int fd, char* into, std::size_t size, Clock::time_point deadline)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, into + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (n == 0 || (errno != EAGAIN && errno != EINTR) || poll(&p, 1, milliseconds_left(deadline)) != 1)
            return false;
    }
    return true;
}

void append_padded(std::string& out, const char* data, int size)
{
    out.append(data, static_cast<std::size_t>(size));
    out.append(static_cast<std::size_t>((4 - size % 4) % 4), '\0');
}

template <typename T> void append_native(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// What a client sends first: byte order, protocol 11.0, the cookie.
std::string setup_request(const xcb_auth_info_t& auth)
{
    constexpr std::uint16_t one = 1;
    const bool little_endian = *reinterpret_cast<const std::uint8_t*>(&one) == 1;
    std::string request;
    request += little_endian ? 'l' : 'B';  // our own byte order, as libxcb uses
    request += '\0';
    append_native<std::uint16_t>(request, 11);
    append_native<std::uint16_t>(request, 0);
    append_native<std::uint16_t>(request, static_cast<std::uint16_t>(auth.namelen));
    append_native<std::uint16_t>(request, static_cast<std::uint16_t>(auth.datalen));
    append_native<std::uint16_t>(request, 0);
    append_padded(request, auth.name, auth.namelen);
    append_padded(request, auth.data, auth.datalen);
    return request;
}

// The connection set-up exchange, done here rather than by libxcb: libxcb
// writes a refusing server's reason ("Maximum number of clients reached",
// "Authorization required") to the host's standard error, and waits for the
// answer without a time limit. Returns the server's whole answer when it
// accepts, else an empty string.
std::string handshake(int fd, const std::string& request, Clock::time_point deadline)
{
    if (!send_until(fd, request, deadline))
        return {};
    // status (1 = accepted), reason length, version, length of the rest in 4-byte units
    char header[8];
    if (!receive_until(fd, header, sizeof header, deadline) || header[0] != 1)
        return {};
    std::uint16_t words = 0;
    std::memcpy(&words, header + 6, sizeof words);
    std::string answer(header, sizeof header);
    answer.resize(sizeof header + std::size_t{words} * 4);
    if (!receive_until(fd, answer.data() + sizeof header, answer.size() - sizeof header, deadline))
        return {};
    return answer;
}

// Hands libxcb a connection whose set-up is already done: libxcb makes its
// set-up exchange with a socket pair that replays the server's answer, and
// then the server's own socket takes the pair's place under the same
// descriptor number. The answer is replayed only after libxcb has sent its
// request, as a server would.
xcb_connection_t* adopt(int fd, const std::string& request, const std::string& answer,
                        const xcb_auth_info_t& auth, Clock::time_point deadline)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return nullptr;
    std::thread replay([&] {
        std::string heard(request.size(), '\0');
        if (receive_until(pair[1], heard.data(), heard.size(), deadline))
            send_until(pair[1], answer, deadline);
        shutdown(pair[1], SHUT_RDWR);
    });
    xcb_auth_info_t copy = auth;
    xcb_connection_t* connection = xcb_connect_to_fd(pair[0], &copy);  // closes pair[0] on failure
    replay.join();
    close(pair[1]);
    if (xcb_connection_has_error(connection) || dup3(fd, pair[0], O_CLOEXEC) < 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

}  // namespace

OpenedDisplay open_display(const char* name, Clock::time_point deadline)
{
    OpenedDisplay opened;
    if (name == nullptr || *name == '\0')
        return opened;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(name, &host, &display, &opened.screen) == 0)
        return opened;
    const std::unique_ptr<char, decltype(&std::free)> host_owner(host, &std::free);
    if (display < 0)
        return opened;

    const bool local = *host == '\0' || std::strcmp(host, "unix") == 0;
    const int fd = local ? open_local(display, deadline) : open_tcp(host, display, deadline);
    if (fd < 0)
        return opened;

    const Cookie cookie = find_cookie(fd, display);
    xcb_auth_info_t auth{};
    if (cookie) {
        auth.namelen = cookie->name_length;
        auth.name = cookie->name;
        auth.datalen = cookie->data_length;
        auth.data = cookie->data;
    }
    const std::string request = setup_request(auth);
    const std::string answer = handshake(fd, request, deadline);
    if (!answer.empty()) {
        opened.watchdog = std::make_unique<SocketWatchdog>(fd, deadline);
        opened.connection = adopt(fd, request, answer, auth, deadline);
        if (opened.connection == nullptr)
            opened.watchdog.reset();
    }
    close(fd);  // libxcb holds its own descriptor for the socket now
    return opened;
}

}  // namespace glimwerk::x11
