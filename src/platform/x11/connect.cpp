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
#include <cstring>
#include <memory>
#include <string>

namespace glimwerk::x11 {

SigpipeGuard::SigpipeGuard()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
}

SigpipeGuard::~SigpipeGuard()
{
    if (failed_ && !sigismember(&previous_, SIGPIPE)) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE)) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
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

namespace {

int milliseconds_left(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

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

    opened.watchdog = std::make_unique<SocketWatchdog>(fd, deadline);
    const Cookie cookie = find_cookie(fd, display);
    xcb_auth_info_t auth{};
    if (cookie) {
        auth.namelen = cookie->name_length;
        auth.name = cookie->name;
        auth.datalen = cookie->data_length;
        auth.data = cookie->data;
    }
    xcb_connection_t* connection = xcb_connect_to_fd(fd, cookie ? &auth : nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);  // libxcb has closed fd already
        opened.watchdog.reset();
        return opened;
    }
    opened.connection = connection;
    return opened;
}

}  // namespace glimwerk::x11
