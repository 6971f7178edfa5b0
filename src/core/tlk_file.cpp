// String tables on disk: choosing the reader by size, the whole-file reader,
// the seek reader for very large tables, and saving.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "core/case_ins.h"
#include "core/stats.h"
#include "core/tlk.h"
#include "core/util_file.h"

namespace Tlk {

namespace {

constexpr std::string_view signature = "TLK V1  ";

// An open read-only descriptor, closed when the reader is done with it.
class Fd {
 public:
  explicit Fd(const std::string& name) : fd_(Case_ins::unix_open(name, O_RDONLY)) {
    if (fd_ < 0) throw sys_error(name);
  }
  ~Fd() { ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The seek reader's field access: each call reads the next bytes into the
// 8-byte scratch buffer.
struct Reader {
  int fd;
  const std::string& name;
  std::array<char, 8> scratch{};

  void seek(std::int64_t pos) {
    if (::lseek(fd, static_cast<off_t>(pos), SEEK_SET) < 0) throw sys_error(name);
  }
  std::string_view read(std::int64_t n) {
    Util::my_read(n, fd, scratch.data(), name);
    return std::string_view(scratch.data(), static_cast<std::size_t>(n));
  }
  std::int32_t get_int() { return Util::int32_of_str_off(read(4), 0); }
  int get_short() { return Util::short_of_str_off(read(2), 0); }
};

std::int64_t size_of(const std::string& file) {
  struct stat st {};
  if (Case_ins::unix_stat(file, &st) != 0) throw sys_error(file);
  return static_cast<std::int64_t>(st.st_size);
}

tlk big_slow(const std::string& file, std::int64_t size) {
  Fd fd(file);
  Reader rd{fd.get(), file};
  if (rd.read(8) != signature) throw Failure("not a valid TLK file (wrong sig)");
  return decode_entries(file, [&](tlk& result) {
    rd.read(2);
    const std::int64_t n = rd.get_int();
    const std::int64_t str_off = rd.get_int();
    if (n < 0 || !Util::range_ok(18, 26 * n, size)) throw Invalid_argument("index out of bounds");
    // Entries may point at the same text and each gets its own copy: the
    // texts together must fit the format before any is read.
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      rd.seek(18 + 26 * i + 22);
      const std::int64_t text_len = rd.get_int();
      if (text_len > 0) total += text_len;
    }
    if (total > INT32_MAX) throw Failure("string table too large for the TLK format");
    result.resize(static_cast<std::size_t>(n));
    Shared_texts shared;
    for (std::int64_t i = 0; i < n; ++i) {
      tlk_entry& e = result[static_cast<std::size_t>(i)];
      rd.seek(18 + 26 * i);
      e.flags = rd.get_short();
      e.sound = Util::get_string_of_size(rd.read(8), 0, 8);
      e.volume = rd.get_int();
      e.pitch = rd.get_int();
      const std::int64_t text_off = rd.get_int();
      const std::int64_t text_len = rd.get_int();
      if (text_len == 0) continue;
      const std::int64_t at = str_off + text_off;
      // Checked before the buffer is made: a bad length must not allocate.
      if (!Util::range_ok(at, text_len, size)) {
        const std::int64_t avail = (at >= 0 && at < size) ? size - at : 0;
        throw Failure(Util::sprintf("read %d of %d bytes from [%s]", avail, text_len, file));
      }
      e.text = shared.get(at, text_len, [&] {
        std::string text(static_cast<std::size_t>(text_len), '\0');
        rd.seek(at);
        Util::my_read(text_len, fd.get(), text.data(), file);
        return text;
      });
    }
  });
}

}  // namespace

tlk load_small_fast_tlk(const std::string& file) {
  std::string bytes = Stats::time("load TLK", [&] { return Util::load_file(file); });
  return Stats::time("unmarshal TLK", [&] { return tlk_of_string(file, bytes); });
}

tlk load_big_slow_tlk(const std::string& file) {
  return Stats::time("unmarshal TLK", [&] { return big_slow(file, size_of(file)); });
}

tlk load_tlk(const std::string& file) {
  const std::int64_t size = size_of(file);
  if (size < 8) throw Failure("not a valid TLK file (too small)");
  if (size <= small_tlk_limit) return load_small_fast_tlk(file);
  return load_big_slow_tlk(file);
}

void save_tlk(const std::string& name, const tlk& t, Util::Out_channel& oc) {
  Stats::time("marshal and save TLK", [&] {
    oc.write(string_of_tlk(t));
    oc.close();
  });
  Util::log_and_print("[%s] created, %d string entries\n", name, t.size());
}

void save_tlk(const std::string& target, const tlk& t) {
  Stats::time("marshal and save TLK", [&] {
    std::string bytes = string_of_tlk(t);
    Util::Atomic_file out(target);
    out.channel().write(bytes);
    out.commit();
  });
  Util::log_and_print("[%s] created, %d string entries\n", target, t.size());
}

}  // namespace Tlk
