// The authority file: libXau's matching rules over records read with every
// length checked, and the rules for which files are read at all.
#include "platform/x11/authority.h"

#include <gtest/gtest.h>

#include "set_up_names.h"

#include "set_up_peer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace glimwerk::x11 {
namespace {

using test::open_descriptors;

using Entry = test::AuthorityEntry;
using test::authority_file;

// The copy into a.bytes checks nothing, so the string must be no longer than that array. The
// length comes from the string object and not from a terminator, which lets an address hold zero
// bytes.
AuthorityAddress address_of(std::uint16_t family, const std::string& bytes)
{
    AuthorityAddress a;
    a.family = family;
    a.size = bytes.size();
    std::copy(bytes.begin(), bytes.end(), a.bytes.begin());
    return a;
}

// Keeps "no cookie" apart from an empty cookie: nullopt stays nullopt, while a found span of no
// bytes becomes an empty string. Comparing text also makes a failed expectation readable.
std::optional<std::string> as_text(std::optional<Bytes> data)
{
    if (!data)
        return std::nullopt;
    return std::string(data->begin(), data->end());
}

constexpr std::uint16_t local = AuthorityAddress::local;
constexpr std::uint16_t wild = AuthorityAddress::wild;
constexpr std::uint16_t inet = AuthorityAddress::internet;
const std::string mit(cookie_name);
// The length is passed because the second byte is zero: without it the string would end after 0x0a
// and hold one byte instead of the four of 10.0.0.7.
const std::string v4 = std::string("\x0a\x00\x00\x07", 4);

// One lookup: the records of the file in order, then the family, address and display asked for. An
// expected nullopt means that no record may match.
struct MatchRow {
    const char* what;
    std::vector<Entry> entries;
    std::uint16_t family;
    std::string address;
    std::string display;
    std::optional<std::string> expected;
};

// These rows copy mit and v4 while they are being initialised. Objects in one source file are
// initialised in the order they are defined, so both strings have to stay above the table.
const MatchRow match_rows[] = {
    {"the local entry for the display", {{local, "vm", "0", mit, "cookie-0"}}, local, "vm", "0", "cookie-0"},
    {"another display's entry is skipped",
     {{local, "vm", "1", mit, "cookie-1"}, {local, "vm", "0", mit, "cookie-0"}},
     local,
     "vm",
     "0",
     "cookie-0"},
    {"the first match wins",
     {{local, "vm", "0", mit, "first"}, {local, "vm", "0", mit, "second"}},
     local,
     "vm",
     "0",
     "first"},
    {"an empty display number matches every display",
     {{local, "vm", "", mit, "any"}},
     local,
     "vm",
     "42",
     "any"},
    {"the wild family matches every address", {{wild, "", "3", mit, "wild"}}, inet, v4, "3", "wild"},
    {"the wild family still needs the display", {{wild, "", "3", mit, "wild"}}, inet, v4, "4", std::nullopt},
    {"another host name is skipped", {{local, "other", "0", mit, "x"}}, local, "vm", "0", std::nullopt},
    {"another family with the same bytes is skipped",
     {{inet, "vm", "0", mit, "x"}},
     local,
     "vm",
     "0",
     std::nullopt},
    {"a prefix of the address is not the address",
     {{local, "v", "0", mit, "x"}},
     local,
     "vm",
     "0",
     std::nullopt},
    {"other kinds of cookie are skipped",
     {{local, "vm", "0", "XDM-AUTHORIZATION-1", "xdm"}, {local, "vm", "0", mit, "mit"}},
     local,
     "vm",
     "0",
     "mit"},
    {"display numbers compare as text", {{local, "vm", "07", mit, "x"}}, local, "vm", "7", std::nullopt},
    {"an IPv4 entry", {{inet, v4, "0", mit, "remote"}}, inet, v4, "0", "remote"},
    {"an empty file", {}, local, "vm", "0", std::nullopt},
};

// The entries are encoded to bytes first, so a row exercises the record parser together with the
// matching rules. The display goes in as text, which is why "07" and "7" can differ.
TEST(Authority, EntriesMatchByFamilyAddressDisplayAndName)
{
    for (const MatchRow& row : match_rows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::uint8_t> file = authority_file(row.entries);
        EXPECT_EQ(as_text(find_cookie(file, address_of(row.family, row.address), row.display)), row.expected);
    }
}

// The three records differ in display number, so asking for "2" or "3" tells which of them
// survived a cut. With the field sizes used here the first two take 34 bytes each and the last
// takes 36, 104 in all.
TEST(Authority, AFileCutShortIsReadUpToItsLastWholeRecord)
{
    const std::vector<std::uint8_t> whole = authority_file(
        {{local, "vm", "1", mit, "one"}, {local, "vm", "2", mit, "two"}, {local, "vm", "3", mit, "three"}});
    // Records follow one another with nothing between them, so the size of a file with the first
    // two is the offset where the third begins, here 68. It must list the same two records as the
    // whole file does.
    const std::size_t two_records =
        authority_file({{local, "vm", "1", mit, "one"}, {local, "vm", "2", mit, "two"}}).size();
    const AuthorityAddress vm = address_of(local, "vm");
    // Every cut: the records before it are found, the one it falls in is not.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto three = as_text(find_cookie(part, vm, "3"));
        // The loop stops one byte short of the whole file, so the third record is incomplete at
        // each cut, even when only the last byte of its cookie is missing. A partial cookie must
        // not be returned.
        EXPECT_EQ(three, std::nullopt);
        // From 68 bytes on the second record is complete, and a broken record after it must not
        // hide it.
        if (cut >= two_records) {
            EXPECT_EQ(as_text(find_cookie(part, vm, "2")), "two");
        }
    }
    // Shows that the misses in the loop came from the cuts and not from a record that could never
    // match.
    EXPECT_EQ(as_text(find_cookie(whole, vm, "3")), "three");
}

// Both records match the query. Finding "two" would mean that the reader had skipped the bad
// record and picked up again somewhere behind it, so the expected result is no cookie at all.
TEST(Authority, ALyingLengthEndsTheSearch)
{
    struct Row {
        const char* what;
        std::size_t length_at;  // offset of the u16 length made to lie
    };
    // family 2, address length 2 + 2, number 2 + 1, name 2 + 18, data 2 + 3
    const Row rows[] = {{"address", 2}, {"display number", 6}, {"name", 9}, {"data", 29}};
    // The offsets follow from the sizes above: the address length comes after the family at 2, the
    // number length at 2 + 2 + 2 = 6, the name length at 6 + 2 + 1 = 9 and the data length at 9 +
    // 2 + 18 = 29. Changing the display, host or cookie name moves them.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::uint8_t> file =
            authority_file({{local, "vm", "0", mit, "one"}, {local, "vm", "0", mit, "two"}});
        // With both bytes 0xff the length is 65535 in either byte order, far beyond the 68 bytes
        // of this file.
        file[row.length_at] = 0xff;
        file[row.length_at + 1] = 0xff;
        // Copied to a buffer of its exact size, so a read past it is caught by ASan.
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[file.size()]);
        std::copy(file.begin(), file.end(), exact.get());
        EXPECT_EQ(as_text(find_cookie(Bytes(exact.get(), file.size()), address_of(local, "vm"), "0")),
                  std::nullopt);
    }
}

// An empty XAUTHORITY counts as unset and falls back to HOME, but one too long for the buffer does
// not: it gives no path, even with a usable HOME. An empty HOME gives no path either.
TEST(Authority, ThePathComesFromXauthorityElseHome)
{
    struct Row {
        const char* xauthority;
        const char* home;
        const char* expected;  // null: no path
    };
    // Longer than the 4096-byte buffer below, so neither variable can fit when it holds this.
    const std::string long_name(5000, 'a');
    const Row rows[] = {
        {"/tmp/cookies", "/home/u", "/tmp/cookies"},
        {"", "/home/u", "/home/u/.Xauthority"},
        {nullptr, "/home/u", "/home/u/.Xauthority"},
        {nullptr, nullptr, nullptr},
        {nullptr, "", nullptr},
        {long_name.c_str(), "/home/u", nullptr},
        {nullptr, long_name.c_str(), nullptr},
    };
    for (const Row& row : rows) {
        // A null pointer must not reach the std::string constructor, hence the "(unset)" text. The
        // cut to 30 characters keeps the 5000-character names out of the trace.
        SCOPED_TRACE(std::string(row.xauthority ? row.xauthority : "(unset)").substr(0, 30) + " / " +
                     std::string(row.home ? row.home : "(unset)").substr(0, 30));
        std::array<char, 4096> path{};
        const bool found = authority_path(row.xauthority, row.home, path);
        EXPECT_EQ(found, row.expected != nullptr);
        // Both conditions are needed: if a path is found where none was expected, the check above
        // has already reported it, and there is no text to compare with.
        if (found && row.expected != nullptr) {
            EXPECT_STREQ(path.data(), row.expected);
        }
    }
}

// A scratch directory for the file rules, removed with what is in it.
class AuthorityFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/glimwerk-authority-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    // Handles files, FIFOs and directories alike: unlink fails on a directory, and rmdir then
    // takes it. Names that were never created fail both calls without harm. The scratch directory
    // goes last because rmdir needs it empty.
    void TearDown() override
    {
        for (const std::string& path : made_) {
            chmod(path.c_str(), 0700);
            if (unlink(path.c_str()) != 0)
                rmdir(path.c_str());
        }
        rmdir(dir_.c_str());
    }
    // Only reserves a name and notes it for TearDown; the caller creates the file, FIFO or
    // directory, or leaves it missing. The result is a copy because a later call can move the
    // strings in made_.
    std::string path(const char* leaf)
    {
        made_.push_back(dir_ + "/" + leaf);
        return made_.back();
    }
    // The finished file is zeros_before + contents.size() bytes long, with the contents at the
    // very end.
    std::string write_file(const char* leaf, const std::vector<std::uint8_t>& contents,
                           off_t zeros_before = 0)
    {
        std::string p = path(leaf);
        const Descriptor fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // string, so failures here are recorded and the test goes on.
        EXPECT_TRUE(fd);
        // A hole reads as zero bytes and costs no disk.
        EXPECT_EQ(lseek(fd.get(), zeros_before, SEEK_SET), zeros_before);
        EXPECT_EQ(write(fd.get(), contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
        return p;
    }

    const AuthorityAddress vm_ = address_of(local, "vm");
    // The entry is for display 5: the tests ask for 5 to get a hit and for 6 to get a miss.
    const std::vector<std::uint8_t> one_entry_ =
        authority_file({{local, "vm", "5", mit, "0123456789abcdef"}});

  private:
    std::string dir_;
    std::vector<std::string> made_;
};

Deadline far_away() { return Clock::now() + std::chrono::hours(1); }

TEST_F(AuthorityFile, ARegularFileGivesItsCookie)
{
    const std::string p = write_file("good", one_entry_);
    // Counted after the file has been written, so the comparison at the end covers just the two
    // lookups, the one that finds a cookie and the one that does not.
    const std::size_t before = open_descriptors();
    const CookieLookup lookup = read_cookie_file(p.c_str(), vm_, 5, far_away());
    EXPECT_EQ(lookup.status, AuthorityStatus::found);
    EXPECT_EQ(std::string(lookup.cookie.data().begin(), lookup.cookie.data().end()), "0123456789abcdef");
    EXPECT_EQ(read_cookie_file(p.c_str(), vm_, 6, far_away()).status, AuthorityStatus::no_entry);
    EXPECT_EQ(open_descriptors(), before);
}

// Each file that must not be read ends the lookup at once, by its kind or
// size: with an hour's deadline, a wait or a long read would show as a hang
// or as a found cookie, never as these statuses.
TEST_F(AuthorityFile, FilesThatAreNotSaneAreNeverRead)
{
    // Nobody holds this FIFO open for writing, so a plain blocking open for reading would wait for
    // a writer.
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifo_written = path("fifo-with-writer");
    ASSERT_EQ(mkfifo(fifo_written.c_str(), 0600), 0);
    // Opening for both reading and writing does not wait for another process. The descriptor must
    // stay open through the loop, since the bytes in a FIFO are lost once its last user closes it.
    // The valid entry in it would give a cookie if the FIFO were read.
    const Descriptor writer(::open(fifo_written.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(writer);
    ASSERT_EQ(write(writer.get(), one_entry_.data(), one_entry_.size()),
              static_cast<ssize_t>(one_entry_.size()));
    const std::string directory = path("directory");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    // The hole alone is as long as the limit, so the entry puts the file over it by its own
    // length.
    const std::string oversized = write_file("oversized", one_entry_, static_cast<off_t>(max_authority_file));
    const std::string hundred_mb = write_file("hundred-mb", one_entry_, 100 << 20);
    // Exactly the limit: zero records (10 bytes each), a filler record, the entry.
    const std::size_t zeros = (max_authority_file - one_entry_.size() - 10) / 10 * 10;
    std::vector<std::uint8_t> filled = authority_file(
        {{inet, std::string(max_authority_file - one_entry_.size() - zeros - 10, 'f'), "", "", ""}});
    filled.insert(filled.end(), one_entry_.begin(), one_entry_.end());
    // The matching entry is at the very end, so finding it takes a read of the whole file. The
    // records before it have empty names and cannot match.
    const std::string largest = write_file("largest", filled, static_cast<off_t>(zeros));

    struct Row {
        std::string path;
        AuthorityStatus expected;
    };
    const Row rows[] = {
        {"/dev/zero", AuthorityStatus::not_regular},
        {"/dev/null", AuthorityStatus::not_regular},
        {fifo, AuthorityStatus::not_regular},
        {fifo_written, AuthorityStatus::not_regular},
        {directory, AuthorityStatus::not_regular},
        {oversized, AuthorityStatus::too_large},
        {hundred_mb, AuthorityStatus::too_large},
        {largest, AuthorityStatus::found},  // the limit itself is still read
        {path("missing"), AuthorityStatus::no_file},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Taken anew for each row, so a leaked descriptor is reported under the path that caused
        // it.
        const std::size_t before = open_descriptors();
        EXPECT_EQ(read_cookie_file(row.path.c_str(), vm_, 5, far_away()).status, row.expected);
        EXPECT_EQ(open_descriptors(), before);
    }
}

// A file that exists but cannot be opened gives the same status as a missing one.
TEST_F(AuthorityFile, AnUnreadableFileIsNoCookie)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their mode";
    const std::string p = write_file("unreadable", one_entry_);
    ASSERT_EQ(chmod(p.c_str(), 0), 0);
    EXPECT_EQ(read_cookie_file(p.c_str(), vm_, 5, far_away()).status, AuthorityStatus::no_file);
}

TEST_F(AuthorityFile, ADeadlinePassedBeforeTheReadIsNoCookie)
{
    // The file is valid and holds the display asked for, so only the deadline can make the lookup
    // fail.
    const std::string p = write_file("good", one_entry_);
    EXPECT_EQ(read_cookie_file(p.c_str(), vm_, 5, Clock::now() - std::chrono::seconds(1)).status,
              AuthorityStatus::timed_out);
}

// Tests both sides of the limit: max_size + 1 bytes are refused outright and not cut down, while
// exactly max_size bytes come back at full length.
TEST_F(AuthorityFile, ACookieLongerThanAnyRealOneIsRefused)
{
    const std::string p =
        write_file("long", authority_file({{local, "vm", "5", mit, std::string(Cookie::max_size + 1, 'c')}}));
    EXPECT_EQ(read_cookie_file(p.c_str(), vm_, 5, far_away()).status, AuthorityStatus::too_long);
    const std::string q =
        write_file("longest", authority_file({{local, "vm", "5", mit, std::string(Cookie::max_size, 'c')}}));
    EXPECT_EQ(read_cookie_file(q.c_str(), vm_, 5, far_away()).cookie.size, Cookie::max_size);
}

TEST_F(AuthorityFile, TheEnvironmentNamesTheFile)
{
    const std::string p = write_file("from-env", one_entry_);
    const char* saved = std::getenv("XAUTHORITY");
    // The text is copied because setenv may invalidate the pointer from getenv. After that, saved
    // only tells whether the variable was set, so an empty value is put back as empty and an unset
    // one is removed.
    const std::string restore = saved ? saved : "";
    setenv("XAUTHORITY", p.c_str(), 1);
    const CookieLookup lookup = read_cookie(vm_, 5, far_away());
    if (saved)
        setenv("XAUTHORITY", restore.c_str(), 1);
    else
        unsetenv("XAUTHORITY");
    EXPECT_EQ(lookup.status, AuthorityStatus::found);
}

}  // namespace
}  // namespace glimwerk::x11
