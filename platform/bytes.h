// Little-endian byte codec: every file of the system stores its numbers
// low byte first. Header-only and dependency-free, so that the tools can
// use it without linking the platform runtime.
//
// The pointer forms take any one-byte type (char, unsigned char, uint8_t,
// std::byte); the string forms address a byte of a std::string buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace platform::le {

template <class B>
concept Byte = sizeof(B) == 1 && (std::is_integral_v<B> || std::is_same_v<B, std::byte>);

template <Byte B>
constexpr uint8_t get_u8(const B* p) {
  return static_cast<uint8_t>(p[0]);
}
template <Byte B>
constexpr int8_t get_i8(const B* p) {
  return static_cast<int8_t>(get_u8(p));
}
template <Byte B>
constexpr uint16_t get_u16(const B* p) {
  return static_cast<uint16_t>(get_u8(p) | (get_u8(p + 1) << 8));
}
template <Byte B>
constexpr int16_t get_i16(const B* p) {
  return static_cast<int16_t>(get_u16(p));
}
template <Byte B>
constexpr uint32_t get_u32(const B* p) {
  return static_cast<uint32_t>(get_u8(p)) | (static_cast<uint32_t>(get_u8(p + 1)) << 8) |
         (static_cast<uint32_t>(get_u8(p + 2)) << 16) | (static_cast<uint32_t>(get_u8(p + 3)) << 24);
}
template <Byte B>
constexpr int32_t get_i32(const B* p) {
  return static_cast<int32_t>(get_u32(p));
}

template <Byte B>
constexpr void put_u8(B* p, uint8_t v) {
  p[0] = static_cast<B>(v);
}
template <Byte B>
constexpr void put_i8(B* p, int8_t v) {
  put_u8(p, static_cast<uint8_t>(v));
}
template <Byte B>
constexpr void put_u16(B* p, uint16_t v) {
  put_u8(p, static_cast<uint8_t>(v));
  put_u8(p + 1, static_cast<uint8_t>(v >> 8));
}
template <Byte B>
constexpr void put_i16(B* p, int16_t v) {
  put_u16(p, static_cast<uint16_t>(v));
}
template <Byte B>
constexpr void put_u32(B* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) put_u8(p + i, static_cast<uint8_t>(v >> (8 * i)));
}
template <Byte B>
constexpr void put_i32(B* p, int32_t v) {
  put_u32(p, static_cast<uint32_t>(v));
}

// ---- std::string buffers; `at` must leave room for the value ------------

inline uint8_t get_u8(const std::string& b, std::size_t at) { return get_u8(b.data() + at); }
inline uint16_t get_u16(const std::string& b, std::size_t at) { return get_u16(b.data() + at); }
inline int16_t get_i16(const std::string& b, std::size_t at) { return get_i16(b.data() + at); }
inline uint32_t get_u32(const std::string& b, std::size_t at) { return get_u32(b.data() + at); }
inline int32_t get_i32(const std::string& b, std::size_t at) { return get_i32(b.data() + at); }

inline void put_u8(std::string& b, std::size_t at, uint8_t v) { put_u8(b.data() + at, v); }
inline void put_u16(std::string& b, std::size_t at, uint16_t v) { put_u16(b.data() + at, v); }
inline void put_i16(std::string& b, std::size_t at, int16_t v) { put_i16(b.data() + at, v); }
inline void put_u32(std::string& b, std::size_t at, uint32_t v) { put_u32(b.data() + at, v); }
inline void put_i32(std::string& b, std::size_t at, int32_t v) { put_i32(b.data() + at, v); }

}  // namespace platform::le

// High byte first: keys that compare as bytes in the order of their values.
namespace platform::be {

template <le::Byte B>
constexpr void put_u16(B* p, uint16_t v) {
  le::put_u8(p, static_cast<uint8_t>(v >> 8));
  le::put_u8(p + 1, static_cast<uint8_t>(v));
}
template <le::Byte B>
constexpr uint64_t get_u64(const B* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | le::get_u8(p + i);
  return v;
}

}  // namespace platform::be
