// Value and string expressions: atoms, arithmetic on 32-bit values, string
// comparisons and regular-expression tests, array references. The file and
// game tests are in tpwork_filetest.cpp, the printers in tpwork_print.cpp.

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "core/errors.h"
#include "core/rng.h"
#include "core/stats.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "interp/tpwork_value.h"
#include "scripts/dc.h"

namespace Tpwork {

namespace {

using u32 = std::uint32_t;
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

// Arithmetic is done on the unsigned bit patterns, where wrapping is
// defined, and converted back (a defined, modular conversion).
u32 bits(std::int32_t v) { return static_cast<u32>(v); }
std::int32_t value(u32 v) { return static_cast<std::int32_t>(v); }

// The integer of a binding; nullopt for a text that is no integer literal.
std::optional<std::int32_t> int_of_binding(const Var::var_value& v) {
  // The variant holds either a 32-bit integer, returned as it is, or a text, which must read as an
  // integer literal; std::get relies on there being no third case.
  if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
  return Var::int32_of_literal(std::get<std::string>(v));
}

// Works in doubles and brings the result back to 32 bits by truncation, so 2 to the 3/1 gives 8, 9
// to the 1/2 gives 3, and 2 to the -1/1 is 0.5 and gives 0. With c zero, a base of 2 and a
// positive b make infinity, which becomes int_max.
std::int32_t power(std::int32_t a, std::int32_t b, std::int32_t c) {
  // The exponent b / c in double precision, its infinities and not-a-number
  // made explicitly for a zero divisor.
  double exponent;
  if (c != 0)
    exponent = static_cast<double>(b) / static_cast<double>(c);
  else if (b > 0)
    exponent = std::numeric_limits<double>::infinity();
  else if (b < 0)
    exponent = -std::numeric_limits<double>::infinity();
  else
    exponent = std::numeric_limits<double>::quiet_NaN();
  const double r = std::pow(static_cast<double>(a), exponent);
  // Not-a-number comes first: it would fail both range tests below and reach the cast, which is
  // undefined for it. A negative base with a fractional exponent ends here, as does 0/0 for a base
  // other than 1.
  if (std::isnan(r)) return int_min;
  // Results out of range are held at the nearest limit, since converting such a double to an
  // integer is undefined. So 2 to the 40 gives 2147483647.
  if (r >= 2147483647.0) return int_max;
  if (r <= -2147483648.0) return int_min;
  return static_cast<std::int32_t>(std::trunc(r));
}

std::int32_t shift_left(std::int32_t a, std::int32_t count) {
  // Only the low six bits of the count matter: 64 shifts by 0 and leaves the value alone, while -1
  // becomes 63 and clears it. Counts of 32 to 63 are answered apart because C++ does not define
  // them on a 32-bit value.
  const int n = count & 63;
  return n >= 32 ? 0 : value(bits(a) << n);
}
// Zeros come in from the left because the shift is done on the unsigned pattern: -1 shifted by 28
// gives 15.
std::int32_t shift_right_logical(std::int32_t a, std::int32_t count) {
  const int n = count & 63;
  return n >= 32 ? 0 : value(bits(a) >> n);
}
std::int32_t shift_right_arithmetic(std::int32_t a, std::int32_t count) {
  const int n = count & 63;
  // Past the width only copies of the sign are left: -8 by 40 gives -1, 8 by 40 gives 0.
  if (n >= 32) return a < 0 ? -1 : 0;
  return a >> n;  // arithmetic on signed values
}

std::int32_t random_between(std::int32_t low, std::int32_t high) {
  // An empty range is no failure; it gives 0 even when 0 lies outside both bounds, as for 5 to 3.
  if (low > high) return 0;
  if (low == high) return low;
  // Both ends count, so 1 to 6 is 6 values. The difference is taken in 64 bits because high - low
  // can exceed 32: from int_min to int_max it is 4294967295.
  const std::int64_t range = static_cast<std::int64_t>(high) - low + 1;
  if (range > 2147483647)
    throw Invalid_argument(Util::sprintf("RANDOM: %d to %d is more than 2147483647 values", low, high));
  return static_cast<std::int32_t>(low + static_cast<std::int64_t>(Rng::below(static_cast<std::uint64_t>(range))));
}

// Brings the result down to -1, 0 or 1, since the library promises no more than a sign and
// STRING_COMPARE hands this number to the script.
int compare_bytes(const std::string& a, const std::string& b) {
  const int c = a.compare(b);  // char_traits<char>::compare orders bytes as unsigned
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Whether a text reads as an integer with the literal rules of the language
// on 31 bits: a decimal magnitude up to 2^30, a prefixed one up to 2^31 - 1.
bool reads_as_native_int(std::string_view s) {
  std::size_t i = 0;
  // The sign is stepped over and not remembered, so the limit below applies to the magnitude alike
  // for both signs.
  if (i < s.size() && s[i] == '-') ++i;
  int base = 10;
  // A lone "0" has no second character and stays decimal. A bare "0x" loses its prefix here and is
  // then refused for want of a digit.
  if (i + 1 < s.size() && s[i] == '0') {
    const char p = s[i + 1];
    if (p == 'x' || p == 'X') base = 16;
    if (p == 'o' || p == 'O') base = 8;
    if (p == 'b' || p == 'B') base = 2;
    if (base != 10) i += 2;
  }
  // Gives -1 for a character that is no digit of the chosen base, such as 'a' in decimal or '8'
  // after 0o.
  auto digit = [&](char ch) -> int {
    int d = -1;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    return d < base ? d : -1;
  };
  // The first character must be a digit, which refuses an empty text, a lone "-" and a leading
  // underscore.
  if (i >= s.size() || digit(s[i]) < 0) return false;
  const std::uint64_t limit = base == 10 ? (std::uint64_t{1} << 30) : (std::uint64_t{1} << 31) - 1;
  std::uint64_t m = 0;
  for (; i < s.size(); ++i) {
    // Underscores after the first digit are separators without value: "1_000" reads as 1000.
    if (s[i] == '_') continue;
    const int d = digit(s[i]);
    if (d < 0) return false;
    m = m * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Testing at every digit also keeps m small: it is below 2^31 before each multiplication by at
    // most 16, so a text of any length cannot overflow the 64 bits.
    if (m > limit) return false;
  }
  return true;
}

// Visitor with one overload per kind of expression, recursing through eval. It holds references,
// so it must not outlive the buffer and game it was made with. Binary operators store the left
// value in a local before evaluating the right one, because C++ leaves the order of operands open
// and evaluating has effects: RANDOM draws a number, and an array reference may record its
// indices.
struct Evaluator {
  const std::string& buffer;
  Load::game& game;

  std::int32_t eval(const Tp::tp_pe& e);
  std::int32_t operator()(const Tp::pe::One&) { return 1; }
  std::int32_t operator()(const Tp::pe::BUFFER_LENGTH&) {
    return static_cast<std::int32_t>(static_cast<u32>(buffer.size()));
  }
  std::int32_t operator()(const Tp::pe::Atom& a) { return atom_value(a.string); }
  std::int32_t operator()(const Tp::pe::STRING_COMPARE& x) {
    // The string expression is worked out first and its result then goes through Var::get_string,
    // the same for both sides.
    std::string l = Var::get_string(eval_pe_str(x.left));
    std::string r = Var::get_string(eval_pe_str(x.right));
    if (x.ignore_case) {
      l = Util::uppercase(l);
      r = Util::uppercase(r);
    }
    const int c = compare_bytes(l, r);
    // The two forms answer in opposite senses. For "abc" and "abc" the equality form gives 1 and
    // the ordering form 0; for "abc" and "abd" they give 0 and -1.
    return x.equal ? if_true(c == 0) : c;
  }
  std::int32_t operator()(const Tp::pe::STRING_MATCHES_REGEXP& x) {
    const std::string subject = Var::get_string(eval_pe_str(x.subject));
    const Regexp::regexp re = cached_regexp(Var::get_string(eval_pe_str(x.pattern)), true);
    const bool found = x.match_at_start ? Regexp::string_match(re, subject, 0).has_value()
                                        : Regexp::search_forward(re, subject, 0).has_value();
    // Follows the ordering form of STRING_COMPARE, not a truth value: 0 means the pattern matched.
    // Case is folded for every such test.
    return found ? 0 : 1;
  }
  std::int32_t operator()(const Tp::pe::NOT& x) { return if_true(eval(x.operand) == 0); }
  std::int32_t operator()(const Tp::pe::PLUS& x) {
    const std::int32_t a = eval(x.left);
    // Overflow wraps: 2147483647 + 1 gives -2147483648.
    return value(bits(a) + bits(eval(x.right)));
  }
  std::int32_t operator()(const Tp::pe::MINUS& x) {
    const std::int32_t a = eval(x.left);
    return value(bits(a) - bits(eval(x.right)));
  }
  std::int32_t operator()(const Tp::pe::TIMES& x) {
    const std::int32_t a = eval(x.left);
    return value(bits(a) * bits(eval(x.right)));
  }
  std::int32_t operator()(const Tp::pe::DIVIDE& x) {
    const std::int32_t a = eval(x.left);
    const std::int32_t b = eval(x.right);
    // Division by zero gives 0 and does not stop the script. Other quotients are cut toward zero,
    // so -7 / 2 is -3.
    if (b == 0) return 0;
    if (a == int_min && b == -1) return int_min;  // the one quotient 32 bits cannot hold wraps
    return a / b;
  }
  std::int32_t operator()(const Tp::pe::TIMESTIMES& x) {
    std::int32_t a, b, c;
    // A Varnu_error in any of the three operands makes the whole power 0; the other arithmetic
    // operators let it pass to the caller.
    try {
      a = eval(x.base);
      b = eval(x.numerator);
      c = eval(x.denominator);
    } catch (const Varnu_error&) {
      return 0;
    }
    return power(a, b, c);
  }
  std::int32_t operator()(const Tp::pe::EQUALS& x) {
    const std::int32_t a = eval(x.left);
    return if_true(a == eval(x.right));
  }
  std::int32_t operator()(const Tp::pe::AND& x) {
    // The right side is left unevaluated when the left decides, so a script can guard an operand
    // that would fail, such as an unset variable. The result is 0 or 1, not an operand's value; OR
    // works the same way.
    if (eval(x.left) == 0) return 0;
    return if_true(eval(x.right) != 0);
  }
  std::int32_t operator()(const Tp::pe::OR& x) {
    if (eval(x.left) != 0) return 1;
    return if_true(eval(x.right) != 0);
  }
  std::int32_t operator()(const Tp::pe::GT& x) {
    const std::int32_t a = eval(x.left);
    return if_true(a > eval(x.right));
  }
  std::int32_t operator()(const Tp::pe::GTE& x) {
    const std::int32_t a = eval(x.left);
    return if_true(a >= eval(x.right));
  }
  std::int32_t operator()(const Tp::pe::LT& x) {
    const std::int32_t a = eval(x.left);
    return if_true(a < eval(x.right));
  }
  std::int32_t operator()(const Tp::pe::LTE& x) {
    const std::int32_t a = eval(x.left);
    return if_true(a <= eval(x.right));
  }
  std::int32_t operator()(const Tp::pe::BAND& x) {
    const std::int32_t a = eval(x.left);
    return value(bits(a) & bits(eval(x.right)));
  }
  std::int32_t operator()(const Tp::pe::BOR& x) {
    const std::int32_t a = eval(x.left);
    return value(bits(a) | bits(eval(x.right)));
  }
  std::int32_t operator()(const Tp::pe::BNOT& x) { return value(~bits(eval(x.operand))); }
  std::int32_t operator()(const Tp::pe::BXOR& x) {
    const std::int32_t a = eval(x.left);
    return value(bits(a) ^ bits(eval(x.right)));
  }
  std::int32_t operator()(const Tp::pe::BLSL& x) {
    const std::int32_t a = eval(x.left);
    return shift_left(a, eval(x.right));
  }
  std::int32_t operator()(const Tp::pe::BLSR& x) {
    const std::int32_t a = eval(x.left);
    return shift_right_logical(a, eval(x.right));
  }
  std::int32_t operator()(const Tp::pe::BASR& x) {
    const std::int32_t a = eval(x.left);
    return shift_right_arithmetic(a, eval(x.right));
  }
  std::int32_t operator()(const Tp::pe::ABS& x) {
    const std::int32_t a = eval(x.operand);
    // Negated on the bit pattern, so int_min, whose magnitude does not fit, comes back as int_min.
    return a < 0 ? value(0u - bits(a)) : a;
  }
  std::int32_t operator()(const Tp::pe::RANDOM& x) {
    const std::int32_t low = eval(x.low);
    return random_between(low, eval(x.high));
  }
  std::int32_t operator()(const Tp::pe::STRING_LENGTH& x) {
    // Counts the bytes of the text before any Var::get_string, unlike STRING_COMPARE: a plain %x%
    // has length 3.
    return static_cast<std::int32_t>(static_cast<u32>(eval_pe_str(x.string).size()));
  }
  std::int32_t operator()(const Tp::pe::FILE_CONTAINS_EVALUATED& x) {
    return file_contains_evaluated(game, Var::get_string(eval_pe_str(x.file)),
                                   Var::get_string(eval_pe_str(x.pattern)));
  }
  std::int32_t operator()(const Tp::pe::QUESTION& x) {
    // Just the chosen branch is evaluated, so a failure or effect in the other does not occur.
    return eval(x.condition) != 0 ? eval(x.then_value) : eval(x.else_value);
  }
  std::int32_t operator()(const Tp::pe::MOD_IS_INSTALLED& x) {
    if (!log_lookup) return 0;
    return if_true(log_lookup->already_installed(x.tp2_file, x.component) &&
                   !log_lookup->temporarily_uninstalled(x.tp2_file, x.component));
  }
  std::int32_t operator()(const Tp::pe::GAME_IS& x) { return game_is(game, x.names, x.is_game_is); }
  std::int32_t operator()(const Tp::pe::VARIABLE_IS_SET& x) {
    const std::string v = eval_pe_str(x.variable);
    // A variable may be bound under its bare name or with percent signs around it; either counts
    // as set.
    return if_true(Var::is_set(v) || Var::is_set("%" + v + "%"));
  }
  std::int32_t operator()(const Tp::pe::IDS_OF_SYMBOL& x) {
    try {
      return Bcs::ids_of_sym(game, Util::uppercase(Var::get_string(x.ids_file)), Var::get_string(x.symbol))
          .number;
    } catch (const std::exception&) {
      // A failed lookup gives -1, which the script cannot tell from a symbol whose number is -1.
      return -1;
    }
  }
  std::int32_t operator()(const Tp::pe::STATE_WHICH_SAYS& x) {
    // The callback lets state_which_says evaluate expressions nested in its operand against this
    // same buffer and game.
    return state_which_says(game, x, [this](const Tp::tp_pe& e) { return eval(e); });
  }
  std::int32_t operator()(const Tp::pe::IS_AN_INT& x) {
    Tentative quiet;
    // The test is whether atom_value gets through; its number is dropped. A variable holding an
    // integer therefore passes as well as a literal.
    try {
      atom_value(x.string);
      return 1;
    } catch (const Varnu_error&) {
      return 0;
    }
  }
  std::int32_t operator()(const Tp::pe::FILE_MD5& x) {
    return file_md5(eval_pe_str(x.file), eval_pe_str(x.digest));
  }
  std::int32_t operator()(const Tp::pe::FILE_EXISTS& x) {
    return if_true(dorv_file_exists(Var::get_string(eval_pe_str(x.file)), game.key));
  }
  std::int32_t operator()(const Tp::pe::FILE_IS_IN_COMPRESSED_BIF& x) {
    return file_is_in_compressed_bif(game, eval_pe_str(x.file));
  }
  std::int32_t operator()(const Tp::pe::FILE_EXISTS_IN_GAME& x) {
    return if_true(exists_in_game(game, Var::get_string(eval_pe_str(x.file))));
  }
  std::int32_t operator()(const Tp::pe::FILE_SIZE& x) {
    // Compares the size with the expected one and gives 1 or 0, not the size itself.
    return if_true(Util::file_size(Var::get_string(eval_pe_str(x.file))) == x.size);
  }
  std::int32_t operator()(const Tp::pe::FILE_CONTAINS& x) {
    return file_contains(eval_pe_str(x.file), eval_pe_str(x.pattern));
  }
};

std::int32_t Evaluator::eval(const Tp::tp_pe& e) {
  // The generic lambda picks the overload by the type held, so a new kind of expression needs its
  // own operator() above before this compiles.
  return e.visit([this](const auto& x) { return (*this)(x); });
}

}  // namespace

// ---------------------------------------------------------------------------

std::int32_t atom_value(const Tp::tp_pe_str& s) {
  // A plain text, the usual case, is read in place.
  const auto* plain = s.get_if<Tp::str::Plain>();
  // Declared out here so that the reference below, which may be bound to it, stays valid until the
  // return.
  std::string computed;
  if (!plain) computed = eval_pe_str(s);
  const std::string& text = plain ? plain->text : computed;
  return atom_value(text);
}

// Tries the text as a literal, then as a variable, then through Var::find. A literal wins, so "12"
// is 12 even if a variable has that name. A variable whose text is no integer does not fail at
// once but falls through to the last lookup.
std::int32_t atom_value(const std::string& text) {
  if (auto v = Var::int32_of_literal(text)) return *v;
  if (const Var::var_value* b = Var::find_variable(text))
    if (auto v = int_of_binding(*b)) return *v;
  try {
    if (const Var::var_value* b = Var::find(text)) {
      if (auto v = int_of_binding(*b)) return *v;
      // Bound but not an integer gives Failure, not bound at all gives Not_found. Both are thrown
      // inside the try so that they pass through the report below.
      throw Failure("int_of_string");
    }
    throw Not_found();
  } catch (...) {
    // The report is an addition to the failure, not a replacement: the same exception goes on to
    // the caller.
    if (report_int_conversion_errors)
      Util::log_and_print("ERROR: cannot convert %s or %%%s%% to an integer\n", text, text);
    throw;
  }
}

std::int32_t eval_pe_inner(const std::string& buffer, Load::game& g, const Tp::tp_pe& e) {
  Evaluator ev{buffer, g};
  return ev.eval(e);
}

std::int32_t eval_pe(const std::string& buffer, Load::game& g, const Tp::tp_pe& e) {
  // Static so that the label is built once and not on every evaluation, of which a script makes
  // very many.
  static const std::string label = "eval_pe";
  const std::int32_t v = Stats::time(label, [&] { return eval_pe_inner(buffer, g, e); });
  if (Tp::debug_value) Util::log_and_print("Value [%s] = %ld\n", pe_to_str(e), v);
  return v;
}

// A plain text comes back as written; Var::get_string is applied where EVALUATE_BUFFER asks for it
// and to array indices. Callers that want it elsewhere apply it to the result themselves.
std::string eval_pe_str(const Tp::tp_pe_str& s) {
  return s.visit(Tp::overloaded{
      [](const Tp::str::Plain& x) { return x.text; },
      [](const Tp::str::EVALUATE_BUFFER& x) { return Var::get_string(eval_pe_str(x.inner)); },
      [](const Tp::str::LOWERCASE& x) { return Util::lowercase(eval_pe_str(x.inner)); },
      [](const Tp::str::UPPERCASE& x) { return Util::uppercase(eval_pe_str(x.inner)); },
      [](const Tp::str::DOLLARS& x) {
        const std::string array = eval_pe_str(x.array);
        std::vector<std::string> indices;
        for (const Tp::tp_pe_str& i : x.indices) indices.push_back(Var::get_string(eval_pe_str(i)));
        // On the side being assigned to, the result is the element's name; on the value side it is
        // what that name holds. Array "a" with indices "1" and "x" is the element "a_1_x" either
        // way.
        if (!x.value_side) return array_target(array, indices);
        std::string element = array;
        for (const std::string& i : indices) element += "_" + i;
        return array_value(element);
      },
  });
}

std::string eval_pe_tlk_str(const Load::game& g, const Tp::tp_pe_tlk_str& s) {
  return s.visit(Tp::overloaded{
      [&](const Tp::tlk::TlkString& x) { return Dc::single_string_of_tlk_string(g, x.string); },
      [](const Tp::tlk::PeString& x) { return eval_pe_str(x.string); },
  });
}

// The name must be joined exactly as on the value side in eval_pe_str, or an element set through
// one would not be found through the other. The indices are also recorded separately, since the
// joined name does not tell where one ends: "a_b_c" may have one index or two.
std::string array_target(const std::string& array, const std::vector<std::string>& indices) {
  std::string element = array;
  for (const std::string& i : indices) element += "_" + i;
  Var::record_array_index(array, indices);
  return element;
}

std::string array_value(const std::string& element) {
  // A name that reads as an integer is returned without a lookup. Since underscores are skipped,
  // this includes array "1" with index "2", whose element is "1_2".
  if (reads_as_native_int(element)) return element;
  if (const Var::var_value* b = Var::find_variable(element)) return Var::text_of(*b);
  // An unbound element gives its own name, not a failure.
  return element;
}

Regexp::regexp cached_regexp(const std::string& pattern, bool case_fold) {
  // A script tests the same few patterns again and again (in loops, over
  // every file of a COPY): each is compiled once. The cache is bounded; when
  // it is full it starts again.
  static std::unordered_map<std::string, Regexp::regexp> cache[2];
  auto& c = cache[case_fold ? 1 : 0];
  if (auto it = c.find(pattern); it != c.end()) return it->second;
  Regexp::regexp re = case_fold ? Regexp::compile_case_fold(pattern) : Regexp::compile(pattern);
  // Emptied after the new pattern has compiled, so a pattern that throws costs nothing already
  // kept. The result is returned by value and does not depend on its entry staying in the table.
  if (c.size() >= 1024) c.clear();
  c.emplace(pattern, re);
  return re;
}

Regexp::regexp cached_literal(const std::string& text, bool case_fold) {
  // Kept apart from the tables of cached_regexp because the same text means different things:
  // "a.b" matches "axb" as an expression but not as a literal.
  static std::unordered_map<std::string, Regexp::regexp> cache[2];
  auto& c = cache[case_fold ? 1 : 0];
  if (auto it = c.find(text); it != c.end()) return it->second;
  Regexp::regexp re = Regexp::compile_literal(text, case_fold);
  if (c.size() >= 1024) c.clear();
  c.emplace(text, re);
  return re;
}

}  // namespace Tpwork
