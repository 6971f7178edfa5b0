// EXTEND_MOS: a MOS picture enlarged to a given width or height, the old
// picture placed by an anchor or split at a column or row.
#include "core/errors.h"
#include "core/mos.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/util_parse.h"
#include "interp/tppatch_formats.h"

namespace Tpwork {

namespace {

enum class mode_kind { top, bottom, vcent, left, right, hcent, split_h, split_v };

struct mos_mode {
  mode_kind kind;
  int split = 0;  // H and V: the first column (row) that moves
  bool vertical() const {
    return kind == mode_kind::top || kind == mode_kind::bottom || kind == mode_kind::vcent ||
           kind == mode_kind::split_v;
  }
  bool numbered() const { return kind == mode_kind::split_h || kind == mode_kind::split_v; }
};

mos_mode mode_of(const std::string& word) {
  if (word == "TOP") return {mode_kind::top};
  if (word == "BOTTOM") return {mode_kind::bottom};
  if (word == "VCENT") return {mode_kind::vcent};
  if (word == "LEFT") return {mode_kind::left};
  if (word == "RIGHT") return {mode_kind::right};
  if (word == "HCENT") return {mode_kind::hcent};
  if (!word.empty() && (word[0] == 'H' || word[0] == 'V'))
    if (std::optional<int> n = Util::int_of_string_opt(std::string_view(word).substr(1)))
      return {word[0] == 'H' ? mode_kind::split_h : mode_kind::split_v, *n};
  throw Failure("Unknown EXTEND_MOS mode: " + word);
}

constexpr std::int64_t tile = 64;

}  // namespace

void extend_mos(const std::string& file, std::string& buffer, const std::string& mode_word, std::int32_t amount) {
  const std::string word = Util::uppercase(mode_word);
  Mos::sized_mos sized = Mos::size_of_str(buffer);
  const int w = sized.width, h = sized.height;
  const mos_mode mode = mode_of(word);
  if ((mode.vertical() ? h : w) > amount) throw Failure("EXTEND_MOS can't shrink");
  const std::int64_t nw = mode.vertical() ? w : amount;
  const std::int64_t nh = mode.vertical() ? amount : h;
  if (nw == w && nh == h) return;

  // The header holds 16-bit sizes, and the new file must be a byte string
  // the program can hold: both are known before anything is decoded.
  if (nw > 0xFFFF || nh > 0xFFFF)
    throw Failure(Util::sprintf("EXTEND_MOS: a %ldx%ld picture does not fit the 16-bit sizes of a MOS file (file [%s])",
                                static_cast<long>(nw), static_cast<long>(nh), file));
  const std::int64_t tiles = ((nw + tile - 1) / tile) * ((nh + tile - 1) / tile);
  const std::int64_t new_size = 24 + 1028 * tiles + nw * nh;
  if (new_size > Util::max_file_size)
    throw Failure(Util::sprintf("EXTEND_MOS: a %ldx%ld picture needs a %ld-byte MOS file, longer than %ld bytes (file [%s])",
                                static_cast<long>(nw), static_cast<long>(nh), static_cast<long>(new_size),
                                static_cast<long>(Util::max_file_size), file));

  Mos::mos old;
  try {
    old = Mos::mos_of_str(sized.bytes);
  } catch (const Invalid_argument&) {
    throw Failure(Util::sprintf("EXTEND_MOS: the picture's tiles lie outside the %ld-byte file (file [%s])",
                                static_cast<long>(sized.bytes.size()), file));
  }
  sized.bytes.clear();
  sized.bytes.shrink_to_fit();
  if (Util::debug_mode)
    Util::log_and_print("Extend_mos %s %d to a %dx%d (%c %s)\n", word, amount, w, h, word[0],
                        mode.numbered() ? "true" : "false");

  Mos::mos canvas(static_cast<int>(nw), static_cast<int>(nh));
  const int gw = static_cast<int>(nw) - w, gh = static_cast<int>(nh) - h;
  int dx = 0, dy = 0;
  switch (mode.kind) {
    case mode_kind::top: dy = gh; break;
    case mode_kind::vcent: dy = gh / 2; break;
    case mode_kind::left: dx = gw; break;
    case mode_kind::hcent: dx = gw / 2; break;
    default: break;
  }
  const int n = mode.split;
  for (int x = 0; x < w; ++x) {
    const int nx = (mode.kind == mode_kind::split_h && x >= n) ? x + gw : x + dx;
    for (int y = 0; y < h; ++y) {
      const int ny = (mode.kind == mode_kind::split_v && y >= n) ? y + gh : y + dy;
      canvas.at(nx, ny) = old.at(x, y);
    }
  }

  // The opened columns (rows) are filled from the old picture, repeating
  // its first 100 columns (rows) from the split on; the fill stops at the
  // first position outside either picture.
  auto inside = [](std::int64_t v, std::int64_t limit) { return v >= 0 && v < limit; };
  if (mode.kind == mode_kind::split_h) {
    for (std::int64_t x = n; x < static_cast<std::int64_t>(n) + gw; ++x) {
      const std::int64_t from = n + x % 100;
      if (!inside(x, nw) || !inside(from, w)) break;
      for (int y = 0; y < h; ++y) canvas.at(static_cast<int>(x), y) = old.at(static_cast<int>(from), y);
    }
  } else if (mode.kind == mode_kind::split_v) {
    [&] {
      for (int x = 0; x < w; ++x)
        for (std::int64_t y = n; y < static_cast<std::int64_t>(n) + gh; ++y) {
          const std::int64_t from = n + y % 100;
          if (!inside(y, nh) || !inside(from, h)) return;
          canvas.at(x, static_cast<int>(y)) = old.at(x, static_cast<int>(from));
        }
    }();
  }
  old = Mos::mos();
  buffer = Mos::str_of_mos(canvas);
}

}  // namespace Tpwork
