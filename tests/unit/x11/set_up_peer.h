// What the connection set-up's tests stand in for an X server with: set-up
// replies built field by field (and made to lie), a peer thread on the other
// end of a socket, a host that is interrupted by signals, and a count of the
// process's open descriptors.
#pragma once

#include "platform/x11/bytes.h"
#include "platform/x11/descriptor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace glimwerk::x11::test {

std::size_t open_descriptors();

// This machine's name, as local cookies are filed under it.
std::string host_name();

// An authority file's record; the file is the records one after another.
struct AuthorityEntry {
    std::uint16_t family;
    std::string address;
    std::string number;
    std::string name;
    std::string data;
};
std::vector<std::uint8_t> authority_file(const std::vector<AuthorityEntry>& entries);

struct ScreenShape {
    std::uint32_t root = 0x100;
    std::uint16_t width = 1024;
    std::uint16_t height = 768;
    std::uint32_t root_visual = 0x21;
    std::uint8_t root_depth = 24;
    std::vector<std::uint16_t> visuals_per_depth{1, 0, 2};
};

// An accepted set-up reply; every `stated_` field that is set replaces the
// count or length the reply would state for what it holds.
struct ReplyShape {
    std::string vendor = "Glimwerk stand-in";
    std::uint8_t formats = 2;
    std::vector<ScreenShape> screens{ScreenShape{}};
    std::uint16_t major = 11;
    std::uint8_t min_keycode = 8;
    std::uint8_t max_keycode = 255;
    std::uint16_t maximum_request_length = 65535;
    std::uint32_t resource_id_base = 0x00a00000;
    std::uint32_t resource_id_mask = 0x001fffff;

    std::optional<std::uint16_t> stated_vendor;
    std::optional<std::uint8_t> stated_formats;
    std::optional<std::uint8_t> stated_screens;
    std::optional<std::uint8_t> stated_depths;    // of the last screen
    std::optional<std::uint16_t> stated_visuals;  // of the last screen's first depth
    std::optional<std::uint16_t> stated_words;    // the header's length
    std::size_t trailing = 0;                     // bytes after the last screen (counted in the length)
};

std::vector<std::uint8_t> accepted_reply(const ReplyShape& shape);
// Status 0 with the reason; `stated_reason` overrides its length byte.
std::vector<std::uint8_t> refusal(std::string_view reason, std::optional<std::uint8_t> stated_reason = {});
std::vector<std::uint8_t> authentication_request(std::string_view reason);

// Both ends of a stream socket pair: the client's as the set-up makes its
// sockets (non-blocking), the server's blocking, for a peer thread.
struct SocketPair {
    Descriptor client;
    Descriptor server;
};
SocketPair socket_pair();

// Blocking helpers for the peer's side; they retry after signals.
bool write_all(int fd, Bytes data);
bool read_exact(int fd, std::uint8_t* into, std::size_t size);
// A whole set-up request, read as its own lengths say.
std::vector<std::uint8_t> read_request(int fd);

// A server socket listening where a display's server would: the abstract
// name "@/tmp/.X11-unix/X<display>", the socket file of that name, or TCP on
// a loopback address at port 6000 + display. The display number is one
// nobody uses. Blocking, for a peer thread's accept().
class ListeningDisplay {
  public:
    enum class Where { abstract, file, tcp4, tcp6 };
    // Empty (no socket) when the machine cannot listen there.
    explicit ListeningDisplay(Where where, int backlog = 16);
    ~ListeningDisplay();
    ListeningDisplay(const ListeningDisplay&) = delete;
    ListeningDisplay& operator=(const ListeningDisplay&) = delete;

    explicit operator bool() const { return bool(socket_); }
    int fd() const { return socket_.get(); }
    std::uint32_t display() const { return display_; }
    // Accepts one client; an invalid descriptor after `close_listener`.
    Descriptor accept_one() const;
    void close_listener() { socket_.reset(); }

  private:
    Descriptor socket_;
    std::uint32_t display_ = 0;
    std::string file_;
};

// A display number that nothing listens on, in any of those ways.
std::uint32_t unused_display();

// Sends `data` in pieces of `piece` bytes with a pause between them.
bool write_slowly(int fd, Bytes data, std::size_t piece, std::chrono::microseconds pause);

// A thread that plays the server; SIGALRM is blocked in it, so a storm of
// signals lands on the thread under test. Joined when it goes.
class Peer {
  public:
    explicit Peer(std::function<void()> play);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

  private:
    std::thread thread_;
};

// SIGALRM every `period` with a handler that does nothing and is installed
// without SA_RESTART, so every blocking call of the thread under test can be
// interrupted. The previous handler and timer come back at the end.
class AlarmStorm {
  public:
    explicit AlarmStorm(std::chrono::microseconds period);
    ~AlarmStorm();
    AlarmStorm(const AlarmStorm&) = delete;
    AlarmStorm& operator=(const AlarmStorm&) = delete;

    static unsigned long signals_seen();
};

}  // namespace glimwerk::x11::test
