// Reading what the X server sent, never past what was received. The server
// answers in the client's own byte order (the set-up request says which), so
// fields are read in native order. A read past the end does not fail loudly:
// it yields zero and marks the reader, and the caller checks ok() once at the
// end, so a reply that lies about its lengths is refused as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace glimwerk::x11 {

using Bytes = std::span<const std::uint8_t>;

class ByteReader {
  public:
    explicit ByteReader(Bytes bytes) : bytes_(bytes) {}

    std::uint8_t u8() { return take<std::uint8_t>(); }
    std::uint16_t u16() { return take<std::uint16_t>(); }
    std::uint32_t u32() { return take<std::uint32_t>(); }

    // `size` bytes as they stand; empty (and not ok) when fewer are left.
    Bytes bytes(std::size_t size)
    {
        if (!fits(size))
            return {};
        const Bytes part = bytes_.subspan(offset_, size);
        offset_ += size;
        return part;
    }
    std::string_view text(std::size_t size)
    {
        const Bytes part = bytes(size);
        return {reinterpret_cast<const char*>(part.data()), part.size()};
    }
    void skip(std::size_t size) { static_cast<void>(bytes(size)); }
    // Skips to the next multiple of four bytes from the start, as the
    // protocol pads lists.
    void align4() { skip((4 - offset_ % 4) % 4); }

    std::size_t offset() const { return offset_; }
    std::size_t left() const { return ok_ ? bytes_.size() - offset_ : 0; }
    bool ok() const { return ok_; }

  private:
    bool fits(std::size_t size)
    {
        if (ok_ && size <= bytes_.size() - offset_)
            return true;
        ok_ = false;
        offset_ = bytes_.size();
        return false;
    }
    template <typename T> T take()
    {
        T value{};
        if (fits(sizeof value)) {
            std::memcpy(&value, bytes_.data() + offset_, sizeof value);
            offset_ += sizeof value;
        }
        return value;
    }

    Bytes bytes_;
    std::size_t offset_ = 0;
    bool ok_ = true;
};

}  // namespace glimwerk::x11
