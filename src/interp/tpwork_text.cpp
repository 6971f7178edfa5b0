// The patches that treat the buffer as text: SAY and SAY_EVALUATED, REPLACE,
// REPLACE_TEXTUALLY, REPLACE_EVALUATE, COUNT_REGEXP_INSTANCES, WRITE_FILE,
// INSERT_FILE, APPEND_FILE and APPEND_FILE_EVALUATE.
//
// A search text is compiled once per patch (and kept: the same texts come
// back in loops and over the files of a COPY), and the replacing patches
// make one pass over the buffer. REPLACE_EVALUATE runs its patch list at
// every match. When nothing in that list can see the buffer, the result is
// built in one pass beside the buffer; otherwise every match is replaced in
// the current text before the search goes on, so that the patches see the
// text as the replacements so far have left it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "core/arch.h"
#include "core/errors.h"
#include "core/regexp.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"
#include "scripts/dc.h"

namespace Tpwork {

Regexp::regexp search_expression(const std::string& text, std::optional<bool> case_sensitive,
                                 std::optional<bool> exact_match, bool fold_by_default) {
  const bool fold = case_sensitive ? !*case_sensitive : fold_by_default;
  return exact_match.value_or(false) ? cached_literal(text, fold) : cached_regexp(text, fold);
}

namespace {

// The string-table index a text operand resolves to; `what` names the
// patch in the failure.
int resolved_index(const Load::game& g, const Dlg::tlk_string& s, const char* what, const char* failure) {
  const Dlg::tlk_string r = Dc::resolve_tlk_string(g, s);
  if (const auto* i = std::get_if<Dlg::TlkIndex>(&r)) return i->index;
  Util::log_and_print("ERROR: cannot resolve %s patch\n", what);
  throw Failure(failure);
}

// Stores a string-table index at the offset; the text shown when the write
// is illegal is computed only then.
template <class Text>
void write_index(patch_env& e, std::int64_t offset, int index, Text text) {
  if (!read_in_bounds(e.buffer, offset, 4)) bounds_check_write(e, offset, 4, text());
  Util::write_int32(e.buffer, offset, index);
}

std::string replaced_or_fail(const char* keyword, const Regexp::regexp& re, const std::string& templ,
                             const std::string& text) {
  std::optional<std::string> r = Regexp::global_replace(re, templ, text, Util::max_file_size);
  if (!r) result_too_long(keyword);
  return std::move(*r);
}

}  // namespace

// ---------------------------------------------------------------------------
// String-table indices

void patch(context&, patch_env& e, const Tp::patch::SAY& p) {
  const std::int64_t offset = eval_pe(e.buffer, e.game, p.offset);
  const int index = resolved_index(e.game, p.string, "SAY", "resolve");
  write_index(e, offset, index, [&] { return Dc::single_string_of_tlk_string(e.game, p.string); });
}

void patch(context&, patch_env& e, const Tp::patch::SAY_EVALUATED& p) {
  const std::int64_t offset = eval_pe(e.buffer, e.game, p.offset);
  const std::string text = Var::get_string(p.text);
  const int index =
      resolved_index(e.game, Dlg::LocalString{Tlk::lse{text, "", text, ""}}, "SAY_EVALUATED", "SAY_EVALUATED resolve");
  write_index(e, offset, index, [&] { return p.text; });
}

void patch(context&, patch_env& e, const Tp::patch::REPLACE& p) {
  const Regexp::regexp re = search_expression(Var::get_string(p.pattern), p.case_sensitive, p.exact_match);
  Dlg::tlk_string s = p.replacement;
  if (auto* l = std::get_if<Dlg::LocalString>(&s)) {
    Tlk::lse& t = l->text;
    t = Tlk::lse{Var::get_string(t.lse_male), Var::get_string(t.lse_male_sound), Var::get_string(t.lse_female),
                 Var::get_string(t.lse_female_sound)};
  }
  const int index = resolved_index(e.game, s, "REPLACE", "resolve");
  e.buffer = replaced_or_fail("REPLACE", re, std::to_string(index), e.buffer);
}

// ---------------------------------------------------------------------------
// Replacing by templates

void patch(context&, patch_env& e, const Tp::patch::REPLACE_TEXTUALLY& p) {
  std::string search = Var::get_string(p.pattern);
  std::string replacement = Var::get_string(p.replacement);
  if (p.length) {
    const std::int32_t length = eval_pe(e.buffer, e.game, *p.length);
    check_result_size("REPLACE_TEXTUALLY", length);
    const auto n = static_cast<std::size_t>(std::max(length, 0));
    if (replacement.size() < n) replacement.resize(n, '\0');
    if (search.size() < n) search.resize(n, '\0');
    if (Util::debug_mode) {
      for (std::size_t i = 0; i < std::min(search.size(), replacement.size()); ++i) {
        const auto a = static_cast<unsigned char>(search[i]), b = static_cast<unsigned char>(replacement[i]);
        Util::log_and_print("%c[%d] -> %c[%d] \n", a, static_cast<int>(a), b, static_cast<int>(b));
      }
    }
  }
  const Regexp::regexp re =
      search_expression(search, p.case_sensitive, p.length ? std::optional<bool>(false) : p.exact_match);
  e.buffer = replaced_or_fail("REPLACE_TEXTUALLY", re, replacement, e.buffer);
}

void read_patch(const std::string&, Load::game&, const std::string& buffer,
                const Tp::patch::COUNT_REGEXP_INSTANCES& p) {
  const Regexp::regexp re = search_expression(Var::get_string(p.pattern), p.case_sensitive, p.exact_match);
  const std::size_t n = Regexp::count_matches(re, buffer);
  Var::set_int32(target_name(p.var), static_cast<std::int32_t>(n));
}

// ---------------------------------------------------------------------------
// REPLACE_EVALUATE

namespace {

// Whether an expression reads the length of the buffer.
bool pe_sees_buffer(const Tp::tp_pe& x) {
  namespace E = Tp::pe;
  return x.visit(Tp::overloaded{
      [](const E::BUFFER_LENGTH&) { return true; },
      [](const E::NOT& y) { return pe_sees_buffer(y.operand); },
      [](const E::BNOT& y) { return pe_sees_buffer(y.operand); },
      [](const E::ABS& y) { return pe_sees_buffer(y.operand); },
      [](const E::TIMESTIMES& y) {
        return pe_sees_buffer(y.base) || pe_sees_buffer(y.numerator) || pe_sees_buffer(y.denominator);
      },
      [](const E::QUESTION& y) {
        return pe_sees_buffer(y.condition) || pe_sees_buffer(y.then_value) || pe_sees_buffer(y.else_value);
      },
      [](const E::RANDOM& y) { return pe_sees_buffer(y.low) || pe_sees_buffer(y.high); },
      [](const E::STATE_WHICH_SAYS& y) { return y.translation && pe_sees_buffer(y.translation->first); },
      [](const auto& y) {
        if constexpr (requires { requires std::is_same_v<std::decay_t<decltype(y.left)>, Tp::tp_pe>; })
          return pe_sees_buffer(y.left) || pe_sees_buffer(y.right);
        else
          return false;
      },
  });
}

bool list_sees_buffer(const Tp::list<Tp::tp_patch>& patches);

// Whether a patch may read, write or measure the buffer it is given: every
// kind is taken to unless it is known to work on variables only (or on a
// buffer of its own) and its expressions do not measure the buffer.
bool patch_sees_buffer(const Tp::tp_patch& x) {
  namespace P = Tp::patch;
  auto any = [](const auto&... e) { return (pe_sees_buffer(e) || ...); };
  return x.visit(Tp::overloaded{
      [](const P::PATCH_SILENT&) { return false; },
      [](const P::PATCH_VERBOSE&) { return false; },
      [&](const P::SET& y) { return any(y.value); },
      [&](const P::SET_IDS_SYMBOL_OF_INT& y) { return any(y.value); },
      [](const P::SPRINT&) { return false; },
      [&](const P::SNPRINT& y) { return any(y.length); },
      [](const P::TEXT_SPRINT&) { return false; },
      [](const P::SPACES&) { return false; },
      [](const P::QUOTE&) { return false; },
      [](const P::TO_LOWER&) { return false; },
      [](const P::TO_UPPER&) { return false; },
      [](const P::SPRINTF& y) { return std::any_of(y.args.begin(), y.args.end(), pe_sees_buffer); },
      [](const P::PATCH_PRINT&) { return false; },
      [](const P::PATCH_READLN&) { return false; },
      [&](const P::PATCH_RANDOM_SEED& y) { return any(y.seed); },
      [](const P::PATCH_DEFINE_ARRAY&) { return false; },
      [](const P::DEFINE_ASSOCIATIVE_ARRAY&) { return false; },
      [](const P::PATCH_CLEAR_ARRAY&) { return false; },
      [&](const P::GET_STRREF& y) { return any(y.index); },
      [&](const P::READ_2DA_ENTRY_FORMER& y) { return any(y.row, y.column); },
      [&](const P::SET_2DA_ENTRY_LATER& y) { return any(y.row, y.column, y.value); },
      [](const P::INNER_ACTION&) { return false; },
      [](const P::INNER_PATCH&) { return false; },
      [](const P::INNER_PATCH_SAVE&) { return false; },
      [](const P::INNER_PATCH_FILE&) { return false; },
      [&](const P::PATCH_IF& y) {
        return any(y.condition) || list_sees_buffer(y.then_patches) || list_sees_buffer(y.else_patches);
      },
      [&](const P::WHILE& y) { return any(y.condition) || list_sees_buffer(y.body); },
      [&](const P::FOR& y) {
        return any(y.condition) || list_sees_buffer(y.init) || list_sees_buffer(y.step) || list_sees_buffer(y.body);
      },
      [](const P::PATCH_BASH_FOR& y) { return list_sees_buffer(y.body); },
      [](const P::PATCH_FOR_EACH& y) { return list_sees_buffer(y.body); },
      [](const P::PATCH_PHP_EACH& y) { return list_sees_buffer(y.body); },
      [](const auto&) { return true; },
  });
}

bool list_sees_buffer(const Tp::list<Tp::tp_patch>& patches) {
  return std::any_of(patches.begin(), patches.end(), patch_sees_buffer);
}

// MATCH0 .. MATCH20 for the groups that took part in the match.
void set_match_variables(const Regexp::match& m) {
  static const std::array<std::string, 21> names = [] {
    std::array<std::string, 21> n;
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = "MATCH" + std::to_string(i);
    return n;
  }();
  const int top = std::min(20, m.group_count());
  for (int i = 0; i <= top; ++i)
    if (m.matched(i)) Var::set_string(names[static_cast<std::size_t>(i)], m.view(i));
}

// The patch list at one match; a failure ends it without a word.
void run_quietly(context& c, patch_env& e, std::string& text, const Tp::list<Tp::tp_patch>& patches) {
  try {
    c.process_patches(e.file, e.game, text, patches);
  } catch (const std::exception&) {
  }
}

// The next match at or after `pos`; none also when the search itself
// fails (which ends the loop as the text stands).
std::optional<Regexp::match> next_match(const Regexp::regexp& re, const std::string& text, std::size_t pos) {
  try {
    return Regexp::search_forward(re, text, pos);
  } catch (const Varnu_error&) {
    return std::nullopt;
  }
}

std::optional<std::string> expanded(std::string templ, const Regexp::match& m) {
  if (templ.find('\\') == std::string::npos) return templ;  // nothing to insert
  try {
    return Regexp::expand(templ, m);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The patches see the text as the replacements so far have left it: each
// match is replaced in the current text, and the search goes on after the
// replacement (one byte further after an empty match), so a replacement is
// never searched again.
void replace_in_current_text(context& c, patch_env& e, const Tp::patch::REPLACE_EVALUATE& p,
                             const Regexp::regexp& re) {
  std::string& text = e.buffer;
  std::size_t pos = 0;
  while (auto m = next_match(re, text, pos)) {
    const std::size_t start = m->start();
    set_match_variables(*m);
    {
      // Patches writing in place change the text; the results of the others
      // are dropped.
      Replacement_watch watch(text);
      run_quietly(c, e, text, p.patches);
      if (watch.kept()) text = std::move(*watch.kept());
    }
    const std::string templ = Var::get_string(p.replacement);
    // What the patches wrote in place may have changed the match: it is
    // looked for again from its start.
    const auto again = next_match(re, text, start);
    if (!again) return;
    const auto replacement = expanded(templ, *again);
    if (!replacement) return;
    const std::size_t b = again->start(), n = again->end() - b;
    check_result_size("REPLACE_EVALUATE", static_cast<std::int64_t>(text.size() - n + replacement->size()));
    text.replace(b, n, *replacement);
    pos = b + replacement->size() + (n == 0 ? 1 : 0);
    if (pos > text.size()) return;
  }
}

// Whether a match can depend on the byte before the place where a search
// starts (^ and \b look at it); taken to whenever the text has ^ or \b.
bool looks_behind(const std::string& pattern) {
  return pattern.find('^') != std::string::npos || pattern.find("\\b") != std::string::npos;
}

// The same when nothing in the patch list can see the buffer: the result is
// built beside it in one pass. The current text is then the result so far
// followed by the buffer from `pos` on, and the search goes on in the
// buffer. Where the expression looks behind, the byte before `pos` (which
// belongs to a match already replaced) is set to the last byte of the
// result so far, so that ^ and \b see what the current text holds there;
// otherwise one search runs over the whole buffer.
void replace_in_one_pass(context& c, patch_env& e, const Tp::patch::REPLACE_EVALUATE& p, const Regexp::regexp& re,
                         bool behind) {
  std::string& text = e.buffer;
  std::string out;
  // Room for the text grown by an eighth, so that a result a little longer
  // than the text is not moved again.
  out.reserve(std::min<std::size_t>(text.size() + text.size() / 8 + 64, Util::max_file_size));
  std::size_t pos = 0;
  auto total = static_cast<std::int64_t>(text.size());
  bool too_long = false;
  // One match: false ends the loop.
  auto replace = [&](const Regexp::match& m) {
    set_match_variables(m);
    run_quietly(c, e, text, p.patches);
    const auto replacement = expanded(Var::get_string(p.replacement), m);
    if (!replacement) return false;
    const std::size_t b = m.start(), end = m.end();
    total += static_cast<std::int64_t>(replacement->size()) - static_cast<std::int64_t>(end - b);
    if (total > Util::max_file_size) {
      too_long = true;
      return false;
    }
    out.append(text, pos, b - pos);
    out += *replacement;
    pos = end;
    return true;
  };
  if (!behind) {
    try {
      Regexp::for_each_match(re, text, replace);
    } catch (const Varnu_error&) {
      // A search that fails ends the loop as the text stands.
    }
  } else {
    // The bytes changed for the search, put back if the patch fails.
    std::vector<std::pair<std::size_t, char>> changed;
    struct Put_back {
      std::string& text;
      std::vector<std::pair<std::size_t, char>>& changed;
      bool done = false;
      ~Put_back() {
        if (done) return;
        for (auto it = changed.rbegin(); it != changed.rend(); ++it) text[it->first] = it->second;
      }
    } put_back{text, changed};
    std::size_t from = 0;
    while (auto m = next_match(re, text, from)) {
      if (!replace(*m)) break;
      from = pos;
      if (m->start() == m->end()) {
        // One byte further: it stays as it is.
        if (pos >= text.size()) break;
        out += text[pos];
        from = ++pos;
      }
      const char before = out.empty() ? '\n' : out.back();
      if (from > 0 && text[from - 1] != before) {
        changed.emplace_back(from - 1, text[from - 1]);
        text[from - 1] = before;
      }
    }
    put_back.done = !too_long;
  }
  if (too_long) result_too_long("REPLACE_EVALUATE");
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace

void patch(context& c, patch_env& e, const Tp::patch::REPLACE_EVALUATE& p) {
  const std::string pattern = Var::get_string(p.pattern);
  const Regexp::regexp re = search_expression(pattern, p.case_sensitive, false, false);
  if (list_sees_buffer(p.patches))
    replace_in_current_text(c, e, p, re);
  else
    replace_in_one_pass(c, e, p, re, looks_behind(pattern));
}

// ---------------------------------------------------------------------------
// Other files

namespace {

std::string file_operand(const std::string& written) { return Var::get_string(Arch::backslash_to_slash(written)); }

}  // namespace

void patch(context&, patch_env& e, const Tp::patch::WRITE_FILE& p) {
  const char* keyword = p.insert ? "INSERT_FILE" : "WRITE_FILE";
  const std::string file = file_operand(p.file);
  const std::int32_t offset = eval_pe(e.buffer, e.game, p.offset);
  const std::string contents = Util::load_file(file);
  const auto size = static_cast<std::int64_t>(e.buffer.size());
  const auto length = static_cast<std::int64_t>(contents.size());
  if (p.insert) {
    if (offset < 0 || offset > size)
      throw Invalid_argument(Util::sprintf("%s: offset %d is outside the %d-byte file %s", keyword, offset, size,
                                           e.file));
    check_result_size(keyword, size + length);
    e.buffer.insert(static_cast<std::size_t>(offset), contents);
    return;
  }
  if (offset < 0) throw Invalid_argument(Util::sprintf("%s: negative offset %d", keyword, offset));
  if (size - offset < length) {
    Util::log_and_print("Not enough room for [%s] (%d bytes) if you start at position %d in a %d byte buffer!",
                        file, length, offset, size);
    throw Failure("ERROR: cannot process WRITE_FILE");
  }
  e.buffer.replace(static_cast<std::size_t>(offset), contents.size(), contents);
}

void patch(context&, patch_env& e, const Tp::patch::APPEND_FILE& p) {
  const char* keyword = p.evaluate ? "APPEND_FILE_EVALUATE" : "APPEND_FILE";
  const std::string file = file_operand(p.file);
  std::string contents = Util::load_file(file);
  if (p.evaluate) contents = Var::get_string(contents);
  check_result_size(keyword, static_cast<std::int64_t>(e.buffer.size() + contents.size()));
  e.buffer += contents;
}

}  // namespace Tpwork
