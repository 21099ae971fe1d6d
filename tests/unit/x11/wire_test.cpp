// Wire against a socket pair standing in for the server: whole writes from
// several threads, a peer that stops reading, one that closes, packets cut
// out of what arrives in pieces, a length that lies, and no memory left.
#include "platform/x11/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {
// While set, every allocation fails, as it does in a process whose address
// space is used up.
bool allocations_fail = false;
}  // namespace

// Replaces the allocator of the whole test program, so the flag may be up only briefly and while
// no other thread runs. A size of 0 asks for 1 byte, because malloc(0) may return null without
// having failed.
void* operator new(std::size_t size)
{
    void* block = allocations_fail ? nullptr : std::malloc(size > 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
// Blocks come from malloc above, so both the plain and the sized form must give them back with
// free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace glimwerk::x11 {
namespace {

using namespace std::chrono_literals;

// The wire gets one end of the pair and the test plays the server on the other. A test that closes
// the server end itself must set server to -1, or the destructor would close that number a second
// time.
struct Pair {
    Pair()
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        wire = std::make_unique<Wire>(fds[0]);
        server = fds[1];
    }
    ~Pair()
    {
        if (server >= 0)
            close(server);
    }
    std::vector<std::uint8_t> read_all() const
    {
        std::vector<std::uint8_t> out;
        std::array<std::uint8_t, 65536> buffer;
        // Stops at the first recv that brings nothing, so it returns what has arrived by now and
        // does not wait for more.
        for (ssize_t n; (n = recv(server, buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0;)
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        return out;
    }
    void send_bytes(const std::vector<std::uint8_t>& bytes) const
    {
        // A short write counts as a failure. ASSERT_ returns from this helper only, not from the
        // test that called it.
        ASSERT_EQ(::send(server, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    std::unique_ptr<Wire> wire;
    int server = -1;
};

// The size must be a multiple of 4, and at least 4 to hold the length at bytes 2 and 3: 36 bytes
// are 9 units. Only the low 16 bits are kept, so 1 << 20 bytes leave 0 there.
std::vector<std::uint8_t> request(std::uint8_t tag, std::size_t size)
{
    std::vector<std::uint8_t> r(size, tag);
    const auto units = static_cast<std::uint16_t>(size / 4);
    std::memcpy(r.data() + 2, &units, 2);
    return r;
}

// Bytes 4 to 7 tell how many four-byte units follow the first 32 bytes: 3000 units make 32 + 12000
// = 12032 bytes.
std::vector<std::uint8_t> packet(std::uint8_t type, std::uint32_t extra_units, std::uint8_t fill)
{
    std::vector<std::uint8_t> p(32 + std::size_t{extra_units} * 4, fill);
    p[0] = type;
    std::memcpy(p.data() + 4, &extra_units, 4);
    return p;
}

TEST(Wire, ASocketTakenWithNoMemoryForItsBufferIsClosed)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    bool threw = false;
    // The flag covers the constructor alone. The checks wait until it is down again, since a
    // failing one has to allocate its message.
    allocations_fail = true;
    try {
        Wire wire(fds[0]);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    allocations_fail = false;
    EXPECT_TRUE(threw);
    char byte;
    // 0 means end of file, so the client's end is closed although the constructor threw. Had it
    // leaked, recv would give -1 with EAGAIN.
    EXPECT_EQ(recv(fds[1], &byte, 1, MSG_DONTWAIT), 0) << "the server's end sees the client gone";
    close(fds[1]);
}

TEST(Wire, CountsTheRequestsThatWentOut)
{
    Pair pair;
    const auto r = request(7, 36);
    EXPECT_EQ(pair.wire->send_whole_or_nothing(r, 1), Sent::sent);
    EXPECT_EQ(pair.wire->send_all(r, 1, Clock::now() + 1s), Sent::sent);
    EXPECT_EQ(pair.wire->requests_written(), 2u);
    EXPECT_EQ(pair.read_all().size(), 72u);
    EXPECT_TRUE(pair.wire->is_local());
}

TEST(Wire, AFullSocketTakesNothingAndAPartlyWrittenBatchIsBroken)
{
    Pair pair;
    const auto r = request(1, 36);
    std::size_t written = 0;
    while (pair.wire->send_whole_or_nothing(r, 1) == Sent::sent)
        written += r.size();
    EXPECT_GT(written, 0u);
    EXPECT_EQ(pair.wire->send_whole_or_nothing(r, 1), Sent::full);
    // Nothing of this request went out before the deadline, so the answer is full and the stream
    // is still intact between requests.
    EXPECT_EQ(pair.wire->send_all(r, 1, Clock::now() + 20ms), Sent::full);  // a peer that does not read
    EXPECT_EQ(pair.wire->requests_written(), written / r.size());
    // Room for part of a big batch only: the rest cannot follow in time.
    std::vector<std::uint8_t> taken(4096);
    ASSERT_GT(recv(pair.server, taken.data(), taken.size(), 0), 0);
    const auto big = request(2, 1 << 20);
    // Here some bytes have gone out and the rest cannot follow. The stream stops inside a request,
    // which makes it broken and not merely full.
    EXPECT_EQ(pair.wire->send_all(big, 1, Clock::now() + 20ms), Sent::broken);
}

TEST(Wire, APeerThatClosedIsBrokenWithoutASignal)
{
    Pair pair;
    close(pair.server);
    pair.server = -1;
    const auto r = request(3, 36);
    EXPECT_EQ(pair.wire->send_whole_or_nothing(r, 1), Sent::broken);  // EPIPE, no SIGPIPE
    EXPECT_EQ(pair.wire->send_all(r, 1, Clock::now() + 1s), Sent::broken);
    EXPECT_FALSE(pair.wire->receive());
}

TEST(Wire, ThreadsWritingAtOnceNeverInterleaveInsideARequest)
{
    Pair pair;
    constexpr int threads = 8, each = 2000;
    std::vector<std::uint8_t> seen;
    std::atomic<bool> done{false};
    // The writers send 8 * 2000 * 108 = 1728000 bytes and retry while the socket is full, so
    // someone has to read alongside them.
    std::thread reader([&] {
        std::array<std::uint8_t, 65536> buffer;
        for (;;) {
            const ssize_t n = recv(pair.server, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0)
                seen.insert(seen.end(), buffer.begin(), buffer.begin() + n);
            else if (done)
                break;
        }
    });
    std::vector<std::thread> writers;
    writers.reserve(threads);
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            // Each thread has its own tag, 0x10 to 0x17, and sends three requests' worth, 108
            // bytes, in one call.
            const auto r = request(static_cast<std::uint8_t>(0x10 + t), std::size_t{36} * 3);
            // Only a batch that was sent counts; a full socket means another round, with
            // begin_unlocked called again before the send.
            for (int i = 0; i < each;) {
                pair.wire->begin_unlocked();
                if (pair.wire->send_unlocked(r, 3) == Sent::sent)
                    ++i;
            }
        });
    for (auto& w : writers)
        w.join();
    pair.wire->quiesce();
    done = true;
    reader.join();
    // The reader may find the socket empty just before the last bytes arrive, then see done and
    // leave. What it missed is picked up here, after the join, when no other thread touches seen.
    seen = [&] {
        auto rest = pair.read_all();
        seen.insert(seen.end(), rest.begin(), rest.end());
        return seen;
    }();
    ASSERT_EQ(seen.size(), std::size_t{threads} * each * 108);
    for (std::size_t at = 0; at < seen.size(); at += 108) {
        const std::uint8_t tag = seen[at];
        // Starts at byte 4 to step over the length field, which does not hold the tag.
        for (std::size_t i = at + 4; i < at + 108; ++i)
            ASSERT_EQ(seen[i], tag) << "a request cut at byte " << at;
    }
    EXPECT_EQ(pair.wire->requests_written(), std::uint64_t{threads} * each * 3);
}

TEST(Wire, PacketsAreCutFromWhatArrivesInPieces)
{
    Pair pair;
    const auto event = packet(34, 0, 0xaa);    // MappingNotify: 32 bytes
    const auto reply = packet(1, 3000, 0xbb);  // a reply longer than one read
    const auto generic = packet(35, 2, 0xcc);  // a generic event: 32 + 8
    std::vector<std::uint8_t> all;
    for (const auto* p : {&event, &reply, &generic})
        all.insert(all.end(), p->begin(), p->end());
    std::size_t sent = 0;
    std::vector<std::size_t> sizes;
    // The pieces add up to 12104 bytes, the same as 32 + 12032 + 40. The first is shorter than a
    // header, the second completes the event and begins the reply, and the last completes both the
    // reply and the generic event.
    for (std::size_t piece : {5u, 30u, 1000u, 7000u, 4069u}) {
        const std::size_t n = std::min(piece, all.size() - sent);
        pair.send_bytes({all.begin() + static_cast<std::ptrdiff_t>(sent),
                         all.begin() + static_cast<std::ptrdiff_t>(sent + n)});
        sent += n;
        ASSERT_TRUE(pair.wire->receive());
        // An empty result means no whole packet is there yet; the bytes already received must be
        // kept for the next round.
        for (Bytes p = pair.wire->next_packet(); !p.empty(); p = pair.wire->next_packet())
            sizes.push_back(p.size());
    }
    ASSERT_EQ(sent, all.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{32, 32 + 12000, 40}));
    EXPECT_FALSE(pair.wire->lied());
}

TEST(Wire, ALengthBeyondAnyRealPacketIsALie)
{
    Pair pair;
    auto header = packet(1, 0, 0);
    // Times 4 this is 2^32, which wraps to 0 in 32 bits: a size computed that way would be 32, and
    // the bare header would pass for a whole packet.
    const std::uint32_t lie = 0x40000000;  // 4 GiB
    std::memcpy(header.data() + 4, &lie, 4);
    pair.send_bytes(header);
    ASSERT_TRUE(pair.wire->receive());
    EXPECT_TRUE(pair.wire->next_packet().empty());
    EXPECT_TRUE(pair.wire->lied());
}

TEST(Wire, ATruncatedPacketIsNeverHandedOutAndReadingDoesNotBlock)
{
    Pair pair;
    auto generic = packet(35, 100, 0);
    // The header announces 32 + 400 = 432 bytes, of which only 100 come.
    generic.resize(100);  // a generic event cut short, and then nothing
    pair.send_bytes(generic);
    const auto start = Clock::now();
    EXPECT_TRUE(pair.wire->receive());
    EXPECT_TRUE(pair.wire->next_packet().empty());
    // A deadline that passes without new bytes is not an error: the peer is still there, so the
    // result stays true.
    EXPECT_TRUE(pair.wire->receive_until(Clock::now() + 50ms));
    EXPECT_TRUE(pair.wire->next_packet().empty());
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_FALSE(pair.wire->lied());
}

}  // namespace
}  // namespace glimwerk::x11
