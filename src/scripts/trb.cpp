// Writing and reading the binary form of translation files.

#include "scripts/trb.h"

#include <algorithm>

#include "core/util_file.h"

namespace Trb {

namespace {

// Turns lists of translation entries, string changes, texts and text pairs into compact byte
// strings and back. A writer puts down the signature and the count, then a number, a kind byte and
// a payload for each entry; its reader takes the same fields in the same order through a Reader,
// whose position moves forward with each field. Nothing but the kind byte describes a payload, so
// a writer and its reader must change together. Records of a single kind share read_record, while
// entries_of_string has its own loop because its entries mix three kinds. Malformed input ends in
// a Failure, never in a partial list.
constexpr std::string_view signature = "TRB V1.0";
// These values are the kind bytes stored in the files, so renumbering them would make existing
// files unreadable.
enum : int { kind_index = 0, kind_literal = 1, kind_trans = 2, kind_str_set = 3, kind_text = 4, kind_pair = 5 };

// The length prefix counts bytes, so a text may hold line feeds or zero bytes without escaping:
// "abc" takes 4 + 3 = 7 bytes.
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
    // Checked before the fetch, so the position never passes the end and left() never goes
    // negative.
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
    // By now the position is past the length field, so left() counts only what can belong to the
    // text. A negative length has to be refused here, before the cast below would make it a huge
    // unsigned size.
    if (n < 0 || n > left()) bad("text longer than the file");
    std::string s(b_.substr(static_cast<std::size_t>(at_), static_cast<std::size_t>(n)));
    at_ += n;
    return s;
  }
  // Must be the first read, as it sets the position outright instead of advancing it. Input
  // shorter than the signature yields a shorter substr, which compares unequal and fails the same
  // way.
  void signature_check() {
    if (b_.substr(0, signature.size()) != signature) bad("wrong sig");
    at_ = static_cast<std::int64_t>(signature.size());
  }

 private:
  // Only a reference and a view are held: the name and the bytes must outlive the Reader. Texts
  // are copied out, so results do not depend on them.
  const std::string& name_;
  std::string_view b_;
  std::int64_t at_ = 0;
};

// The entries of a record of one kind: signature, count (each entry takes at
// least `smallest` bytes, so a count the bytes cannot hold is refused before
// anything is read), then `count` entries of `kind`, each read by `one`
// given its number. Nothing is reserved from the count.
template <class T, class F>
std::vector<T> read_record(const std::string& name, std::string_view bytes, int kind, std::int64_t smallest,
                           F&& one) {
  Reader r(name, bytes);
  r.signature_check();
  const std::int64_t count = r.integer();
  // Dividing avoids an overflow that count * smallest could risk. With 100 bytes left and a
  // smallest entry of 45, at most 2 entries are accepted.
  if (count < 0 || count > r.left() / smallest) r.bad("more entries than the file holds");
  std::vector<T> out;
  for (std::int64_t i = 0; i < count; ++i) {
    const int number = r.integer();
    if (r.byte() != kind) r.bad("unknown entry kind");
    // The callback must consume exactly the payload of its entry, since the next number is read
    // from wherever it stops.
    out.push_back(one(r, number, i));
  }
  if (r.left() != 0) r.bad("bytes after the last entry");
  return out;
}

std::string record_head(std::size_t count) {
  std::string out(signature);
  Util::add_int(out, static_cast<std::int64_t>(count));
  return out;
}

void add_tlk_entry(std::string& out, const Tlk::tlk_entry& e) {
  Util::add_int(out, e.flags);
  add_text(out, e.sound);
  Util::add_int(out, e.volume);
  Util::add_int(out, e.pitch);
  add_text(out, e.text);
}

Tlk::tlk_entry tlk_entry(Reader& r) {
  Tlk::tlk_entry e;
  e.flags = r.integer();
  // Flags must fit 16 unsigned bits (0 to 65535); volume and pitch are taken as any 32-bit value.
  if (e.flags < 0 || e.flags > 0xFFFF) r.bad("flags of a string-table entry out of range");
  e.sound = r.text();
  if (e.sound.size() > 8) r.bad("sound name of a string-table entry longer than 8 bytes");
  e.volume = r.integer();
  e.pitch = r.integer();
  e.text = r.text();
  return e;
}

// Texts and pairs are numbered by their position.
void check_position(Reader& r, int number, std::int64_t i) {
  // Positions count from 0 without gaps, so a repeated, missing or swapped entry is caught at the
  // first number that differs.
  if (number != i) r.bad("entries out of order");
}

}  // namespace

std::string string_of_str_sets(const std::deque<Load::str_set>& changes) {
  std::string out = record_head(changes.size());
  for (const auto& c : changes) {
    Util::add_int(out, c.index);
    Util::add_byte(out, kind_str_set);
    add_tlk_entry(out, c.male);
    add_tlk_entry(out, c.female);
  }
  return out;
}

std::vector<Load::str_set> str_sets_of_string(const std::string& name, std::string_view bytes) {
  // index, kind, then two entries of at least 20 bytes each
  return read_record<Load::str_set>(name, bytes, kind_str_set, 45, [](Reader& r, int number, std::int64_t) {
    // Here the number is the index of the changed string, not a position, so it may repeat or come
    // in any order; the order of the record is kept.
    Load::str_set c{number, {}, {}};
    c.male = tlk_entry(r);
    c.female = tlk_entry(r);
    return c;
  });
}

std::string string_of_texts(const std::vector<std::string>& texts) {
  std::string out = record_head(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Util::add_int(out, static_cast<std::int64_t>(i));
    Util::add_byte(out, kind_text);
    add_text(out, texts[i]);
  }
  return out;
}

std::vector<std::string> texts_of_string(const std::string& name, std::string_view bytes) {
  // The smallest entry is an empty text: position 4, kind 1, length 4, which makes 9 bytes.
  return read_record<std::string>(name, bytes, kind_text, 9, [](Reader& r, int number, std::int64_t i) {
    check_position(r, number, i);
    return r.text();
  });
}

std::string string_of_pairs(const std::vector<text_pair>& pairs) {
  std::string out = record_head(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    Util::add_int(out, static_cast<std::int64_t>(i));
    Util::add_byte(out, kind_pair);
    add_text(out, pairs[i].first);
    add_text(out, pairs[i].second);
  }
  return out;
}

std::vector<text_pair> pairs_of_string(const std::string& name, std::string_view bytes) {
  // Two empty texts give the smallest entry: 4 + 1 + 4 + 4 = 13 bytes.
  return read_record<text_pair>(name, bytes, kind_pair, 13, [](Reader& r, int number, std::int64_t i) {
    check_position(r, number, i);
    // Both texts come from the same moving position, so the first must be read before the second.
    std::string a = r.text();
    return text_pair{std::move(a), r.text()};
  });
}

std::string string_of_entries(const std::vector<Dparser::tra_entry>& entries) {
  std::string out(signature);
  Util::add_int(out, static_cast<std::int64_t>(entries.size()));
  for (const auto& e : entries) {
    Util::add_int(out, e.number);
    // std::visit picks the overload for the alternative held, and each one writes its own kind
    // byte before its payload. An alternative that no overload accepts would not compile.
    struct V {
      std::string& out;
      void operator()(const Dlg::TlkIndex& i) const {
        Util::add_byte(out, kind_index);
        Util::add_int(out, i.index);
      }
      void operator()(const Dlg::LocalString& l) const {
        Util::add_byte(out, kind_literal);
        // This order is part of the layout: the kind_literal case of entries_of_string reads the
        // four texts back in the same sequence.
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
      // Also refuses the kinds of the installer's records. As bad() does not return, no entry
      // without a payload reaches the list.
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
  // The whole content is built and written before the commit, so an exception on the way leaves
  // commit() uncalled.
  f.channel().write(string_of_entries(entries));
  f.commit();
}

std::vector<Dparser::tra_entry> load_trb(const std::string& file) {
  // The path doubles as the name shown in failures about the content.
  return entries_of_string(file, Util::load_file(file));
}

}  // namespace Trb
