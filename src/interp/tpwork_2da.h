// The view of a text table (2DA, IDS) that the 2DA patches share. Internal
// to src/interp.
//
// Lines are the text cut at every run of CR and LF (blank lines vanish, a
// line break at either end makes no line); cells are a line cut at every
// run of spaces and tabs (blanks at either end of a line make no cell).
// Every cell keeps its byte offsets in the text, so a patch can change one
// cell without rebuilding the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Tpwork {

class table_2da {
 public:
  struct cell {
    std::size_t begin, end;  // [begin, end) in the text
  };
  struct line {
    std::size_t begin, end;        // the line without its line break
    std::size_t first_cell, cells;  // its cells in cells()
  };

  // The view of `text`, which must outlive it.
  explicit table_2da(std::string_view text);

  std::string_view text() const { return text_; }
  const std::vector<line>& lines() const { return lines_; }
  const std::vector<cell>& cells() const { return cells_; }
  std::string_view line_text(const line& l) const { return text_.substr(l.begin, l.end - l.begin); }
  const cell& cell_of(const line& l, std::size_t c) const { return cells_[l.first_cell + c]; }
  std::string_view cell_text(const cell& c) const { return text_.substr(c.begin, c.end - c.begin); }
  std::string_view cell_text(const line& l, std::size_t c) const { return cell_text(cell_of(l, c)); }

  // Whether a line has at least `required` cells (a row of the table).
  static bool qualifies(const line& l, std::int64_t required) {
    return static_cast<std::int64_t>(l.cells) >= required;
  }
  // The number of lines with at least `required` cells.
  std::size_t rows(std::int64_t required) const;
  // The line of row `row` among those, or nullptr when there are not that
  // many (or `row` is negative).
  const line* row(std::int64_t row, std::int64_t required) const;
  // The most cells of any line, and the longest cell.
  std::size_t most_cells() const;
  std::size_t widest_cell() const;

 private:
  std::string_view text_;
  std::vector<line> lines_;
  std::vector<cell> cells_;
};

}  // namespace Tpwork
