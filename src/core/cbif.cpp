#include "core/cbif.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "core/case_ins.h"
#include "core/util.h"
#include "core/util_file.h"

namespace Cbif {

namespace {

// zlib counts in 32-bit units; larger ranges are fed in pieces of this size.
constexpr std::int64_t kPiece = std::int64_t{1} << 30;

// Ends a zlib stream whatever way the function leaves.
struct Inflate_guard {
  z_stream* zs;
  ~Inflate_guard() { inflateEnd(zs); }
};
struct Deflate_guard {
  z_stream* zs;
  ~Deflate_guard() { deflateEnd(zs); }
};

// Tops up the stream's input window from [next, end).
void feed_input(z_stream& zs, const unsigned char*& next, const unsigned char* end) {
  if (zs.avail_in == 0 && next < end) {
    std::int64_t n = std::min<std::int64_t>(end - next, kPiece);
    zs.next_in = const_cast<unsigned char*>(next);
    zs.avail_in = static_cast<uInt>(n);
    next += n;
  }
}

}  // namespace

std::int64_t max_expansion(std::int64_t clen) {
  if (clen > (INT64_MAX - 1024) / 1032) return INT64_MAX;
  return clen * 1032 + 1024;
}

void zerr(int code) {
  switch (code) {
    case Z_VERSION_ERROR:
      throw Error("zlib version mismatch!");
    case Z_MEM_ERROR:
      throw std::bad_alloc();
    case Z_DATA_ERROR:
      throw Error("invalid or incomplete deflate data");
    case Z_STREAM_ERROR:
      throw Error("invalid compression level");
    case Z_ERRNO:
      throw Sys_error(std::strerror(errno));
    default:
      return;  // Z_BUF_ERROR and the success codes
  }
}

std::string compress(int level, std::string_view bytes, std::int64_t off, std::int64_t len) {
  if (Util::debug_mode) Util::log_and_print("Begin compress\n");
  if (level < 0 || level > 9 ||
      !Util::range_ok(off, len, static_cast<std::int64_t>(bytes.size())))
    throw Invalid_argument("Gz.compress");

  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) throw std::bad_alloc();
  Deflate_guard guard{&zs};

  std::string out;
  std::int64_t n = (len + 12) + (len + 12) / 1000;
  out.resize(static_cast<std::size_t>(n));
  std::int64_t produced = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data()) + off;
  const unsigned char* in_end = in + len;
  for (;;) {
    feed_input(zs, in, in_end);
    if (produced == n) {
      // zlib wants more room than the first estimate: double it.
      n *= 2;
      out.resize(static_cast<std::size_t>(n));
    }
    std::int64_t room = std::min<std::int64_t>(n - produced, kPiece);
    zs.next_out = reinterpret_cast<unsigned char*>(out.data()) + produced;
    zs.avail_out = static_cast<uInt>(room);
    int rc = deflate(&zs, in == in_end ? Z_FINISH : Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::bad_alloc();
  }
  out.resize(static_cast<std::size_t>(produced));
  return out;
}

void uncompress_into(std::string& out, std::string_view bytes, std::int64_t off,
                     std::int64_t clen, std::int64_t ulen, std::string_view source) {
  if (Util::debug_mode) Util::log_and_print("Begin uncompress\n");
  if (ulen < 0 || !Util::range_ok(off, clen, static_cast<std::int64_t>(bytes.size())))
    throw Invalid_argument("Gz.uncompress");

  z_stream zs{};
  int rc = inflateInit(&zs);
  if (rc != Z_OK) {
    zerr(rc);
    throw std::bad_alloc();
  }
  Inflate_guard guard{&zs};

  // The stated size comes from a file: never allocate more than the stream
  // could possibly produce; the buffer grows only if a stream really does.
  std::int64_t cap = std::min(ulen, max_expansion(clen));
  out.resize(static_cast<std::size_t>(cap));
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data()) + off;
  const unsigned char* in_end = in + clen;
  std::int64_t produced = 0;
  bool complete = false;  // the stream ended with a correct checksum
  for (;;) {
    feed_input(zs, in, in_end);
    if (produced == static_cast<std::int64_t>(out.size())) {
      if (produced < ulen) {
        out.resize(static_cast<std::size_t>(std::min(ulen, std::max<std::int64_t>(produced * 2, 1))));
      } else {
        // The result is full. One more byte of output means the data does
        // not fit; the end of the stream means it fitted exactly.
        unsigned char probe;
        zs.next_out = &probe;
        zs.avail_out = 1;
        for (;;) {
          rc = inflate(&zs, Z_NO_FLUSH);
          if (zs.avail_out == 0) throw Error("uncompress");
          if (rc == Z_STREAM_END) {
            complete = true;
            break;
          }
          if (rc == Z_MEM_ERROR) throw std::bad_alloc();
          if (rc != Z_OK && rc != Z_BUF_ERROR) break;   // damaged
          if (zs.avail_in == 0 && in == in_end) break;  // cut short
          if (rc == Z_BUF_ERROR && zs.avail_in != 0) break;
          feed_input(zs, in, in_end);
        }
        break;
      }
    }
    std::int64_t room = std::min<std::int64_t>(static_cast<std::int64_t>(out.size()) - produced, kPiece);
    zs.next_out = reinterpret_cast<unsigned char*>(out.data()) + produced;
    zs.avail_out = static_cast<uInt>(room);
    rc = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (rc == Z_STREAM_END) {
      complete = true;
      break;
    }
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && (zs.avail_out == 0 || in < in_end)) continue;
    // A data error, a dictionary request, or input exhausted mid-stream: the
    // stream is damaged or truncated.
    break;
  }

  if (complete) {
    if (produced != ulen) throw Error("wrong uncompressed size");
    return;
  }
  if (produced < ulen) {
    // What the stream gave, then zero bytes up to the stated size. A large
    // size beyond anything this stream could produce is not a result worth
    // allocating: the stated size itself is corrupt.
    if (ulen > max_expansion(clen) && ulen > largest_padding)
      throw Error("invalid or incomplete deflate data");
    out.resize(static_cast<std::size_t>(ulen));
    std::fill(out.begin() + produced, out.end(), '\0');
    Util::log_and_print(
        "WARNING: damaged compressed data in [%s]: only %d of %d bytes could be "
        "decompressed, the rest is filled with zero bytes\n",
        source.empty() ? std::string_view("compressed data") : source, produced, ulen);
  }
}

std::string uncompress(std::string_view bytes, std::int64_t off, std::int64_t clen,
                       std::int64_t ulen, std::string_view source) {
  std::string out;
  uncompress_into(out, bytes, off, clen, ulen, source);
  return out;
}

namespace {

// Closes a stdio file when the scope ends, unless closed already.
struct In_file {
  std::FILE* f;
  ~In_file() {
    if (f) std::fclose(f);
  }
};

void fread_check(char* buf, std::size_t size, std::size_t count, std::FILE* f,
                 const std::string& name) {
  if (std::fread(buf, size, count, f) != count)
    throw Error(Util::sprintf("Failed to read %d bytes from file %.256s", size * count, name));
}

std::uint32_t fread_uint(std::FILE* f, const std::string& name) {
  unsigned char b[4];
  fread_check(reinterpret_cast<char*>(b), 1, 4, f, name);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}

// Inflates the rest of `in` into `out`; a zlib result code (0 when the
// stream ended properly).
int inf(std::FILE* in, Util::Out_channel& out) {
  constexpr std::size_t kChunk = 16384;
  z_stream zs{};
  int rc = inflateInit(&zs);
  if (rc != Z_OK) return rc;
  Inflate_guard guard{&zs};
  unsigned char ibuf[kChunk];
  unsigned char obuf[kChunk];
  do {
    std::size_t n = std::fread(ibuf, 1, kChunk, in);
    if (std::ferror(in)) return Z_ERRNO;
    if (n == 0) break;
    zs.next_in = ibuf;
    zs.avail_in = static_cast<uInt>(n);
    do {
      zs.next_out = obuf;
      zs.avail_out = kChunk;
      rc = inflate(&zs, Z_NO_FLUSH);
      if (rc == Z_NEED_DICT) rc = Z_DATA_ERROR;
      if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) return rc;
      out.write(std::string_view(reinterpret_cast<char*>(obuf), kChunk - zs.avail_out));
    } while (zs.avail_out == 0);
  } while (rc != Z_STREAM_END);
  return rc == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

}  // namespace

std::int64_t cbf2bif(const std::string& cbf, const std::string& out) {
  In_file in{Case_ins::unix_fopen(cbf, "rb")};
  if (!in.f) throw Error(Util::sprintf("failure opening file: %.256s", cbf));
  std::unique_ptr<Util::Atomic_file> target;
  try {
    target = std::make_unique<Util::Atomic_file>(out);
  } catch (const Sys_error&) {
    throw Error(Util::sprintf("failure opening file: %.256s", out));
  }
  // From here on, leaving by an error deletes the partial copy (the
  // temporary file) and keeps `out` as it was.
  char sig[8];
  fread_check(sig, 1, 8, in.f, cbf);
  if (std::string_view(sig, 8) != "BIF V1.0")
    throw Error(Util::sprintf("incorrect CBF header for file %.256s", cbf));
  std::uint32_t name_len = fread_uint(in.f, cbf);
  if (name_len == 0 || name_len > 128) throw Error(Util::sprintf("corrupt CBF file %.256s", cbf));
  if (std::fseek(in.f, static_cast<long>(name_len), SEEK_CUR) != 0)
    throw Error(Util::sprintf("failure seeking %d bytes into file %.256s", name_len, cbf));
  std::int64_t ulen = fread_uint(in.f, cbf);
  fread_uint(in.f, cbf);  // the compressed length: the stream says where it ends
  int rc = inf(in.f, target->channel());
  if (rc != Z_OK) {
    zerr(rc);
    throw Error("invalid or incomplete deflate data");
  }
  std::FILE* f = in.f;
  in.f = nullptr;
  if (std::fclose(f) != 0) throw Error(Util::sprintf("failure closing file %.256s", cbf));
  try {
    target->commit();
  } catch (const Sys_error&) {
    throw Error(Util::sprintf("failure closing file %.256s", out));
  }
  return ulen;
}

}  // namespace Cbif
