// The 2DA patches: READ_2DA_ENTRY, READ_2DA_ENTRIES_NOW,
// READ_2DA_ENTRY_FORMER, COUNT_2DA_ROWS, COUNT_2DA_COLS, INSERT_2DA_ROW,
// SET_2DA_ENTRY, SET_2DA_ENTRY_LATER, SET_2DA_ENTRIES_NOW, REMOVE_2DA_ROW
// and PRETTY_PRINT_2DA, over one view of the table (tpwork_2da.h).
//
// A row of the table is a line with at least the required number of cells,
// so the shorter header lines drop out; rows are counted from 0. The
// patches that rebuild the table compute the length of the result first and
// fail, naming themselves, before building one longer than a buffer may be.

#include "interp/tpwork_2da.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/errors.h"
#include "core/util.h"
#include "core/util_file.h"
#include "core/var.h"
#include "interp/tpwork.h"
#include "interp/tpwork_kinds.h"

namespace Tpwork {

// ---------------------------------------------------------------------------
// The view

table_2da::table_2da(std::string_view text) : text_(text) {
  const std::size_t n = text.size();
  const char* s = text.data();
  auto newline = [](char c) { return c == '\r' || c == '\n'; };
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  while (i < n) {
    while (i < n && newline(s[i])) ++i;
    if (i == n) break;
    line l{i, i, cells_.size(), 0};
    while (i < n && !newline(s[i])) {
      if (blank(s[i])) {
        ++i;
        continue;
      }
      const std::size_t b = i;
      while (i < n && !newline(s[i]) && !blank(s[i])) ++i;
      cells_.push_back({b, i});
    }
    l.end = i;
    l.cells = cells_.size() - l.first_cell;
    lines_.push_back(l);
  }
}

std::size_t table_2da::rows(std::int64_t required) const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const line& l) { return qualifies(l, required); }));
}

const table_2da::line* table_2da::row(std::int64_t row, std::int64_t required) const {
  if (row < 0) return nullptr;
  for (const line& l : lines_) {
    if (!qualifies(l, required)) continue;
    if (row-- == 0) return &l;
  }
  return nullptr;
}

std::size_t table_2da::most_cells() const {
  std::size_t m = 0;
  for (const line& l : lines_) m = std::max(m, l.cells);
  return m;
}

std::size_t table_2da::widest_cell() const {
  std::size_t m = 0;
  for (const cell& c : cells_) m = std::max(m, c.end - c.begin);
  return m;
}

std::string value_or_text(const std::string& buffer, Load::game& g, const Tp::tp_pe& operand) {
  {
    Tentative quiet;
    try {
      return std::to_string(eval_pe(buffer, g, operand));
    } catch (const Varnu_error&) {
    }
  }
  if (const auto* a = operand.get_if<Tp::pe::Atom>()) return Var::get_string(eval_pe_str(a->string));
  struct Loud {
    bool saved = report_int_conversion_errors;
    Loud() { report_int_conversion_errors = true; }
    ~Loud() { report_int_conversion_errors = saved; }
  } loud;
  return std::to_string(eval_pe(buffer, g, operand));
}

namespace {

constexpr const char* crlf = "\r\n";

// The cell a READ_2DA_ENTRY or SET_2DA_ENTRY names: too few rows print
// their line and fail with `failure`; a column the row does not have is an
// index failure.
const table_2da::cell& named_cell(const table_2da& t, std::int32_t row, std::int32_t column, std::int32_t required,
                                  const char* keyword, const char* failure) {
  if (row >= 0 && t.rows(required) <= static_cast<std::size_t>(row)) {
    Util::log_and_print("ERROR: Cannot find %d rows with at least %d columns.", row, required);
    throw Failure(failure);
  }
  const table_2da::line* l = t.row(row, required);
  if (!l) throw Invalid_argument(Util::sprintf("%s: there is no row %d", keyword, row));
  if (column < 0 || static_cast<std::size_t>(column) >= l->cells)
    throw Invalid_argument(Util::sprintf("%s: row %d has %d cells, and no cell %d", keyword, row,
                                         static_cast<std::int64_t>(l->cells), column));
  return t.cell_of(*l, static_cast<std::size_t>(column));
}

}  // namespace

// ---------------------------------------------------------------------------
// Reads

void read_patch(const std::string&, Load::game& g, const std::string& buffer, const Tp::patch::READ_2DA_ENTRY& p) {
  const std::int32_t row = eval_pe(buffer, g, p.row);
  const std::int32_t column = eval_pe(buffer, g, p.column);
  const std::int32_t required = eval_pe(buffer, g, p.min_columns);
  const std::string name = target_name(p.var);
  const table_2da t(buffer);
  const auto& c = named_cell(t, row, column, required, "READ_2DA_ENTRY", "Cannot Read 2DA Entry");
  Var::set_string(name, t.cell_text(c));
}

void read_patch(const std::string&, Load::game& g, const std::string& buffer, const Tp::patch::COUNT_2DA_ROWS& p) {
  const std::int32_t required = eval_pe(buffer, g, p.min_columns);
  Var::set_int32(target_name(p.var), static_cast<std::int32_t>(table_2da(buffer).rows(required)));
}

void read_patch(const std::string&, Load::game&, const std::string& buffer, const Tp::patch::COUNT_2DA_COLS& p) {
  Var::set_int32(target_name(p.var), static_cast<std::int32_t>(table_2da(buffer).most_cells()));
}

namespace {

// How many variables ahead the loops over many distinct ones announce the
// next: enough to hide a trip to memory behind the work on the current ones.
constexpr std::size_t ahead = 16;

void append_number(std::string& s, std::uint64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  s.append(digits, end);
}

}  // namespace

void patch(context&, patch_env& e, const Tp::patch::READ_2DA_ENTRIES_NOW& p) {
  const std::string prefix = Var::get_string(p.array);
  const std::int32_t required = eval_pe(e.buffer, e.game, p.min_columns);
  const table_2da t(e.buffer);
  std::vector<const table_2da::line*> rows;
  for (const auto& l : t.lines())
    if (table_2da::qualifies(l, required)) rows.push_back(&l);
  // One variable per cell, PREFIX_row_column, row by row: the store grows
  // once, and the name `ahead` cells on is announced to it.
  Var::reserve(t.cells().size() + 1);
  auto name_of = [&](std::string& name, std::size_t r, std::size_t c) {
    name.assign(prefix).push_back('_');
    append_number(name, r);
    name.push_back('_');
    append_number(name, c);
  };
  // A place (row, cell) moved past the rows without cells.
  auto settle = [&](std::size_t& r, std::size_t& c) {
    while (r < rows.size() && c >= rows[r]->cells) {
      c = 0;
      ++r;
    }
  };
  std::string name, next;
  std::size_t r = 0, c = 0, next_r = 0, next_c = 0;
  settle(r, c);
  settle(next_r, next_c);
  auto announce = [&] {
    if (next_r >= rows.size()) return;
    name_of(next, next_r, next_c);
    Var::prefetch_variable(next);
    ++next_c;
    settle(next_r, next_c);
  };
  for (std::size_t i = 0; i < ahead; ++i) announce();
  for (; r < rows.size(); ++c, settle(r, c)) {
    announce();
    name_of(name, r, c);
    Var::set_string(name, t.cell_text(*rows[r], c));
  }
  Var::set_int32(prefix, static_cast<std::int32_t>(rows.size()));
}

void patch(context&, patch_env& e, const Tp::patch::READ_2DA_ENTRY_FORMER& p) {
  const std::string prefix = Var::get_string(p.array);
  const std::int32_t row = eval_pe(e.buffer, e.game, p.row);
  const std::int32_t column = eval_pe(e.buffer, e.game, p.column);
  const std::string key = Util::sprintf("%%%s_%d_%d%%", prefix, row, column);
  const std::string value = Var::get_string_exact(key);
  if (Util::debug_mode) Util::log_and_print("%s reports to %s\n", key, value);
  Var::set_string(p.var, value);
}

// ---------------------------------------------------------------------------
// Rows

namespace {

// The table rebuilt from its lines, each ended by CR LF, with `skip` left
// out and `extra` put before `before` (or at the end when `before` is
// null); fails naming `keyword` when the result would be too long.
std::string rebuilt(const table_2da& t, const char* keyword, const table_2da::line* skip,
                    const std::string* extra, const table_2da::line* before) {
  std::int64_t size = 0;
  for (const auto& l : t.lines())
    if (&l != skip) size += static_cast<std::int64_t>(l.end - l.begin) + 2;
  if (extra) size += static_cast<std::int64_t>(extra->size()) + 2;
  check_result_size(keyword, size);
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  for (const auto& l : t.lines()) {
    if (extra && &l == before) out.append(*extra).append(crlf);
    if (&l == skip) continue;
    out.append(t.line_text(l)).append(crlf);
  }
  if (extra && !before) out.append(*extra).append(crlf);
  return out;
}

}  // namespace

void patch(context&, patch_env& e, const Tp::patch::INSERT_2DA_ROW& p) {
  const std::int32_t row = eval_pe(e.buffer, e.game, p.row);
  const std::int32_t required = eval_pe(e.buffer, e.game, p.min_columns);
  const std::string text = value_or_text(e.buffer, e.game, p.row_text);
  const table_2da t(e.buffer);
  const table_2da::line* before = t.row(row, required);
  if (!before && (row < 0 || t.rows(required) != static_cast<std::size_t>(row)))
    throw Failure("Failed to find enough lines to perform an INSERT_2DA_ROW");
  e.buffer = rebuilt(t, "INSERT_2DA_ROW", nullptr, &text, before);
}

void patch(context&, patch_env& e, const Tp::patch::REMOVE_2DA_ROW& p) {
  const std::int32_t row = eval_pe(e.buffer, e.game, p.row);
  const std::int32_t required = eval_pe(e.buffer, e.game, p.min_columns);
  const table_2da t(e.buffer);
  const table_2da::line* gone = t.row(row, required);
  if (!gone) throw Failure("Failed to find enough lines to perform a REMOVE_2DA_ROW");
  e.buffer = rebuilt(t, "REMOVE_2DA_ROW", gone, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Cells

// The named cell is located by the table's view, so exactly its bytes are
// replaced, whatever blanks begin its line or line breaks begin the text;
// every other byte stays.
void patch(context&, patch_env& e, const Tp::patch::SET_2DA_ENTRY& p) {
  const std::int32_t row = eval_pe(e.buffer, e.game, p.row);
  const std::int32_t column = eval_pe(e.buffer, e.game, p.column);
  const std::int32_t required = eval_pe(e.buffer, e.game, p.min_columns);
  const std::string value = value_or_text(e.buffer, e.game, p.value);
  const table_2da t(e.buffer);
  const auto c = named_cell(t, row, column, required, "SET_2DA_ENTRY", "Cannot Set 2DA Entry");
  check_result_size("SET_2DA_ENTRY",
                    static_cast<std::int64_t>(e.buffer.size() - (c.end - c.begin) + value.size()));
  e.buffer.replace(c.begin, c.end - c.begin, value);
}

void patch(context&, patch_env& e, const Tp::patch::SET_2DA_ENTRY_LATER& p) {
  const std::int32_t row = eval_pe(e.buffer, e.game, p.row);
  const std::int32_t column = eval_pe(e.buffer, e.game, p.column);
  const std::string queue = Var::get_string(p.array);
  const std::string value = value_or_text(e.buffer, e.game, p.value);
  std::int32_t k = 0;
  try {
    k = Var::get_int32("%" + queue + "%");
  } catch (const Varnu_error&) {
  }
  const std::string entry = queue + std::to_string(k);
  Var::set_int32(entry + "r", row);
  Var::set_int32(entry + "c", column);
  Var::set_string(entry + "v", value);
  Var::set_int32(queue, static_cast<std::int32_t>(static_cast<std::uint32_t>(k) + 1));
}

namespace {

struct queued_cell {
  std::int32_t row, column;
  std::string value;
};

// The queue's entries, the count set back to 0; nullopt when the count or
// an entry cannot be read.
std::optional<std::vector<queued_cell>> take_queue(const std::string& queue) {
  try {
    const std::int32_t n = Var::get_int32("%" + queue + "%");
    Var::set_int32(queue, 0);
    std::vector<queued_cell> cells;
    std::string key, next;
    // The entry `ahead` on is announced to the store while this one is read.
    auto announce = [&](std::int32_t k) {
      next.assign(queue);
      append_number(next, static_cast<std::uint64_t>(k));
      const std::size_t stem = next.size();
      for (char part : {'r', 'c', 'v'}) {
        next.resize(stem);
        next.push_back(part);
        Var::prefetch_variable(next);
      }
    };
    constexpr auto far = static_cast<std::int32_t>(ahead);
    for (std::int32_t k = 0; k < n && k < far; ++k) announce(k);
    for (std::int32_t k = 0; k < n; ++k) {
      if (static_cast<std::int64_t>(k) + far < n) announce(k + far);
      key.assign(1, '%').append(queue);
      append_number(key, static_cast<std::uint64_t>(k));
      const std::size_t stem = key.size();
      key += "r%";
      const std::int32_t row = Var::get_int32(key);
      key.replace(stem, std::string::npos, "c%");
      const std::int32_t column = Var::get_int32(key);
      key.replace(stem, std::string::npos, "v%");
      cells.push_back({row, column, Var::get_string(key)});
    }
    return cells;
  } catch (const Varnu_error&) {
    return std::nullopt;
  }
}

}  // namespace

void patch(context&, patch_env& e, const Tp::patch::SET_2DA_ENTRIES_NOW& p) {
  const std::string queue = Var::get_string(p.array);
  const std::int32_t required = eval_pe(e.buffer, e.game, p.min_columns);
  std::optional<std::vector<queued_cell>> queued = take_queue(queue);
  if (!queued) return;
  // In table order; of two entries for one cell the later one counts.
  std::vector<std::size_t> order(queued->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto& q = *queued;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::pair(q[a].row, q[a].column) < std::pair(q[b].row, q[b].column);
  });

  const table_2da t(e.buffer);
  const std::size_t width = std::max<std::size_t>(4, t.widest_cell());
  // Walks the table once: calls f(text) for every piece of the result.
  auto build = [&](auto&& f) {
    std::size_t next = 0;  // into order
    std::int32_t r = 0;
    for (const auto& l : t.lines()) {
      const bool is_row = table_2da::qualifies(l, required);
      if (is_row)
        while (next < order.size() && q[order[next]].row < r) ++next;
      for (std::size_t c = 0; c < l.cells; ++c) {
        std::string_view cell = t.cell_text(l, c);
        if (is_row) {
          std::size_t last = order.size();
          while (next < order.size() && q[order[next]].row == r &&
                 q[order[next]].column <= static_cast<std::int64_t>(c)) {
            if (q[order[next]].column == static_cast<std::int64_t>(c)) last = next;
            ++next;
          }
          if (last != order.size()) cell = q[order[last]].value;
        }
        f(cell, 0);
        if (c + 1 < l.cells) f({}, (cell.size() < width ? width - cell.size() : 0) + 1);
      }
      f("\n", 0);
      if (is_row) ++r;
    }
  };
  std::int64_t size = 0;
  build([&](std::string_view s, std::size_t blanks) { size += static_cast<std::int64_t>(s.size() + blanks); });
  check_result_size("SET_2DA_ENTRIES_NOW", size);
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  build([&](std::string_view s, std::size_t blanks) {
    out.append(s);
    out.append(blanks, ' ');
  });
  e.buffer = std::move(out);
}

// ---------------------------------------------------------------------------
// PRETTY_PRINT_2DA

// The indent, then the patches of the built-in file qv#pretty_print.tpp
// (included as any TPP file is: parsed once and kept).
void patch(context& c, patch_env& e, const Tp::patch::PRETTY_PRINT_2DA& p) {
  static const std::string file = "qv#pretty_print.tpp";
  const Tp::tp_patch set = Tp::patch::SET{Tp::get_pe_string("qv#pretty_print_indent"), p.indent};
  const Tp::tp_patch include = Tp::patch::PATCH_INCLUDE{{file}};
  c.process_patch2(e.file, e.game, e.buffer, set);
  c.process_patch2(e.file, e.game, e.buffer, include);
}

}  // namespace Tpwork
