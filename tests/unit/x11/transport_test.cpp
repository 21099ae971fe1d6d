// Reaching a server: the local socket by its abstract name or its file, TCP
// over IPv4 and IPv6, what each failure is called, that no descriptor
// outlives a failure, and what a connection's cookie is filed under.
#include "platform/x11/transport.h"

#include <gtest/gtest.h>

#include "set_up_names.h"
#include "set_up_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace glimwerk::x11 {
namespace {

using namespace std::chrono_literals;
using test::ListeningDisplay;
using Where = ListeningDisplay::Where;

std::string bytes_of(const AuthorityAddress& a)
{
    return std::string(a.address().begin(), a.address().end());
}

// A name that does not parse is recorded as a failure but does not stop the test, because the
// ASSERT_ macros need a function returning void. The caller goes on with whatever name the parser
// left.
DisplayName name_of(const std::string& text)
{
    const ParsedName parsed = parse_display_name(text.c_str());
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.name;
}

Deadline far_away() { return Clock::now() + 10s; }

// Status flags belong to the open file description and close-on-exec to the descriptor itself,
// hence one fcntl call for each.
void expect_set_up_like_ours(int fd)
{
    const int status = fcntl(fd, F_GETFL);
    const int descriptor = fcntl(fd, F_GETFD);
    EXPECT_NE(status & O_NONBLOCK, 0) << "flags " << status;
    EXPECT_NE(descriptor & FD_CLOEXEC, 0) << "flags " << descriptor;
}

TEST(Transport, ReachesTheLocalServerByItsAbstractNameOrItsFile)
{
    for (const Where where : {Where::abstract, Where::file}) {
        SCOPED_TRACE(where == Where::abstract ? "abstract" : "file");
        const ListeningDisplay server(where);
        if (!server) {
            // Recorded without leaving the test, so the other kind of socket is still tried.
            ADD_FAILURE_AT(__FILE__, __LINE__) << "cannot listen; /tmp/.X11-unix missing?";
            continue;
        }
        // Three spellings of one display: for number 5 they are ":5", "unix:5.0" and "local/:5".
        // Each must connect and be filed under the same authority.
        for (const std::string& text :
             {":" + std::to_string(server.display()), "unix:" + std::to_string(server.display()) + ".0",
              "local/:" + std::to_string(server.display())}) {
            SCOPED_TRACE(text);
            // No accept is needed first: connecting to a stream listener completes once the kernel
            // has queued the client.
            const Channel channel = connect_transport(name_of(text), far_away());
            ASSERT_EQ(channel.reach, Reach::connected);
            expect_set_up_like_ours(channel.socket.get());
            EXPECT_EQ(channel.authority.family, AuthorityAddress::local);
            EXPECT_EQ(bytes_of(channel.authority), test::host_name());
        }
    }
}

TEST(Transport, ReachesATcpServerOverIpv4AndIpv6)
{
    struct Row {
        Where where;
        const char* form;  // printf form of the name around the display number
    };
    // "::1:%u" has no brackets, so for display 3 the text is "::1:3" and only the last colon parts
    // the host from the number. The last row pairs an inet6 name with an IPv4 listener.
    const Row rows[] = {
        {Where::tcp4, "127.0.0.1:%u"},     {Where::tcp4, "inet/127.0.0.1:%u.0"},
        {Where::tcp4, "tcp/:%u"},          {Where::tcp4, "localhost:%u"},
        {Where::tcp6, "[::1]:%u"},         {Where::tcp6, "::1:%u"},
        {Where::tcp6, "inet6/[::1]:%u.1"}, {Where::tcp4, "inet6/localhost:%u"},
    };
    for (const Row& row : rows) {
        const ListeningDisplay server(row.where);
        if (!server) {
            // A missing IPv6 loopback skips only its own rows, whereas FAIL returns from the whole
            // test.
            if (row.where == Where::tcp6)
                continue;  // a machine without IPv6 loopback
            FAIL() << "cannot listen on 127.0.0.1";
        }
        char text[64];
        std::snprintf(text, sizeof text, row.form, static_cast<unsigned>(server.display()));
        SCOPED_TRACE(text);
        const Channel channel = connect_transport(name_of(text), far_away());
        // Only an absent server under the name localhost is excused. A numeric address, or any
        // other outcome, still has to pass the assertion below.
        if (row.where == Where::tcp4 && channel.reach == Reach::absent &&
            std::string(text).find("localhost") != std::string::npos)
            continue;  // localhost resolved to ::1 only
        ASSERT_EQ(channel.reach, Reach::connected);
        expect_set_up_like_ours(channel.socket.get());
        // Starts at 0 so that a getsockopt that fails and writes nothing cannot pass for the
        // expected 1.
        int nodelay = 0;
        socklen_t size = sizeof nodelay;
        getsockopt(channel.socket.get(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &size);
        EXPECT_EQ(nodelay, 1);
        // Loopback is this machine, filed under its name.
        EXPECT_EQ(channel.authority.family, AuthorityAddress::local);
        EXPECT_EQ(bytes_of(channel.authority), test::host_name());
    }
}

// A listener whose queue of waiting clients is full: a local server that is
// there but takes nobody now.
std::vector<Descriptor> fill_backlog(const ListeningDisplay& server)
{
    // The clients are handed back still connected; the caller keeps the vector for as long as it
    // relies on the queue being full.
    std::vector<Descriptor> waiting;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(server.display());
    // The name goes in one byte late: the zero left at sun_path[0] is what marks a Linux abstract
    // address.
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    // Every byte counted here is part of an abstract name, so trailing zeros must stay out. For
    // display 7 the path has 17 characters and the length is 2 + 1 + 17 = 20.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    // With the queue full, a non-blocking connect fails at once instead of waiting, and that ends
    // the loop; 64 is only an upper bound.
    for (int i = 0; i < 64; ++i) {
        Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
            break;
        waiting.push_back(std::move(fd));
    }
    return waiting;
}

TEST(Transport, FailuresAreNamedAndLeaveNoDescriptorOpen)
{
    const ListeningDisplay full(Where::abstract, 0);
    ASSERT_TRUE(full);
    const std::vector<Descriptor> waiting = fill_backlog(full);
    ListeningDisplay closed_tcp(Where::tcp4);
    ASSERT_TRUE(closed_tcp);
    const std::uint32_t closed_port_display = closed_tcp.display();
    closed_tcp.close_listener();  // the port is free again, and nobody listens on it

    struct Row {
        std::string name;
        Reach expected;
    };
    // Display n is served on TCP port 6000 + n, so 59535 is the last number that has a port. 59536
    // gives 65536, which would become 0 if cut to 16 bits.
    const Row rows[] = {
        {":" + std::to_string(test::unused_display()), Reach::absent},
        {"127.0.0.1:" + std::to_string(closed_port_display), Reach::absent},
        {"127.0.0.1:59536", Reach::absent},  // port 65536: none
        {":" + std::to_string(full.display()), Reach::busy},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Counted anew for each row, after the listener and its waiting clients are open, so a
        // difference can only come from the connection attempt.
        const std::size_t before = test::open_descriptors();
        const Channel channel = connect_transport(name_of(row.name), far_away());
        EXPECT_EQ(channel.reach, row.expected);
        EXPECT_FALSE(channel.socket);
        EXPECT_EQ(test::open_descriptors(), before);
    }
}

// A peer address of `family` (AF_INET or AF_INET6) written as `text`.
sockaddr_storage peer(int family, const char* text)
{
    sockaddr_storage storage{};
    storage.ss_family = static_cast<sa_family_t>(family);
    void* address = family == AF_INET
                        ? static_cast<void*>(&reinterpret_cast<sockaddr_in&>(storage).sin_addr)
                        : static_cast<void*>(&reinterpret_cast<sockaddr_in6&>(storage).sin6_addr);
    // inet_pton writes network byte order straight into the member chosen above and returns 1 only
    // for well-formed text; port and scope stay zero.
    EXPECT_EQ(inet_pton(family, text, address), 1) << text;
    return storage;
}

TEST(Transport, TheCookieIsFiledUnderTheHostNameOrThePeersAddress)
{
    sockaddr_storage unix_peer{};
    unix_peer.ss_family = AF_UNIX;
    struct Row {
        const char* what;
        sockaddr_storage peer;
        std::uint16_t family;
        std::string bytes;
    };
    // The raw addresses are given with explicit lengths because they may hold zero bytes: without
    // the 4, "\x0a\0\0\x07" would end after its first byte. A mapped address is filed by its last
    // four bytes, as plain IPv4.
    const Row rows[] = {
        {"a local socket", unix_peer, AuthorityAddress::local, "myhost"},
        {"IPv4 loopback", peer(AF_INET, "127.0.0.1"), AuthorityAddress::local, "myhost"},
        {"anywhere in 127/8", peer(AF_INET, "127.3.2.1"), AuthorityAddress::local, "myhost"},
        {"IPv4", peer(AF_INET, "192.168.7.9"), AuthorityAddress::internet,
         std::string("\xc0\xa8\x07\x09", 4)},
        {"IPv6 loopback", peer(AF_INET6, "::1"), AuthorityAddress::local, "myhost"},
        {"IPv6", peer(AF_INET6, "2001:db8::7"), AuthorityAddress::internet6,
         std::string("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x07", 16)},
        {"IPv4-mapped IPv6", peer(AF_INET6, "::ffff:10.0.0.7"), AuthorityAddress::internet,
         std::string("\x0a\0\0\x07", 4)},
        {"IPv4-mapped loopback", peer(AF_INET6, "::ffff:127.0.0.1"), AuthorityAddress::local, "myhost"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const AuthorityAddress a = authority_address(reinterpret_cast<const sockaddr*>(&row.peer), "myhost");
        EXPECT_EQ(a.family, row.family);
        EXPECT_EQ(bytes_of(a), row.bytes);
    }
    // The upper limit itself is allowed: a name of exactly max_size bytes must come back whole.
    const std::string longest(AuthorityAddress::max_size, 'h');
    EXPECT_EQ(bytes_of(authority_address(reinterpret_cast<const sockaddr*>(&unix_peer), longest)), longest);
}

}  // namespace
}  // namespace glimwerk::x11
