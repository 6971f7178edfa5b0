#include "core/biff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "core/case_ins.h"
#include "core/cbif.h"
#include "core/errors.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/util_file.h"

namespace Biff {

// ---------------------------------------------------------------------------
// The open file

class Open_file {
 public:
  explicit Open_file(int fd) : fd_(fd) {}
  ~Open_file() { close(); }
  Open_file(const Open_file&) = delete;
  Open_file& operator=(const Open_file&) = delete;
  int fd() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int biff::descriptor() const { return file ? file->fd() : -1; }

void close(biff& b) {
  if (b.file) b.file->close();
}

namespace {

constexpr std::int64_t kCopyBuffer = 10240;
constexpr std::int64_t kTileSize = 5120;

[[noreturn]] void out_of_bounds() { throw Invalid_argument("index out of bounds"); }

// The failure of a read that finds fewer bytes than it needs, raised before
// reading when the directory or the file size already shows it.
[[noreturn]] void short_read(std::int64_t have, std::int64_t want, const std::string& name) {
  throw Failure(Util::sprintf("read %d of %d bytes from [%s]", std::max<std::int64_t>(have, 0),
                              want, name));
}

// Checks that [off, off + len) lies inside the archive's file.
void check_in_file(const biff& b, std::int64_t off, std::int64_t len) {
  if (off < 0 || len < 0) out_of_bounds();
  if (!Util::range_ok(off, len, b.file_size))
    short_read(std::min(len, b.file_size - off), len, b.filename);
}

// Reads exactly `count` bytes at `off`.
void read_at(const biff& b, std::int64_t off, std::int64_t count, char* buf) {
  int fd = b.descriptor();
  if (fd < 0) throw Failure(Util::sprintf("BIFF [%s] is closed", b.filename));
  if (::lseek(fd, static_cast<off_t>(off), SEEK_SET) < 0) throw sys_error(b.filename);
  Util::my_read(count, fd, buf, b.filename);
}

inline std::int64_t i32_at(std::string_view s, std::int64_t off) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + off;
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                   (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
}
inline int u16_at(std::string_view s, std::int64_t off) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + off;
  return p[0] | (p[1] << 8);
}

// The directory's size from the header's counts, checked to be sane.
std::int64_t directory_size(std::int64_t nfiles, std::int64_t ntiles, std::int64_t foff) {
  if (nfiles < 0 || ntiles < 0 || foff < 0) out_of_bounds();
  return foff + 16 * nfiles + 20 * ntiles;
}

// Decodes the entries of a directory held in `dir`.
void decode_directory(biff& b, std::string_view dir, std::int64_t nfiles, std::int64_t ntiles,
                      std::int64_t foff) {
  b.files.reserve(static_cast<std::size_t>(nfiles));
  b.tilesets.reserve(static_cast<std::size_t>(ntiles));
  const std::int64_t toff = foff + 16 * nfiles;
  for (std::int64_t i = 0; i < ntiles; ++i) {
    std::int64_t e = toff + 20 * i;
    b.tilesets.push_back({i32_at(dir, e), i32_at(dir, e + 4), i32_at(dir, e + 8),
                          i32_at(dir, e + 12), u16_at(dir, e + 16)});
  }
  for (std::int64_t i = 0; i < nfiles; ++i) {
    std::int64_t e = foff + 16 * i;
    b.files.push_back({i32_at(dir, e), i32_at(dir, e + 4), i32_at(dir, e + 8), u16_at(dir, e + 12)});
  }
}

void load_normal_biff(biff& b, std::string_view header) {
  Stats::time("unmarshal BIFF", [&] {
    if (header.size() < 20) short_read(static_cast<std::int64_t>(header.size()), 20, b.filename);
    std::int64_t nfiles = i32_at(header, 8);
    std::int64_t ntiles = i32_at(header, 12);
    std::int64_t foff = i32_at(header, 16);
    std::int64_t need = directory_size(nfiles, ntiles, foff);
    check_in_file(b, 0, need);
    std::string dir(static_cast<std::size_t>(need), '\0');
    read_at(b, 0, need, dir.data());
    decode_directory(b, dir, nfiles, ntiles, foff);
    Util::log_or_print("[%s] %d bytes, %d files, %d tilesets\n", b.filename, b.file_size, nfiles,
                       ntiles);
  });
}

void load_compressed_biff(biff& b) {
  Stats::time("unmarshal compressed BIFF", [&] {
    std::string header = read_compressed_biff(b, 0, 20);
    std::int64_t nfiles = i32_at(header, 8);
    std::int64_t ntiles = i32_at(header, 12);
    std::int64_t foff = i32_at(header, 16);
    std::int64_t need = directory_size(nfiles, ntiles, foff);
    std::string dir = read_compressed_biff(b, 0, need);
    decode_directory(b, dir, nfiles, ntiles, foff);
    Util::log_or_print("[%s] %d bytes (compressed), %d files, %d tilesets\n", b.filename,
                       b.file_size, nfiles, ntiles);
  });
}

// Runs `f`; on a failure reports `what` (unless quiet) and passes it on.
template <class F>
auto reporting(bool quiet, const char* what, const biff& b, std::int64_t index, F&& f)
    -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    if (!quiet) Util::log_and_print(what, b.filename, index);
    throw;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The block reader of compressed archives

class Block_reader {
 public:
  struct block {
    std::int64_t pos;   // of its 8-byte header in the file
    std::int64_t uoff;  // of its first byte in the decompressed archive
    std::int64_t dlen;  // decompressed length
    std::int64_t clen;  // compressed length
  };

  void read(const biff& b, std::int64_t start, std::int64_t length, const sink& s) {
    if (start < 0 || length < 0 || start > INT64_MAX - length) out_of_bounds();
    if (length == 0) return;
    const std::int64_t end = start + length;
    // The first block that holds a byte of the range.
    auto first = std::upper_bound(blocks_.begin(), blocks_.end(), start,
                                  [](std::int64_t v, const block& k) { return v < k.uoff + k.dlen; });
    std::size_t i = static_cast<std::size_t>(first - blocks_.begin());
    if (i == blocks_.size()) {
      while (blocks_.empty() || blocks_.back().uoff + blocks_.back().dlen <= start) walk(b);
      i = blocks_.size() - 1;
    }
    for (;;) {
      const block k = blocks_[i];
      if (k.uoff >= end) break;
      const std::string& data = inflate_block(b, i);
      std::int64_t from = std::max(start, k.uoff) - k.uoff;
      std::int64_t to = std::min(end, k.uoff + k.dlen) - k.uoff;
      if (to > from) s(std::string_view(data).substr(static_cast<std::size_t>(from),
                                                     static_cast<std::size_t>(to - from)));
      if (k.uoff + k.dlen >= end) break;
      if (++i == blocks_.size()) walk(b);
    }
  }

 private:
  // Reads the header of the next block, extending the table.
  void walk(const biff& b) {
    const std::int64_t p = next_pos_;
    if (!Util::range_ok(p, 8, b.file_size)) short_read(b.file_size - p, 8, b.filename);
    char h[8];
    read_at(b, p, 8, h);
    std::string_view hv(h, 8);
    std::int64_t dlen = i32_at(hv, 0);
    std::int64_t clen = i32_at(hv, 4);
    // Negative sizes would walk backwards or stand still for ever; a
    // decompressed size no zlib stream of that length can reach is no block.
    if (dlen < 0 || clen < 0 || dlen > clen * 1032 + 1024)
      throw Failure(Util::sprintf(
          "BIFC [%s] is corrupt: block %d at offset %d claims %d bytes compressed to %d",
          b.filename, blocks_.size(), p, dlen, clen));
    if (!Util::range_ok(p + 8, clen, b.file_size)) short_read(b.file_size - p - 8, clen, b.filename);
    blocks_.push_back({p, next_uoff_, dlen, clen});
    next_pos_ = p + 8 + clen;
    next_uoff_ += dlen;
  }

  // The decompressed bytes of block i; the last one is kept, since entries
  // read in order mostly fall into the block read before.
  const std::string& inflate_block(const biff& b, std::size_t i) {
    if (cached_ == static_cast<std::int64_t>(i)) return data_;
    cached_ = -1;
    const block& k = blocks_[i];
    packed_.resize(static_cast<std::size_t>(k.clen));
    read_at(b, k.pos + 8, k.clen, packed_.data());
    Cbif::uncompress_into(data_, packed_, 0, k.clen, k.dlen, b.filename);
    cached_ = static_cast<std::int64_t>(i);
    return data_;
  }

  std::vector<block> blocks_;
  std::int64_t next_pos_ = 12;
  std::int64_t next_uoff_ = 0;
  std::int64_t cached_ = -1;
  std::string packed_;
  std::string data_;
};

void read_compressed_biff_internal(const biff& b, std::int64_t start, std::int64_t length,
                                   const sink& s) {
  if (!b.blocks) throw Failure(Util::sprintf("BIFF [%s] is not compressed", b.filename));
  b.blocks->read(b, start, length, s);
}

std::string read_compressed_biff(const biff& b, std::int64_t start, std::int64_t length) {
  std::string out;
  // The length comes from a directory: reserve only what is plausible; the
  // buffer grows with the data that really decompresses.
  out.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, std::int64_t{1} << 24)));
  read_compressed_biff_internal(b, start, length, [&](std::string_view piece) { out += piece; });
  return out;
}

// ---------------------------------------------------------------------------
// Opening

biff load_biff(const std::string& filename) {
  try {
    biff b;
    b.filename = filename;
    struct stat st;
    if (Case_ins::unix_stat(filename, &st) != 0) throw sys_error(filename);
    b.file_size = static_cast<std::int64_t>(st.st_size);
    int fd = Case_ins::unix_open(filename, O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw sys_error(filename);
    // Owned from here on: any failure below closes it.
    b.file = std::make_shared<Open_file>(fd);
    char buf[20];
    std::int64_t got = 0;
    while (got < 20) {
      ssize_t n = ::read(fd, buf + got, static_cast<std::size_t>(20 - got));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw sys_error(filename);
      }
      if (n == 0) break;
      got += n;
    }
    if (got < 8) throw Failure("not a valid BIFF file (wrong sig)");
    std::string_view sig(buf, 8);
    if (sig == "BIFCV1.0") {
      b.compressed = true;
      b.blocks = std::make_shared<Block_reader>();
      load_compressed_biff(b);
    } else if (sig == "BIFFV1  ") {
      load_normal_biff(b, std::string_view(buf, static_cast<std::size_t>(got)));
    } else {
      throw Failure("BIFF file signature unsupported: " + std::string(sig));
    }
    return b;
  } catch (...) {
    Util::log_and_print("ERROR: BIFF [%s] cannot be loaded: %s\n", filename, printed_current_error());
    throw;
  }
}

// ---------------------------------------------------------------------------
// Reading

void check_file(const biff& b, std::int64_t index, bool quiet) {
  const auto n = static_cast<std::int64_t>(b.files.size());
  if (index >= 0 && index < n) return;
  if (!quiet)
    Util::log_and_print(
        "ERROR: BIFF [%s] has file entries 0--%d, cannot extract file at entry %d (this BIFF and "
        "your KEY file don't match)\n",
        b.filename, n - 1, index);
  throw Failure("invalid biff file entry");
}

void check_tile(const biff& b, std::int64_t index, bool quiet) {
  const auto n = static_cast<std::int64_t>(b.tilesets.size());
  if (index >= 0 && index < n) return;
  if (!quiet)
    Util::log_and_print(
        "ERROR: BIFF [%s] has tileset entries 0--%d, cannot extract tileset at entry %d (this "
        "BIFF and your KEY file don't match)\n",
        b.filename, n - 1, index);
  throw Failure("invalid biff tileset entry");
}

namespace {

// The bytes [off, off + len) of the archive, appended to `out`.
void read_range_into(const biff& b, std::int64_t off, std::int64_t len, std::string& out) {
  if (b.compressed) {
    if (len < 0) out_of_bounds();
    const std::size_t at = out.size();
    out.reserve(at + static_cast<std::size_t>(std::min<std::int64_t>(len, std::int64_t{1} << 24)));
    read_compressed_biff_internal(b, off, len, [&](std::string_view piece) { out += piece; });
    if (static_cast<std::int64_t>(out.size() - at) < len)
      short_read(static_cast<std::int64_t>(out.size() - at), len, b.filename);
    return;
  }
  check_in_file(b, off, len);
  std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(len));
  read_at(b, off, len, out.data() + at);
}

// The data range of a tileset entry.
std::pair<std::int64_t, std::int64_t> tile_range(const tileset_entry& t) {
  if (t.tile_count < 0 || t.tile_size < 0) out_of_bounds();
  return {t.offset, t.tile_count * t.tile_size};
}

}  // namespace

std::string extract_file(const biff& b, std::int64_t index, bool quiet) {
  return reporting(quiet, "ERROR: BIFF [%s]: unable to extract file %d\n", b, index, [&] {
    check_file(b, index, quiet);
    const file_entry& e = b.files[static_cast<std::size_t>(index)];
    std::string out;
    read_range_into(b, e.offset, e.size, out);
    return out;
  });
}

std::string extract_tis(const biff& b, std::int64_t index, bool quiet) {
  return reporting(quiet, "ERROR: BIFF [%s]: unable to extract tileset %d\n", b, index, [&] {
    check_tile(b, index, quiet);
    const tileset_entry& t = b.tilesets[static_cast<std::size_t>(index)];
    auto [off, len] = tile_range(t);
    std::string out = "TIS V1  ";
    Util::add_int(out, t.tile_count);
    Util::add_int(out, t.tile_size);
    Util::add_int(out, 24);
    Util::add_int(out, 64);
    read_range_into(b, off, len, out);
    return out;
  });
}

namespace {

// The range of the entry a copy streams, checked against the directory.
std::pair<std::int64_t, std::int64_t> copy_range(const biff& b, std::int64_t index, bool tileset) {
  if (tileset) {
    check_tile(b, index, false);
    return tile_range(b.tilesets[static_cast<std::size_t>(index)]);
  }
  check_file(b, index, false);
  const file_entry& e = b.files[static_cast<std::size_t>(index)];
  return {e.offset, e.size};
}

}  // namespace

namespace {

// Streams an entry to `out` (a channel or a file being rewritten): the
// pieces of a compressed archive as they come, a plain archive's range by
// `copy_plain` (descriptor, offset, length).
template <class Out, class Copy_plain>
void stream_entry(const biff& b, std::int64_t index, bool tileset, Out& out, Copy_plain&& copy_plain) {
  reporting(false, "ERROR: BIFF [%s]: unable to extract-copy file %d\n", b, index, [&] {
    auto [off, len] = copy_range(b, index, tileset);
    if (b.compressed) {
      std::int64_t written = 0;
      read_compressed_biff_internal(b, off, len, [&](std::string_view piece) {
        out.write(piece);
        written += static_cast<std::int64_t>(piece.size());
      });
      if (written < len) short_read(written, len, b.filename);
      return;
    }
    check_in_file(b, off, len);
    if (b.descriptor() < 0) throw Failure(Util::sprintf("BIFF [%s] is closed", b.filename));
    copy_plain(b.descriptor(), off, len);
  });
}

}  // namespace

void copy_file(const biff& b, std::int64_t index, Util::Atomic_file& out, bool tileset) {
  stream_entry(b, index, tileset, out, [&](int fd, std::int64_t off, std::int64_t len) {
    out.copy_from(fd, off, len, b.filename);
  });
}

void copy_file(const biff& b, std::int64_t index, Util::Out_channel& out, bool tileset) {
  stream_entry(b, index, tileset, out, [&](int fd, std::int64_t off, std::int64_t len) {
    char buf[kCopyBuffer];
    if (::lseek(fd, static_cast<off_t>(off), SEEK_SET) < 0) throw sys_error(b.filename);
    for (std::int64_t left = len; left > 0;) {
      std::int64_t n = std::min(left, kCopyBuffer);
      Util::my_read(n, fd, buf, b.filename);
      out.write(std::string_view(buf, static_cast<std::size_t>(n)));
      left -= n;
    }
  });
}

// ---------------------------------------------------------------------------
// Compressed single-stream archives

std::pair<std::string, std::int64_t> decompress_cbf(const std::string& cbf,
                                                     const std::string& cache_dir,
                                                     const std::string& archive_name) {
  std::string name = Case_ins::backslash_to_slash(archive_name);
  bool unsafe = name.empty() || name[0] == '/';
  for (std::size_t at = 0; !unsafe && at <= name.size();) {
    std::size_t slash = name.find('/', at);
    if (slash == std::string::npos) slash = name.size();
    if (name.compare(at, slash - at, "..") == 0) unsafe = true;
    at = slash + 1;
  }
  if (unsafe)
    throw Failure(Util::sprintf(
        "refusing to decompress [%s] as [%s]: the name leads outside the cache folder", cbf,
        archive_name));
  std::string out = cache_dir + "/" + name;
  // Nobody makes the cache folder (or an archive's folder in it) by hand.
  Util::recursive_mkdir(Case_ins::filename_dirname(out), 0777);
  std::int64_t ulen = Cbif::cbf2bif(cbf, out);
  return {out, ulen};
}

// ---------------------------------------------------------------------------
// Writing

std::string bifc_of_biff(std::string_view plain, std::int64_t block_size, int level) {
  if (block_size <= 0) throw Invalid_argument("Biff.bifc_of_biff");
  const auto size = static_cast<std::int64_t>(plain.size());
  std::string out = "BIFCV1.0";
  Util::add_int(out, size);
  for (std::int64_t at = 0; at < size; at += block_size) {
    std::int64_t n = std::min(block_size, size - at);
    std::string z = Cbif::compress(level, plain, at, n);
    Util::add_int(out, n);
    Util::add_int(out, static_cast<std::int64_t>(z.size()));
    out += z;
  }
  return out;
}

namespace {

struct source_file {
  std::int64_t size;
  std::string path;
  std::string name;  // upper-cased
  std::string ext;   // upper-cased
  int type;
  std::int64_t data_size = 0;  // bytes copied into the archive
  bool tis_header = false;     // a tileset source whose 24-byte header is dropped
};

// Whether the file begins with "TIS V1  ".
bool has_tis_header(const std::string& path) {
  int fd = Case_ins::unix_open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw sys_error(path);
  char sig[8];
  std::int64_t got = 0;
  while (got < 8) {
    ssize_t n = ::read(fd, sig + got, static_cast<std::size_t>(8 - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  return got == 8 && std::string_view(sig, 8) == "TIS V1  ";
}

// Copies the source's bytes after its first `skip` bytes into the archive.
void copy_over(const source_file& src, std::int64_t skip, Util::Atomic_file& out) {
  int fd = Case_ins::unix_open(src.path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw sys_error(src.path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  out.copy_from(fd, skip, src.data_size, src.path);
}

[[noreturn]] void too_big(const std::string& path, const char* what, std::int64_t value,
                          std::int64_t most) {
  throw Failure(Util::sprintf("cannot build BIFF [%s]: %s %d, but the index allows at most %d",
                              path, what, value, most));
}

}  // namespace

Key::key save_biff(const Key::key& old_key, const std::string& path,
                   const std::vector<std::string>& files, const index_writer& write_index) {
  // Entries that name no archive go first: the new archive takes the next
  // number, which would make them its own.
  Key::key dropped, removed;
  const Key::key& base = Key::count_without_archive(old_key) > 0 ? (dropped = Key::without_orphans(old_key)) : old_key;
  // An archive of this path already listed goes too, with its resources:
  // its entries would otherwise point into the new file's layout.
  const std::int64_t listed = Key::find_biff(base, path);
  const Key::key& k = listed >= 0 ? (removed = Key::remove_biff_at(base, static_cast<std::size_t>(listed))) : base;

  std::vector<source_file> kept;
  for (const std::string& f : files) {
    std::int64_t size = Util::file_size(f);
    if (size <= 0) continue;
    auto [name, ext] = Util::split(Case_ins::filename_basename(f));
    int type;
    try {
      type = Key::key_of_ext(false, ext);
    } catch (const Not_found&) {
      Util::log_only("WARNING: Not including [%s]: unknown resource type\n", f);
      continue;
    }
    std::string up = Util::uppercase(name);
    if (up.size() > 8)
      Util::log_and_print("WARNING: [%s]: the index holds names of at most 8 characters; it is entered as %s.%s\n",
                          f, up.substr(0, 8), Util::uppercase(ext));
    kept.push_back({size, f, std::move(up), Util::uppercase(ext), type});
  }
  std::int64_t total = 0;
  for (const source_file& s : kept) total += s.size;
  const int tis = Key::key_of_ext(true, "TIS");
  std::vector<source_file*> plain, tiles;
  for (source_file& s : kept) (s.type == tis ? tiles : plain).push_back(&s);

  Util::log_and_print("[%s] will contain %d resources totalling %d bytes\n", path, kept.size(), total);

  const auto nfiles = static_cast<std::int64_t>(plain.size());
  const auto ntiles = static_cast<std::int64_t>(tiles.size());
  const auto new_index = static_cast<std::int64_t>(k.biffs.size());
  // Everything the index and the archive's fields must hold is checked
  // before a byte is written.
  if (nfiles > 0x4000) too_big(path, "files", nfiles, 0x4000);
  if (ntiles > 0x3F) too_big(path, "tilesets", ntiles, 0x3F);
  if (new_index > 0xFFF) too_big(path, "archive number", new_index, 0xFFF);

  const std::int64_t header_size = 20 + 16 * nfiles + 20 * ntiles;
  std::string header(static_cast<std::size_t>(header_size), '\0');
  header.replace(0, 8, "BIFFV1  ");
  Util::write_int(header, 8, nfiles);
  Util::write_int(header, 12, ntiles);
  Util::write_int(header, 16, 20);
  std::int64_t pos = header_size;
  for (std::int64_t i = 0; i < nfiles; ++i) {
    source_file& s = *plain[static_cast<std::size_t>(i)];
    s.data_size = s.size;
    const std::int64_t e = 20 + 16 * i;
    Util::write_int(header, e, i);
    Util::write_int(header, e + 4, pos);
    Util::write_int(header, e + 8, s.size);
    Util::write_short(header, e + 12, s.type);
    pos += s.size;
  }
  for (std::int64_t i = 0; i < ntiles; ++i) {
    source_file& s = *tiles[static_cast<std::size_t>(i)];
    s.tis_header = has_tis_header(s.path);
    // A file that starts like a tileset but stops inside its 24-byte header
    // has no tile data to give; it would make the entry's size negative.
    if (s.tis_header && s.size < 24)
      throw Failure(Util::sprintf("cannot build BIFF [%s]: [%s] is cut short inside its TIS header",
                                  path, s.path));
    s.data_size = s.tis_header ? s.size - 24 : s.size;
    const std::int64_t e = 20 + 16 * nfiles + 20 * i;
    Util::write_int(header, e, (i + 1) << 14);
    Util::write_int(header, e + 4, pos);
    Util::write_int(header, e + 8, s.data_size / kTileSize);
    Util::write_int(header, e + 12, kTileSize);
    Util::write_short(header, e + 16, tis);
    pos += s.data_size;
  }
  if (pos > INT32_MAX) too_big(path, "bytes", pos, INT32_MAX);

  {
    // The archive is written whole beside its target and replaces it only
    // when complete. When the index lists the old one, the index without it
    // is written first: whenever the run stops, the index on disk and the
    // archives agree (the old pair, the index without this archive, or the
    // new pair once the caller writes the index returned).
    Util::Atomic_file out(path, true);
    out.write(header);
    for (source_file* s : plain) {
      Util::log_only("[%s] incorporating [%s]\n", path, s->path);
      copy_over(*s, 0, out);
    }
    for (source_file* s : tiles) {
      Util::log_only("[%s] incorporating [%s]\n", path, s->path);
      copy_over(*s, s->tis_header ? 24 : 0, out);
    }
    out.set_permissions(0777);
    if (listed >= 0 && write_index) write_index(k);
    Util::commit_backed_up(out);
  }

  Key::key r;
  r.biffs = k.biffs;
  r.biffs.push_back({Util::file_size(path), Key::key_path_of(path), 1});
  const int bi = static_cast<int>(new_index);

  // Old entries, then the new files, taken newest first; the first of each
  // (name, type) stays, so a new file replaces an old entry and the later of
  // two new files wins.
  std::unordered_set<std::string> seen;
  seen.reserve((k.resources.size() + plain.size()) * 2);
  r.resources.reserve(k.resources.size() + plain.size() + tiles.size());
  auto keep = [&](Key::resource res) {
    std::string id = res.res_name;
    id.push_back('\0');
    id += std::to_string(res.res_type);
    if (!seen.insert(std::move(id)).second) {
      Util::log_only("KEY: Duplicate: %s.%x\n", res.res_name, res.res_type);
      return;
    }
    r.resources.push_back(std::move(res));
  };
  for (std::int64_t i = nfiles - 1; i >= 0; --i) {
    const source_file& s = *plain[static_cast<std::size_t>(i)];
    keep({s.name, s.type, static_cast<int>(i), 0, bi});
  }
  for (auto it = k.resources.rbegin(); it != k.resources.rend(); ++it) keep(*it);
  for (std::int64_t i = 0; i < ntiles; ++i) {
    const source_file& s = *tiles[static_cast<std::size_t>(i)];
    r.resources.push_back({s.name, tis, 0, static_cast<int>(i + 1), bi});
  }
  r.resource_table = Key::build_table(r.resources);
  return r;
}

}  // namespace Biff
