// Key: the resource index CHITIN.KEY.
//
// The index names every archive of a game and, for every archived resource,
// its 8-byte name, its 16-bit type code and where it lies: a locator packing
// the entry's index among the archive's file entries (bits 0-13), the 1-based
// number of its tileset entry (bits 14-19) and the archive's number (bits
// 20-31). This unit reads and writes the index, answers lookups, prints the
// workbench listings, removes archives, and owns the table of the 31 resource
// extensions and their type codes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/util.h"

namespace Key {

// One archived resource.
struct resource {
  std::string res_name;  // upper-cased, at most 8 bytes
  int res_type = 0;      // 16-bit type code
  int file_index = 0;    // bits 0-13 of the locator
  int tileset_index = 0; // bits 14-19: 1-based tileset number, 0 for a file
  int biff_index = 0;    // bits 20-31: position in key::biffs
  bool operator==(const resource&) const = default;
};

// One archive.
struct biff_entry {
  std::int64_t length = 0;     // size in bytes as recorded
  Util::Shared_string filename;  // relative to the game folder, upper-cased when read;
                               // entries naming the same bytes of the file share it
  int locations = 0;           // 16-bit location flags
  bool operator==(const biff_entry&) const = default;
};

// (name, extension) to the resource; the later of two equal keys wins. The
// extension of an entry is ext_of_key of its type code. The table holds
// positions in the resource array it was built from, not copies of the
// entries, so an index is held in memory once.
class lookup_table {
 public:
  lookup_table() = default;
  explicit lookup_table(const std::vector<resource>& resources);
  // The position in `resources` (the array the table was built from) of
  // the binding of (name, ext); -1 when there is none.
  std::int64_t find(const std::vector<resource>& resources, std::string_view name,
                    std::string_view ext) const;
  std::size_t size() const { return count_; }

 private:
  std::vector<std::uint32_t> slots_;  // open addressing: position + 1, 0 when empty
  std::size_t count_ = 0;
};

struct key {
  std::vector<biff_entry> biffs;     // file order
  std::vector<resource> resources;   // file order
  // Shared between copies of an index: it never changes once built.
  std::shared_ptr<const lookup_table> resource_table = std::make_shared<const lookup_table>();
};

// A listing line goes to the printer, one finished line per call.
using printer = std::function<void(const std::string&)>;

// ---------------------------------------------------------------------------
// Resource types

// The type code's extension, or "0x%X" for an unregistered code.
std::string ext_of_key(int code);
// The extension's type code (the extension is upper-cased first); Not_found
// when it is not registered, after "ERROR: unknown resource extension [%s]\n"
// when `warn`.
int key_of_ext(bool warn, std::string_view ext);
// Registers a pair in both directions.
void assoc(std::string_view ext, int code);

// ---------------------------------------------------------------------------
// Reading and writing

// Parses a "KEY V1  " file; `filename` names it in messages. Every count and
// offset is checked against the contents before anything is built.
key load_key(const std::string& filename, std::string_view contents);

// The file bytes of an index. Fails (Failure) before producing anything when
// a field does not fit its width in the file: file index (14 bits), tileset
// number (6 bits), archive number (12 bits), type code and location flags
// (16 bits), archive name length (16 bits with its zero byte).
std::string marshal_key(const key& k);

// Writes the whole index to `out` and closes it.
void save_key(const key& k, Util::Out_channel& out);
// Writes the index as the file `path`: through a temporary file beside it
// that replaces it only once completely written, so a failure never leaves a
// truncated index behind. Both forms leave out entries that name no archive.
void save_key(const key& k, const std::string& path);

// The index with no archives and no resources.
key null_key();

// The lookup table of a resource array (later duplicates win).
std::shared_ptr<const lookup_table> build_table(const std::vector<resource>& resources);

// ---------------------------------------------------------------------------
// Entries that name no archive

// A resource whose archive number lies past the archive table points at
// nothing. Lookups raise this error for it: a Not_found, so that they fall
// through as for any resource missing from the archives, carrying the text
// that tells the user which archive number the index gave.
class No_archive : public Not_found {
 public:
  explicit No_archive(std::string detail) : detail_(std::move(detail)) {}
  // "resource [NAME.EXT] names archive N, but the index lists only M archives"
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// Whether the resource names an archive the index lists.
bool has_archive(const key& k, const resource& r);
// How many resources name no archive.
std::int64_t count_without_archive(const key& k);
// The index without those resources, after "WARNING: dropping %d resources
// that name no archive from the index\n" when there are any. Every index
// written or changed goes through this first: kept, such entries would be
// taken over by the next archive added (or by an archive renumbered into
// their number) and send lookups to another file's bytes.
key without_orphans(const key& k);

// ---------------------------------------------------------------------------
// Lookups

// The resource, first looked up exactly as given, then with name and
// extension upper-cased. Not_found when absent.
const resource& find_resource(const key& k, std::string_view name, std::string_view ext);

// (archive file name with "/" between folders, file index, tileset index).
// Not_found when absent; No_archive when the entry names no archive.
std::tuple<std::string, int, int> bif_of_resource(const key& k, std::string_view name,
                                                  std::string_view ext);

// Whether the index lists the archive: the query and the stored names are
// compared with "\\", "/" and ":" all read as the KEY's folder separator and
// without regard to case.
bool bif_exists_in_key(const key& k, std::string_view name);

// Every resource as "NAME.EXT", in index order.
std::vector<std::string> list_of_key_resources(const key& k);

// ---------------------------------------------------------------------------
// Listings

// "[%s]\t%9d bytes, %3d locations\n" per archive.
void list_biff(const key& k, const printer& p);
// "[%s] contains %8s.%3s at index %d\n" per resource of the named archives
// (names compared exactly with the stored ones): the archives in the order
// given (a name given twice is listed once), the resources of each in index
// order. Entries that name no archive belong to none.
void list_biff_contents(const key& k, const printer& p, const std::vector<std::string>& names);
// "%s.%s\n" per resource.
void list_key(const key& k, const printer& p);

// The same listings onto an output channel.
void list_biff(const key& k, Util::Out_channel& out);
void list_biff_contents(const key& k, Util::Out_channel& out, const std::vector<std::string>& names);
void list_key(const key& k, Util::Out_channel& out);

// ---------------------------------------------------------------------------
// Changing the index (a new record each time)

// The index without the archive (the last one of that name, case-blind) and
// its resources; later archive numbers move down by one, and entries that
// name no archive are dropped first (see without_orphans). Fails with "BIFF not
// found in KEY (try --list-biffs)" when the index does not list it.
key remove_biff(const key& k, std::string_view name);

// The position of the last archive whose name equals `name` once both have
// "\\", "/" and ":" read as one separator and are upper-cased; -1 if none.
std::int64_t find_biff(const key& k, std::string_view name);

// The index without archive `index` and its resources, reported as
// "Removing references to %d resources in [%s]\n".
key remove_biff_at(const key& k, std::size_t index);

// The name an archive path gets in the index: "\\", "/" and ":" become the
// KEY folder separator of this build.
std::string key_path_of(std::string_view path);

}  // namespace Key
