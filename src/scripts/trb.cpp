// Writing and reading the binary form of translation files.

#include "scripts/trb.h"

#include <algorithm>

#include "core/util_file.h"

namespace Trb {

namespace {

constexpr std::string_view signature = "TRB V1.0";
enum : int { kind_index = 0, kind_literal = 1, kind_trans = 2 };

void add_text(std::string& out, std::string_view s) {
  Util::add_int(out, static_cast<std::int64_t>(s.size()));
  out += s;
}

class Reader {
 public:
  Reader(const std::string& name, std::string_view b) : name_(name), b_(b) {}
  [[noreturn]] void bad(const std::string& why) const {
    throw Failure(Util::sprintf("%s is not a valid TRB file (%s)", name_, why));
  }
  std::int64_t left() const { return static_cast<std::int64_t>(b_.size()) - at_; }
  int integer() {
    if (left() < 4) bad("cut short");
    int v = Util::int32_of_str_off(b_, at_);
    at_ += 4;
    return v;
  }
  int byte() {
    if (left() < 1) bad("cut short");
    return Util::byte_of_str_off(b_, at_++);
  }
  std::string text() {
    const std::int64_t n = integer();
    if (n < 0 || n > left()) bad("text longer than the file");
    std::string s(b_.substr(static_cast<std::size_t>(at_), static_cast<std::size_t>(n)));
    at_ += n;
    return s;
  }
  void signature_check() {
    if (b_.substr(0, signature.size()) != signature) bad("wrong sig");
    at_ = static_cast<std::int64_t>(signature.size());
  }

 private:
  const std::string& name_;
  std::string_view b_;
  std::int64_t at_ = 0;
};

}  // namespace

std::string string_of_entries(const std::vector<Dparser::tra_entry>& entries) {
  std::string out(signature);
  Util::add_int(out, static_cast<std::int64_t>(entries.size()));
  for (const auto& e : entries) {
    Util::add_int(out, e.number);
    struct V {
      std::string& out;
      void operator()(const Dlg::TlkIndex& i) const {
        Util::add_byte(out, kind_index);
        Util::add_int(out, i.index);
      }
      void operator()(const Dlg::LocalString& l) const {
        Util::add_byte(out, kind_literal);
        for (std::string_view s : {std::string_view(l.text.lse_male), std::string_view(l.text.lse_male_sound),
                                   std::string_view(l.text.lse_female), std::string_view(l.text.lse_female_sound)})
          add_text(out, s);
      }
      void operator()(const Dlg::TransRef& r) const {
        Util::add_byte(out, kind_trans);
        Util::add_int(out, r.number);
      }
    };
    std::visit(V{out}, e.text);
  }
  return out;
}

std::vector<Dparser::tra_entry> entries_of_string(const std::string& name, std::string_view bytes) {
  Reader r(name, bytes);
  r.signature_check();
  const std::int64_t count = r.integer();
  // The smallest entry takes 9 bytes: a count beyond them is refused before
  // anything is reserved.
  if (count < 0 || count > r.left() / 9) r.bad("more entries than the file holds");
  std::vector<Dparser::tra_entry> out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    Dparser::tra_entry e;
    e.number = r.integer();
    switch (r.byte()) {
      case kind_index:
        e.text = Dlg::TlkIndex{r.integer()};
        break;
      case kind_trans:
        e.text = Dlg::TransRef{r.integer()};
        break;
      case kind_literal: {
        Tlk::lse s;
        s.lse_male = r.text();
        s.lse_male_sound = r.text();
        s.lse_female = r.text();
        s.lse_female_sound = r.text();
        e.text = Dlg::LocalString{std::move(s)};
        break;
      }
      default:
        r.bad("unknown entry kind");
    }
    out.push_back(std::move(e));
  }
  if (r.left() != 0) r.bad("bytes after the last entry");
  return out;
}

void save_trb(const std::string& file, const std::vector<Dparser::tra_entry>& entries) {
  Util::Atomic_file f(file);
  f.channel().write(string_of_entries(entries));
  f.commit();
}

std::vector<Dparser::tra_entry> load_trb(const std::string& file) {
  return entries_of_string(file, Util::load_file(file));
}

}  // namespace Trb
