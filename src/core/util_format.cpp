// The printf-style formatter. Texts are copied byte for byte and measured
// in bytes; numbers go through the C library one conversion at a time.

#include <cstdio>

#include "core/util.h"

namespace Util::format_detail {

namespace {

// Expands a printf-style format over an array of typed arguments, so a value prints by its own
// kind even when the conversion letter names another. format scans the text once, copies what lies
// between conversions, gathers the parts of a conversion in this record and hands it to format_one
// with the next argument. From there text goes through format_text and pad, while numbers go
// through c_format; for %s and %c a number is turned into text first. The results are appended to
// one output string in order. A width or precision of -1 means that none was given.
struct Spec {
  std::string flags;  // any of - 0 + blank #
  int width = -1;
  int precision = -1;
  char conv = 0;
};

bool has_flag(const Spec& sp, char f) { return sp.flags.find(f) != std::string::npos; }

// Blanks are the only filler here, so the 0 flag has no effect on text. "ab" in width 5 gets three
// blanks in front, or behind with the - flag; a body longer than the width is kept whole.
void pad(std::string& out, std::string_view body, const Spec& sp) {
  std::size_t w = sp.width > 0 ? static_cast<std::size_t>(sp.width) : 0;
  std::size_t fill = body.size() < w ? w - body.size() : 0;
  if (has_flag(sp, '-')) {
    out.append(body);
    out.append(fill, ' ');
  } else {
    out.append(fill, ' ');
    out.append(body);
  }
}

// One numeric conversion through snprintf, with the conversion rebuilt from its
// parts (so nothing of the caller's format reaches the C library unchecked).
template <typename T>
void c_format(std::string& out, const Spec& sp, const char* length, char conv, T value) {
  std::string f(1, '%');
  f += sp.flags;
  if (sp.width >= 0) f += std::to_string(sp.width);
  if (sp.precision >= 0) {
    f += '.';
    f += std::to_string(sp.precision);
  }
  // The length must fit T, since snprintf reads the value by what the format says: "ll" goes with
  // the 64-bit integers, the empty length with double.
  f += length;
  f += conv;
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, f.c_str(), value);
  if (n < 0) return;
  // snprintf returns the full length without the closing zero, even when the buffer was too small.
  // %.200f of 1.0 gives 202, so the text is made again in a string of 203 bytes, which then drops
  // the zero.
  if (static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), f.c_str(), value);
  big.resize(static_cast<std::size_t>(n));
  out += big;
}

void format_text(std::string& out, const Spec& sp, std::string_view s) {
  // Precision 0 leaves an empty body, which is still padded to the width.
  if (sp.precision >= 0 && static_cast<std::size_t>(sp.precision) < s.size())
    s = s.substr(0, static_cast<std::size_t>(sp.precision));
  pad(out, s, sp);
}

void format_one(std::string& out, const Spec& sp, const Arg* a) {
  char c = sp.conv;
  if (!a) return;  // a missing argument prints nothing
  switch (c) {
    case 's':
      if (a->kind == Arg::TEXT) {
        format_text(out, sp, a->s);
      } else if (a->kind == Arg::FLOAT) {
        Spec g = sp;
        // For %s the precision is a limit in bytes, but %g would read it as significant digits, so
        // it is withheld here and applied by format_text.
        g.precision = -1;
        std::string num;
        c_format(num, g, "", 'g', a->d);
        format_text(out, sp, num);
      } else {
        std::string num = a->kind == Arg::SIGNED ? std::to_string(a->i) : std::to_string(a->u);
        format_text(out, sp, num);
      }
      return;
    case 'c':
      if (a->kind == Arg::TEXT) {
        format_text(out, sp, a->s.substr(0, 1));
      } else {
        char ch = static_cast<char>(a->kind == Arg::FLOAT ? static_cast<long long>(a->d) : a->i);
        Spec t = sp;
        // Precision is dropped so that %.0c with a number still yields its one byte.
        t.precision = -1;
        format_text(out, t, std::string_view(&ch, 1));
      }
      return;
    case 'd':
    case 'i':
      if (a->kind == Arg::TEXT) return format_text(out, sp, a->s);
      if (a->kind == Arg::FLOAT) return c_format(out, sp, "ll", 'd', static_cast<long long>(a->d));
      // An unsigned value is printed with u even under %d, so one above the signed range does not
      // come out negative.
      if (a->kind == Arg::UNSIGNED) return c_format(out, sp, "ll", 'u', a->u);
      return c_format(out, sp, "ll", 'd', a->i);
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      if (a->kind == Arg::TEXT) return format_text(out, sp, a->s);
      if (a->kind == Arg::FLOAT)
        return c_format(out, sp, "ll", c, static_cast<unsigned long long>(static_cast<long long>(a->d)));
      return c_format(out, sp, "ll", c, a->u);
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      if (a->kind == Arg::TEXT) return format_text(out, sp, a->s);
      if (a->kind == Arg::FLOAT) return c_format(out, sp, "", c, a->d);
      if (a->kind == Arg::UNSIGNED) return c_format(out, sp, "", c, static_cast<double>(a->u));
      return c_format(out, sp, "", c, static_cast<double>(a->i));
    default:
      return;
  }
}

}  // namespace

std::string format(std::string_view f, const Arg* args, std::size_t n) {
  std::string out;
  out.reserve(f.size() + 16);
  std::size_t next = 0;
  // Arguments are used strictly left to right: a * width first, then a * precision, then the value
  // itself. Once they run out this gives null, for which format_one prints nothing.
  auto take = [&]() -> const Arg* { return next < n ? &args[next++] : nullptr; };
  auto take_int = [&]() -> int {
    const Arg* a = take();
    // A text argument is used up here too, and the width or precision then counts as not given.
    if (!a || a->kind == Arg::TEXT) return -1;
    return static_cast<int>(a->kind == Arg::FLOAT ? static_cast<long long>(a->d) : a->i);
  };
  std::size_t i = 0;
  while (i < f.size()) {
    std::size_t pct = f.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(f.substr(i));
      break;
    }
    out.append(f.substr(i, pct - i));
    std::size_t j = pct + 1;
    // Only two adjacent percent signs make a literal one, and they take no argument.
    if (j < f.size() && f[j] == '%') {
      out += '%';
      i = j + 1;
      continue;
    }
    Spec sp;
    while (j < f.size() && (f[j] == '-' || f[j] == '0' || f[j] == '+' || f[j] == ' ' || f[j] == '#')) {
      if (!has_flag(sp, f[j])) sp.flags += f[j];
      ++j;
    }
    if (j < f.size() && f[j] == '*') {
      sp.width = take_int();
      // As in C, a negative width means left alignment: -8 becomes the - flag and width 8.
      if (sp.width < 0 && sp.width != -1) {
        sp.flags += '-';
        sp.width = -sp.width;
      }
      ++j;
    } else {
      while (j < f.size() && f[j] >= '0' && f[j] <= '9') {
        // The first digit replaces the -1 with 0, so "12" reads as 1 and then 12. The cap after
        // every digit keeps the next step at or below 1000009, well inside an int.
        sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + (f[j] - '0');
        if (sp.width > 100000) sp.width = 100000;
        ++j;
      }
    }
    if (j < f.size() && f[j] == '.') {
      ++j;
      // A dot with no digits after it means precision 0, not an absent one.
      sp.precision = 0;
      if (j < f.size() && f[j] == '*') {
        sp.precision = take_int();
        ++j;
      } else {
        while (j < f.size() && f[j] >= '0' && f[j] <= '9') {
          sp.precision = sp.precision * 10 + (f[j] - '0');
          if (sp.precision > 100000) sp.precision = 100000;
          ++j;
        }
      }
    }
    while (j < f.size() && (f[j] == 'l' || f[j] == 'h' || f[j] == 'L' || f[j] == 'z' || f[j] == 'j' ||
                            f[j] == 't' || f[j] == 'n'))
      ++j;  // lengths: every argument already carries its own size
    if (j >= f.size()) {
      out.append(f.substr(pct));  // an unfinished conversion stays as written
      break;
    }
    sp.conv = f[j];
    if (std::string_view("sdiuxXocfFeEgG").find(sp.conv) == std::string_view::npos) {
      // No value argument is taken here, so the next conversion gets it.
      out.append(f.substr(pct, j + 1 - pct));  // an unknown conversion stays as written
    } else {
      format_one(out, sp, take());
    }
    i = j + 1;
  }
  return out;
}

}  // namespace Util::format_detail
