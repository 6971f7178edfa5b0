/*
 * Computes MD5 digests of strings and files, taking the input in pieces of any size. update()
 * passes whole 64-byte blocks to blocks(), which mixes them into four 32-bit state words, and
 * holds the remainder in a pending buffer until later bytes fill it. finish() sends the padding
 * and the length through update() as well, then writes the state out as 16 bytes. Because the
 * padding changes the state, a context yields one digest only.
 */
#include "core/md5.h"

#include <algorithm>
#include <cstring>

#include "core/util_file.h"

namespace Md5 {

namespace {

// The count must lie between 1 and 31, as a shift by 32 is undefined; the steps below use 4 to 23.
inline std::uint32_t rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Building the word from single bytes gives the same value on any byte order and needs no
// alignment: 01 02 03 04 becomes 0x04030201.
inline std::uint32_t load_le(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The four round functions, in the forms that need the fewest operations.
inline std::uint32_t f(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
// Picks the bit of x where z has a 1 and the bit of y where it has a 0.
inline std::uint32_t g(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (z & (x ^ y)); }
inline std::uint32_t h(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t i(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// The first variable is changed in place, and callers rotate the roles of the four variables
// instead of moving values. It expands to two statements, so it cannot be the body of an if
// without braces.
#define MD5_STEP(fn, a, b, c, d, x, t, s) \
  a += fn(b, c, d) + (x) + (t);          \
  a = rotl(a, s) + b;

}  // namespace

// These are the start values MD5 prescribes. pending_ needs none, because pending_size_ says how
// much of it is valid.
context::context() : state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u} {}

// Reads n * 64 bytes from p; with n of 0 the state is unchanged.
void context::blocks(const unsigned char* p, std::size_t n) {
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (; n > 0; --n, p += 64) {
    std::uint32_t x[16];
    for (int k = 0; k < 16; ++k) x[k] = load_le(p + 4 * k);
    // The values from before the block are added back after its 64 steps, wrapping at 32 bits, so
    // each block builds on the ones before it.
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    // The first round takes the words in order; the next three take word 5k+1, 3k+5 and 7k, modulo
    // 16, for step k from 0. The order, constants and shifts are fixed by MD5, and changing one
    // would change the digests.
    MD5_STEP(f, a, b, c, d, x[0], 0xd76aa478u, 7)
    MD5_STEP(f, d, a, b, c, x[1], 0xe8c7b756u, 12)
    MD5_STEP(f, c, d, a, b, x[2], 0x242070dbu, 17)
    MD5_STEP(f, b, c, d, a, x[3], 0xc1bdceeeu, 22)
    MD5_STEP(f, a, b, c, d, x[4], 0xf57c0fafu, 7)
    MD5_STEP(f, d, a, b, c, x[5], 0x4787c62au, 12)
    MD5_STEP(f, c, d, a, b, x[6], 0xa8304613u, 17)
    MD5_STEP(f, b, c, d, a, x[7], 0xfd469501u, 22)
    MD5_STEP(f, a, b, c, d, x[8], 0x698098d8u, 7)
    MD5_STEP(f, d, a, b, c, x[9], 0x8b44f7afu, 12)
    MD5_STEP(f, c, d, a, b, x[10], 0xffff5bb1u, 17)
    MD5_STEP(f, b, c, d, a, x[11], 0x895cd7beu, 22)
    MD5_STEP(f, a, b, c, d, x[12], 0x6b901122u, 7)
    MD5_STEP(f, d, a, b, c, x[13], 0xfd987193u, 12)
    MD5_STEP(f, c, d, a, b, x[14], 0xa679438eu, 17)
    MD5_STEP(f, b, c, d, a, x[15], 0x49b40821u, 22)

    MD5_STEP(g, a, b, c, d, x[1], 0xf61e2562u, 5)
    MD5_STEP(g, d, a, b, c, x[6], 0xc040b340u, 9)
    MD5_STEP(g, c, d, a, b, x[11], 0x265e5a51u, 14)
    MD5_STEP(g, b, c, d, a, x[0], 0xe9b6c7aau, 20)
    MD5_STEP(g, a, b, c, d, x[5], 0xd62f105du, 5)
    MD5_STEP(g, d, a, b, c, x[10], 0x02441453u, 9)
    MD5_STEP(g, c, d, a, b, x[15], 0xd8a1e681u, 14)
    MD5_STEP(g, b, c, d, a, x[4], 0xe7d3fbc8u, 20)
    MD5_STEP(g, a, b, c, d, x[9], 0x21e1cde6u, 5)
    MD5_STEP(g, d, a, b, c, x[14], 0xc33707d6u, 9)
    MD5_STEP(g, c, d, a, b, x[3], 0xf4d50d87u, 14)
    MD5_STEP(g, b, c, d, a, x[8], 0x455a14edu, 20)
    MD5_STEP(g, a, b, c, d, x[13], 0xa9e3e905u, 5)
    MD5_STEP(g, d, a, b, c, x[2], 0xfcefa3f8u, 9)
    MD5_STEP(g, c, d, a, b, x[7], 0x676f02d9u, 14)
    MD5_STEP(g, b, c, d, a, x[12], 0x8d2a4c8au, 20)

    MD5_STEP(h, a, b, c, d, x[5], 0xfffa3942u, 4)
    MD5_STEP(h, d, a, b, c, x[8], 0x8771f681u, 11)
    MD5_STEP(h, c, d, a, b, x[11], 0x6d9d6122u, 16)
    MD5_STEP(h, b, c, d, a, x[14], 0xfde5380cu, 23)
    MD5_STEP(h, a, b, c, d, x[1], 0xa4beea44u, 4)
    MD5_STEP(h, d, a, b, c, x[4], 0x4bdecfa9u, 11)
    MD5_STEP(h, c, d, a, b, x[7], 0xf6bb4b60u, 16)
    MD5_STEP(h, b, c, d, a, x[10], 0xbebfbc70u, 23)
    MD5_STEP(h, a, b, c, d, x[13], 0x289b7ec6u, 4)
    MD5_STEP(h, d, a, b, c, x[0], 0xeaa127fau, 11)
    MD5_STEP(h, c, d, a, b, x[3], 0xd4ef3085u, 16)
    MD5_STEP(h, b, c, d, a, x[6], 0x04881d05u, 23)
    MD5_STEP(h, a, b, c, d, x[9], 0xd9d4d039u, 4)
    MD5_STEP(h, d, a, b, c, x[12], 0xe6db99e5u, 11)
    MD5_STEP(h, c, d, a, b, x[15], 0x1fa27cf8u, 16)
    MD5_STEP(h, b, c, d, a, x[2], 0xc4ac5665u, 23)

    MD5_STEP(i, a, b, c, d, x[0], 0xf4292244u, 6)
    MD5_STEP(i, d, a, b, c, x[7], 0x432aff97u, 10)
    MD5_STEP(i, c, d, a, b, x[14], 0xab9423a7u, 15)
    MD5_STEP(i, b, c, d, a, x[5], 0xfc93a039u, 21)
    MD5_STEP(i, a, b, c, d, x[12], 0x655b59c3u, 6)
    MD5_STEP(i, d, a, b, c, x[3], 0x8f0ccc92u, 10)
    MD5_STEP(i, c, d, a, b, x[10], 0xffeff47du, 15)
    MD5_STEP(i, b, c, d, a, x[1], 0x85845dd1u, 21)
    MD5_STEP(i, a, b, c, d, x[8], 0x6fa87e4fu, 6)
    MD5_STEP(i, d, a, b, c, x[15], 0xfe2ce6e0u, 10)
    MD5_STEP(i, c, d, a, b, x[6], 0xa3014314u, 15)
    MD5_STEP(i, b, c, d, a, x[13], 0x4e0811a1u, 21)
    MD5_STEP(i, a, b, c, d, x[4], 0xf7537e82u, 6)
    MD5_STEP(i, d, a, b, c, x[11], 0xbd3af235u, 10)
    MD5_STEP(i, c, d, a, b, x[2], 0x2ad7d2bbu, 15)
    MD5_STEP(i, b, c, d, a, x[9], 0xeb86d391u, 21)

    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state_[0] = a;
  state_[1] = b;
  state_[2] = c;
  state_[3] = d;
}

#undef MD5_STEP

void context::update(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  length_ += n;
  // Older bytes must be hashed first. With 60 pending and 10 arriving, 4 complete the block and
  // the other 6 become the new pending bytes.
  if (pending_size_ > 0) {
    std::size_t take = std::min(n, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, p, take);
    pending_size_ += take;
    p += take;
    n -= take;
    if (pending_size_ < sizeof pending_) return;
    blocks(pending_, 1);
    pending_size_ = 0;
  }
  // Whole blocks are hashed straight from the caller's memory without a copy.
  if (n >= 64) {
    blocks(p, n / 64);
    p += n / 64 * 64;
    n %= 64;
  }
  if (n > 0) {
    std::memcpy(pending_, p, n);
    pending_size_ = n;
  }
}

digest context::finish() {
  // Taken before the padding goes through update(), which adds to length_.
  const std::uint64_t bits = length_ * 8;
  // A single 0x80 byte, zeros up to 56 bytes into a block, then the length
  // in bits as 8 little-endian bytes.
  unsigned char tail[72] = {0x80};
  // With 3 bytes pending, pad is 53 and 3 + 53 + 8 fills one block; with 60, pad is 60 and the
  // total is two blocks. The largest pad is 64, at 56 pending, which with the length needs all 72
  // bytes of tail.
  std::size_t pad = (pending_size_ < 56 ? 56 : 120) - pending_size_;
  for (int k = 0; k < 8; ++k) tail[pad + k] = static_cast<unsigned char>(bits >> (8 * k));
  update(std::string_view(reinterpret_cast<const char*>(tail), pad + 8));
  digest d;
  // The padded total is a multiple of 64, so nothing is pending and the state is final. Each word
  // is written lowest byte first.
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j) d[4 * k + j] = static_cast<unsigned char>(state_[k] >> (8 * j));
  return d;
}

digest of_string(std::string_view bytes) {
  context c;
  c.update(bytes);
  return c.finish();
}

digest of_file(const std::string& name) {
  context c;
  // The chunk size does not matter, since update() gives the same state however the bytes are
  // divided.
  Util::read_file_chunks(name, [&](std::string_view bytes) { c.update(bytes); });
  return c.finish();
}

std::string to_hex(const digest& d) {
  static const char hex[] = "0123456789abcdef";
  std::string s;
  s.reserve(32);
  for (unsigned char b : d) {
    // The high half goes first, so 0xAF becomes "af".
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s;
}

}  // namespace Md5
