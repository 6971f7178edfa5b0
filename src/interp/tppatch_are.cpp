// ADD_MAP_NOTE: a note appended to an area's map-note table.
#include <array>

#include "core/errors.h"
#include "core/util.h"
#include "interp/tppatch_formats.h"

namespace Tpwork {

namespace {

constexpr std::int64_t note_size = 52;

const std::array<const char*, 8> colours = {"GRAY", "VIOLET", "GREEN", "ORANGE",
                                            "RED",  "BLUE",   "DARKBLUE", "LIGHTGRAY"};

}  // namespace

int map_note_colour(const std::string& word) {
  const std::string w = Util::uppercase(word);
  for (std::size_t i = 0; i < colours.size(); ++i)
    if (w == colours[i]) return static_cast<int>(i);
  keyword_warning(Util::sprintf("WARNING: ADD_MAP_NOTE: Unknown flag %s.  Defaulting to GRAY for flags.\n", w));
  return 0;
}

void add_map_note(const std::string& file, std::string& buffer, std::int32_t x, std::int32_t y,
                  std::int32_t strref, int colour) {
  std::string note(note_size, '\0');
  Util::write_short(note, 0, x & 0xFFFF);
  Util::write_short(note, 2, y & 0xFFFF);
  Util::write_int32(note, 4, strref);
  Util::write_byte(note, 8, 1);
  Util::write_byte(note, 10, colour);

  std::string work = buffer;
  Patch_bytes b("ADD_MAP_NOTE", file, work);
  const std::string version(b.view(0, 8, "version"));
  std::int64_t off_at = 0;
  if (version == "AREAV1.0")
    off_at = 196;
  else if (version == "AREAV9.1")
    off_at = 212;
  else
    throw Failure("ADD_MAP_NOTE: Unknown area version " + version);
  const std::int64_t count_at = off_at + 4;
  const std::int64_t count = b.int32(count_at, "map-note count");
  if (b.int32(off_at, "map-note table offset") == 0) b.set_int32(off_at, b.size(), "map-note table offset");
  b.set_int32(count_at, count + 1, "map-note count");
  b.insert(b.size(), note, "map-note table");
  buffer = std::move(work);
}

}  // namespace Tpwork
