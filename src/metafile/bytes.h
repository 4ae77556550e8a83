// Little-endian fields of a record, read with their bounds checked: a field that does not
// lie wholly inside the bytes reads as 0 and clears ok.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct Bytes {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  mutable bool ok = true;  // false once a read fell outside

  bool has(std::size_t at, std::size_t length) const {
    return at <= size && length <= size - at;
  }
  Bytes sub(std::size_t at, std::size_t length) const {
    if (!has(at, length)) {
      ok = false;
      return Bytes{data, 0};
    }
    return Bytes{data + at, length};
  }
  std::uint8_t u8(std::size_t at) const {
    if (!has(at, 1)) return fail();
    return data[at];
  }
  std::uint16_t u16(std::size_t at) const {
    if (!has(at, 2)) return fail();
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
  }
  std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
  std::uint32_t u32(std::size_t at) const {
    if (!has(at, 4)) return fail();
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16 |
           static_cast<std::uint32_t>(data[at + 3]) << 24;
  }
  std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
  float f32(std::size_t at) const {
    std::uint32_t bits = u32(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  std::uint8_t fail() const {
    ok = false;
    return 0;
  }
};
