// Xdiff: the line difference runs the O(NP) comparison of the dtl library
// over line numbers; chunks, their text and their application are our own.

#include "scripts/xdiff.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include <dtl/dtl.hpp>

#include "core/errors.h"
#include "core/util.h"

namespace Xdiff {

namespace {

constexpr const char* source_name = "src/scripts/xdiff.cpp";

// A failure of this unit names the step that failed by its line here.
[[noreturn]] void fail_at(int line) { throw Failure(Util::sprintf("%s:%d failed", source_name, line)); }
#define XDIFF_FAIL() fail_at(__LINE__)

constexpr std::size_t npos = static_cast<std::size_t>(-1);

std::uint64_t hash_of(std::string_view s) { return std::hash<std::string_view>{}(s); }

bool ends_line(std::string_view s) { return !s.empty() && s.back() == '\n'; }

}  // namespace

struct Text::lines {
  std::string_view text;
  std::vector<std::size_t> start;  // where each line begins, then text.size()
  std::vector<std::uint64_t> hash;
  // (hash, line) in order, built on the first search beyond a chunk's own
  // place: where each line occurs.
  std::vector<std::pair<std::uint64_t, std::size_t>> index;
  bool indexed = false;

  explicit lines(std::string_view t) : text(t) {
    std::size_t n = static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n'));
    if (!t.empty() && t.back() != '\n') ++n;
    start.reserve(n + 1);
    hash.reserve(n);
    std::size_t at = 0;
    while (at < t.size()) {
      const void* lf = std::memchr(t.data() + at, '\n', t.size() - at);
      std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - t.data()) + 1 : t.size();
      start.push_back(at);
      hash.push_back(hash_of(t.substr(at, end - at)));
      at = end;
    }
    start.push_back(t.size());
  }

  std::size_t size() const { return hash.size(); }
  std::string_view line(std::size_t i) const { return text.substr(start[i], start[i + 1] - start[i]); }
  // The bytes of lines [from, to).
  std::string_view span(std::size_t from, std::size_t to) const {
    return text.substr(start[from], start[to] - start[from]);
  }

  void build_index() {
    if (indexed) return;
    index.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) index.emplace_back(hash[i], i);
    std::sort(index.begin(), index.end());
    indexed = true;
  }
  // The entries of `index` for lines with hash h, in line order.
  std::pair<std::size_t, std::size_t> occurrences(std::uint64_t h) const {
    auto lo = std::lower_bound(index.begin(), index.end(), std::make_pair(h, std::size_t{0}));
    auto hi = std::upper_bound(lo, index.end(), std::make_pair(h, npos));
    return {static_cast<std::size_t>(lo - index.begin()), static_cast<std::size_t>(hi - index.begin())};
  }
};

Text::Text(std::string_view text) : lines_(std::make_unique<lines>(text)) {}
Text::~Text() = default;

namespace {

using lines = Text::lines;

// Cuts a text into lines; running out of memory is the store's failure,
// which names the text's length.
std::unique_ptr<lines> store(std::string_view text, int line) {
  try {
    return std::make_unique<lines>(text);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  throw Failure(Util::sprintf("%s:%d xdlt_store_mmfile() failed (%ld)", source_name, line,
                              static_cast<std::int64_t>(text.size())));
}

bool same_line(const lines& a, std::size_t i, const lines& b, std::size_t j) {
  return a.hash[i] == b.hash[j] && a.line(i) == b.line(j);
}

// ---------------------------------------------------------------------------
// The difference

// Lines [i0, i1) of the old text replaced by lines [j0, j1) of the new one.
struct change {
  std::size_t i0, i1, j0, j1;
};

// Numbers the distinct lines of both texts' ranges, so that the comparison
// works on integers: an open-addressing table keyed by the line hashes,
// small enough to stay in the cache.
class Line_numbers {
 public:
  explicit Line_numbers(std::size_t n) {
    std::size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    slots_.assign(cap, slot{});
    mask_ = cap - 1;
    first_.reserve(n);
  }
  // The number of the line, given the first line seen with its text.
  std::uint32_t number(const lines& t, std::size_t i) {
    const std::uint64_t h = t.hash[i];
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t s = static_cast<std::size_t>(h) & mask_;; s = (s + 1) & mask_) {
      slot& e = slots_[s];
      if (e.id == 0) {
        first_.emplace_back(&t, i);
        e = slot{static_cast<std::uint32_t>(first_.size()), tag};
        return e.id - 1;
      }
      if (e.tag == tag) {
        const auto& [text, line] = first_[e.id - 1];
        if (text->hash[line] == h && text->line(line) == t.line(i)) return e.id - 1;
      }
    }
  }
  std::size_t count() const { return first_.size(); }

 private:
  struct slot {
    std::uint32_t id = 0;  // the number plus one; 0 for a free slot
    std::uint32_t tag = 0;
  };
  std::vector<slot> slots_;
  std::vector<std::pair<const lines*, std::size_t>> first_;
  std::size_t mask_ = 0;
};

// Collects the pairs of lines that the comparison keeps in common.
template <typename ses_elem, typename store>
class Common_pairs {
 public:
  explicit Common_pairs(store& s) : s_(s) {}
  void operator()(const ses_elem& e) {
    if (e.second.type == dtl::SES_COMMON) {
      if (s_.fi >= s_.where_a.size() || s_.fj >= s_.where_b.size()) XDIFF_FAIL();
      s_.common.emplace_back(s_.where_a[s_.fi++], s_.where_b[s_.fj++]);
    } else if (e.second.type == dtl::SES_DELETE) {
      ++s_.fi;
    } else {
      ++s_.fj;
    }
  }

 private:
  store& s_;
};

struct Common_store {
  const std::vector<std::size_t>& where_a;
  const std::vector<std::size_t>& where_b;
  std::vector<std::pair<std::size_t, std::size_t>>& common;
  std::size_t fi = 0, fj = 0;
};

// The changes between the two texts, in order. Common first and last lines
// are set aside; a line that occurs in only one of the texts can never be
// common, so only the others are compared (which keeps the comparison
// small when few lines changed and when the texts have nothing in common).
std::vector<change> changes_between(const lines& a, const lines& b) {
  const std::size_t na = a.size(), nb = b.size();
  std::size_t p = 0;
  while (p < na && p < nb && same_line(a, p, b, p)) ++p;
  std::size_t s = 0;
  while (s < na - p && s < nb - p && same_line(a, na - 1 - s, b, nb - 1 - s)) ++s;
  const std::size_t ea = na - s, eb = nb - s;

  // Pairs (old line, new line) kept in common, in order.
  std::vector<std::pair<std::size_t, std::size_t>> common;
  if (ea > p && eb > p) {
    Line_numbers numbers((ea - p) + (eb - p));
    std::vector<std::uint32_t> ida(ea - p), idb(eb - p);
    for (std::size_t i = p; i < ea; ++i) ida[i - p] = numbers.number(a, i);
    for (std::size_t j = p; j < eb; ++j) idb[j - p] = numbers.number(b, j);
    std::vector<char> in_a(numbers.count(), 0), in_b(numbers.count(), 0);
    for (auto id : ida) in_a[id] = 1;
    for (auto id : idb) in_b[id] = 1;
    std::vector<std::uint32_t> fa, fb;           // the lines both texts have
    std::vector<std::size_t> where_a, where_b;  // and where they are
    fa.reserve(ida.size());
    where_a.reserve(ida.size());
    fb.reserve(idb.size());
    where_b.reserve(idb.size());
    for (std::size_t i = 0; i < ida.size(); ++i)
      if (in_b[ida[i]]) fa.push_back(ida[i]), where_a.push_back(p + i);
    for (std::size_t j = 0; j < idb.size(); ++j)
      if (in_a[idb[j]]) fb.push_back(idb[j]), where_b.push_back(p + j);
    common.reserve(std::min(fa.size(), fb.size()));
    if (fa == fb) {
      for (std::size_t k = 0; k < fa.size(); ++k) common.emplace_back(where_a[k], where_b[k]);
    } else if (!fa.empty() && !fb.empty()) {
      dtl::Diff<std::uint32_t> d(fa, fb);
      d.compose();
      Common_store st{where_a, where_b, common};
      d.storeSES<Common_store, Common_pairs>(st);
    }
  }

  std::vector<change> res;
  std::size_t ci = p, cj = p;
  for (const auto& [i, j] : common) {
    if (i > ci || j > cj) res.push_back({ci, i, cj, j});
    ci = i + 1;
    cj = j + 1;
  }
  if (ci < ea || cj < eb) res.push_back({ci, ea, cj, eb});
  return res;
}

void add_number(std::string& out, std::size_t n) { out += std::to_string(n); }

// "@@ -a,b +c,d @@": a range of no lines is named by the line before it.
void add_header(std::string& out, std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1) {
  out += "@@ -";
  add_number(out, i1 > i0 ? i0 + 1 : i0);
  out += ',';
  add_number(out, i1 - i0);
  out += " +";
  add_number(out, j1 > j0 ? j0 + 1 : j0);
  out += ',';
  add_number(out, j1 - j0);
  out += " @@\n";
}

void add_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (!ends_line(line)) out += "\n\\ No newline at end of file\n";
}

void add_lines(std::string& out, char mark, const lines& t, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) add_line(out, mark, t.line(i));
}

std::string unified(const lines& a, const lines& b, const std::vector<change>& cs, std::size_t ctx) {
  std::string out;
  std::size_t k = 0;
  while (k < cs.size()) {
    std::size_t e = k;
    while (e + 1 < cs.size() && cs[e + 1].i0 - cs[e].i1 <= 2 * ctx) ++e;
    // Unchanged lines before and after are the same on both sides.
    std::size_t before = std::min(ctx, cs[k].i0 - (k > 0 ? cs[k - 1].i1 : 0));
    std::size_t after = std::min(ctx, (e + 1 < cs.size() ? cs[e + 1].i0 : a.size()) - cs[e].i1);
    add_header(out, cs[k].i0 - before, cs[e].i1 + after, cs[k].j0 - before, cs[e].j1 + after);
    add_lines(out, ' ', a, cs[k].i0 - before, cs[k].i0);
    for (std::size_t c = k; c <= e; ++c) {
      add_lines(out, '-', a, cs[c].i0, cs[c].i1);
      add_lines(out, '+', b, cs[c].j0, cs[c].j1);
      add_lines(out, ' ', a, cs[c].i1, c < e ? cs[c + 1].i0 : cs[c].i1 + after);
    }
    k = e + 1;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Reading a patch

struct chunk {
  std::int64_t a = 0, b = 0, c = 0, d = 0;    // the header's numbers
  std::string_view tail;                      // the header line after its closing "@@"
  std::string_view body;                      // the chunk's lines as written
  std::vector<std::string_view> old_lines;    // ' ' and '-' lines
  std::vector<std::string_view> new_lines;    // ' ' and '+' lines
};

// Line feed included; the patch is known to end with one.
std::string_view next_line(std::string_view patch, std::size_t& at) {
  std::size_t lf = patch.find('\n', at);
  std::string_view l = patch.substr(at, lf + 1 - at);
  at = lf + 1;
  return l;
}

// Reads a number of at most 12 digits at `at`.
bool read_number(std::string_view l, std::size_t& at, std::int64_t& n) {
  std::size_t from = at;
  n = 0;
  while (at < l.size() && l[at] >= '0' && l[at] <= '9' && at - from < 12) n = n * 10 + (l[at++] - '0');
  return at > from && !(at < l.size() && l[at] >= '0' && l[at] <= '9');
}

// A number, then ",count" or nothing (a count of 1).
bool read_range(std::string_view l, std::size_t& at, std::int64_t& start, std::int64_t& count) {
  if (!read_number(l, at, start)) return false;
  count = 1;
  if (at < l.size() && l[at] == ',') return read_number(l, ++at, count);
  return true;
}

bool read_header(std::string_view l, chunk& h) {
  std::size_t at = 4;  // after "@@ -"
  if (!read_range(l, at, h.a, h.b)) return false;
  if (l.substr(at, 2) != " +") return false;
  at += 2;
  if (!read_range(l, at, h.c, h.d)) return false;
  if (l.substr(at, 3) != " @@") return false;
  h.tail = l.substr(at + 3);
  return true;
}

void drop_line_feed(std::vector<std::string_view>& v, bool& closed) {
  if (v.empty() || closed) XDIFF_FAIL();
  if (ends_line(v.back())) v.back().remove_suffix(1);
  closed = true;
}

std::vector<chunk> read_patch(std::string_view patch) {
  std::vector<chunk> res;
  std::size_t at = 0;
  while (at < patch.size()) {
    std::string_view l = next_line(patch, at);
    if (l.substr(0, 4) != "@@ -") continue;
    chunk h;
    if (!read_header(l, h)) XDIFF_FAIL();
    const std::size_t body_start = at;
    std::int64_t old_left = h.b, new_left = h.d;
    bool old_closed = false, new_closed = false;
    char last = 0;
    // "\ No newline at end of file": the line before it has none.
    auto marker = [&] {
      if (last == 0) XDIFF_FAIL();
      if (last == ' ' || last == '-') drop_line_feed(h.old_lines, old_closed);
      if (last == ' ' || last == '+') drop_line_feed(h.new_lines, new_closed);
    };
    while (old_left > 0 || new_left > 0) {
      if (at >= patch.size()) XDIFF_FAIL();
      l = next_line(patch, at);
      char mark = l[0];
      std::string_view text = l.substr(1);
      if (mark == '\n') {  // an unchanged empty line whose blank was lost
        mark = ' ';
        text = l;
      }
      if (mark == '\\') {
        marker();
        continue;
      }
      if (mark == ' ' || mark == '-') {
        if (old_left-- <= 0 || old_closed) XDIFF_FAIL();
        h.old_lines.push_back(text);
      }
      if (mark == ' ' || mark == '+') {
        if (new_left-- <= 0 || new_closed) XDIFF_FAIL();
        h.new_lines.push_back(text);
      }
      if (mark != ' ' && mark != '-' && mark != '+') XDIFF_FAIL();
      last = mark;
    }
    if (at < patch.size() && patch[at] == '\\') {
      next_line(patch, at);
      marker();
    }
    h.body = patch.substr(body_start, at - body_start);
    res.push_back(std::move(h));
  }
  return res;
}

// ---------------------------------------------------------------------------
// Applying a patch

std::vector<std::uint64_t> hashes(const std::vector<std::string_view>& ls) {
  std::vector<std::uint64_t> h(ls.size());
  for (std::size_t i = 0; i < ls.size(); ++i) h[i] = hash_of(ls[i]);
  return h;
}

bool matches_at(const lines& t, std::size_t pos, const std::vector<std::string_view>& want,
                const std::vector<std::uint64_t>& wh) {
  for (std::size_t k = 0; k < want.size(); ++k)
    if (t.hash[pos + k] != wh[k] || t.line(pos + k) != want[k]) return false;
  return true;
}

// Where `want` occurs in the text at or after line `from`, nearest to
// `expected` (later first at equal distance); npos when nowhere.
std::size_t find(lines& t, const std::vector<std::string_view>& want, std::size_t from, std::int64_t expected) {
  const std::size_t n = want.size(), size = t.size();
  if (from > size || n > size - from) return npos;
  const std::size_t last = size - n;
  std::size_t e = static_cast<std::size_t>(std::clamp<std::int64_t>(expected, static_cast<std::int64_t>(from),
                                                                    static_cast<std::int64_t>(last)));
  if (n == 0) return e;
  const std::vector<std::uint64_t> wh = hashes(want);
  if (matches_at(t, e, want, wh)) return e;
  // Elsewhere: the chunk's rarest line says where it can be. The lines of
  // the index for it are in order, so the places it allows are too.
  t.build_index();
  std::size_t anchor = 0, lo = 0, hi = 0, fewest = npos;
  for (std::size_t k = 0; k < n && fewest > 0; ++k) {
    auto [l, h] = t.occurrences(wh[k]);
    if (h - l < fewest) anchor = k, lo = l, hi = h, fewest = h - l;
  }
  const auto first = t.index.begin();
  auto bound = [&](std::size_t line) {
    return static_cast<std::size_t>(std::lower_bound(first + static_cast<std::ptrdiff_t>(lo),
                                                     first + static_cast<std::ptrdiff_t>(hi),
                                                     std::make_pair(wh[anchor], line)) -
                                    first);
  };
  auto place = [&](std::size_t idx) { return t.index[idx].second - anchor; };
  // Only places in [from, last]; then outwards from the first at or after e.
  const std::size_t bottom = bound(from + anchor), top = bound(last + anchor + 1);
  std::size_t up = bound(e + anchor), down = up;
  while (up < top || down > bottom) {
    bool take_up = down <= bottom || (up < top && place(up) - e <= e - place(down - 1));
    std::size_t p = place(take_up ? up++ : --down);
    if (matches_at(t, p, want, wh)) return p;
  }
  return npos;
}

void add_reject(std::string& rejects, const chunk& h) {
  rejects += "@@ -";
  rejects += std::to_string(h.a);
  rejects += ',';
  rejects += std::to_string(h.b);
  rejects += " +";
  rejects += std::to_string(h.c);
  rejects += ',';
  rejects += std::to_string(h.d);
  rejects += " @@";
  rejects += h.tail;
  rejects += h.body;
}

// Applies the chunks in order. Without `patched` only decides whether every
// chunk applies, and stops at the first that does not.
bool apply(lines& t, const std::vector<chunk>& cs, bool reverse, std::string* patched, std::string& rejects) {
  std::size_t cursor = 0;
  std::int64_t drift = 0;  // how far from its numbers the last chunk was found
  bool clean = true;
  for (const chunk& h : cs) {
    const auto& want = reverse ? h.new_lines : h.old_lines;
    const auto& put = reverse ? h.old_lines : h.new_lines;
    std::int64_t start = reverse ? h.c : h.a;
    std::int64_t at = std::max<std::int64_t>(want.empty() ? start : start - 1, 0);
    std::size_t pos = find(t, want, cursor, at + drift);
    if (pos == npos) {
      clean = false;
      if (!patched) return false;
      add_reject(rejects, h);
      continue;
    }
    if (patched) {
      *patched += t.span(cursor, pos);
      for (auto l : put) *patched += l;
    }
    cursor = pos + want.size();
    drift = static_cast<std::int64_t>(pos) - at;
  }
  if (patched) *patched += t.span(cursor, t.size());
  return clean;
}

// The patch as read: a last line without its line feed counts as if it had
// one (the "\" line is the way to say that a line has none).
std::vector<chunk> read_whole(std::string_view patch, std::string& owned) {
  if (!patch.empty() && patch.back() != '\n') {
    owned.reserve(patch.size() + 1);
    owned = patch;
    owned += '\n';
    patch = owned;
  }
  return read_patch(patch);
}

patch_result run(std::string_view text, std::string_view patch, bool reverse) {
  std::unique_ptr<lines> t = store(text, __LINE__);
  std::string owned;
  std::vector<chunk> cs;
  try {
    cs = read_whole(patch, owned);
  } catch (const std::bad_alloc&) {
    throw Failure(Util::sprintf("%s:%d xdlt_store_mmfile() failed (%ld)", source_name, __LINE__,
                                static_cast<std::int64_t>(patch.size())));
  }
  patch_result r;
  r.patched.reserve(text.size() + patch.size() / 2);
  apply(*t, cs, reverse, &r.patched, r.rejects);
  return r;
}

}  // namespace

std::string xdiff_diff(std::string_view old_text, std::string_view new_text, int context) {
  std::unique_ptr<lines> a = store(old_text, __LINE__);
  std::unique_ptr<lines> b = store(new_text, __LINE__);
  try {
    std::vector<change> cs = changes_between(*a, *b);
    return unified(*a, *b, cs, static_cast<std::size_t>(std::max(context, 0)));
  } catch (const std::bad_alloc&) {
    XDIFF_FAIL();
  }
}

patch_result xdiff_patch(std::string_view text, std::string_view patch) { return run(text, patch, false); }
patch_result xdiff_revpatch(std::string_view text, std::string_view patch) { return run(text, patch, true); }

bool applies_cleanly(Text& text, std::string_view patch, bool reverse) {
  std::string owned;
  std::vector<chunk> cs = read_whole(patch, owned);
  std::string rejects;
  return apply(text.get(), cs, reverse, nullptr, rejects);
}

}  // namespace Xdiff
