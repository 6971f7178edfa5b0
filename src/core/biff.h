// Biff: the games' resource archives.
//
// A plain archive ("BIFFV1  ") holds a directory of file entries and tileset
// entries and then the data they point at. A "BIFCV1.0" archive holds such an
// archive cut into zlib blocks. An opened archive keeps its file open and
// reads only what is asked for: the directory once, then each resource on
// demand. A "BIF V1.0" (CBF) archive is one zlib stream of a whole archive,
// decompressed once into the game's cache folder and then used as a plain one.
//
// This unit also writes new archives from loose files, extending the index.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/key.h"

namespace Util {
class Out_channel;
class Atomic_file;
}

namespace Biff {

struct file_entry {
  std::int64_t locator = 0;
  std::int64_t offset = 0;
  std::int64_t size = 0;
  int res_type = 0;
  bool operator==(const file_entry&) const = default;
};

struct tileset_entry {
  std::int64_t locator = 0;
  std::int64_t offset = 0;
  std::int64_t tile_count = 0;
  std::int64_t tile_size = 0;
  int res_type = 0;
  bool operator==(const tileset_entry&) const = default;
};

// The open file of an archive; closed when the last copy of the archive
// record goes away, or earlier by close().
class Open_file;
// The block table of a compressed archive, extended as reads walk further.
class Block_reader;

// An opened archive. Copies share the open file and the block table.
struct biff {
  std::shared_ptr<Open_file> file;
  std::vector<file_entry> files;
  std::vector<tileset_entry> tilesets;
  std::string filename;  // as it was opened
  bool compressed = false;
  std::int64_t file_size = 0;
  std::shared_ptr<Block_reader> blocks;  // compressed archives only

  // The descriptor, -1 once closed.
  int descriptor() const;
};

// A piece of a range, handed to a sink in order.
using sink = std::function<void(std::string_view)>;

// ---------------------------------------------------------------------------
// Opening

// Opens an archive and reads its directory. A failure is reported as
// "ERROR: BIFF [%s] cannot be loaded: %s\n" and passed on; the file is closed.
biff load_biff(const std::string& filename);

// Closes the archive's file (all copies); later reads fail.
void close(biff& b);

// ---------------------------------------------------------------------------
// Reading

// Fail with "invalid biff file entry" / "invalid biff tileset entry" (after a
// report unless `quiet`) when the index is outside the directory.
void check_file(const biff& b, std::int64_t index, bool quiet);
void check_tile(const biff& b, std::int64_t index, bool quiet);

// The bytes of file entry `index`.
std::string extract_file(const biff& b, std::int64_t index, bool quiet);
// A complete TIS V1 file rebuilt from tileset entry `index` (0-based).
std::string extract_tis(const biff& b, std::int64_t index, bool quiet);
// Streams a file entry (or, with `tileset`, the raw tile data of a tileset
// entry, without a TIS header) to the channel.
void copy_file(const biff& b, std::int64_t index, Util::Out_channel& out, bool tileset);
// The same into a file being rewritten: plain archives are copied by the
// kernel where it can. The entry is checked against the archive before a
// byte is written; a failure on the way leaves the target as it was.
void copy_file(const biff& b, std::int64_t index, Util::Atomic_file& out, bool tileset);

// The bytes [start, start + length) of the archive a compressed archive holds.
// Only the blocks overlapping the range are decompressed; the block headers
// read on the way are remembered, so later reads do not walk from the start.
std::string read_compressed_biff(const biff& b, std::int64_t start, std::int64_t length);
void read_compressed_biff_internal(const biff& b, std::int64_t start, std::int64_t length,
                                   const sink& s);

// ---------------------------------------------------------------------------
// Compressed single-stream archives

// Decompresses the CBF file `cbf` for the archive the index calls
// `archive_name` into `cache_dir`, under the archive's name; returns the
// path written and the uncompressed length the CBF header states. A name
// that is absolute or has a ".." component is refused (it would write
// outside the cache folder). The folders the copy needs are created; the
// copy appears only once complete.
std::pair<std::string, std::int64_t> decompress_cbf(const std::string& cbf,
                                                     const std::string& cache_dir,
                                                     const std::string& archive_name);

// ---------------------------------------------------------------------------
// Writing

// Writes the index file; save_biff calls it with the index without the
// archive it is about to replace.
using index_writer = std::function<void(const Key::key&)>;

// Writes a "BIFFV1  " archive at `path` holding `files` (TIS files as
// tilesets) and returns the index extended with it. Entries of the index
// that name no archive, and an archive of that path already in the index
// with its resources, are dropped first. Fails before writing anything when
// the archive would not fit the index's fields. The archive is written
// beside its target and renamed into place when complete; when the index
// lists the old one, `write_index` (if given) first writes the index without
// it, so that the index on disk never lists an archive being replaced.
Key::key save_biff(const Key::key& k, const std::string& path, const std::vector<std::string>& files,
                   const index_writer& write_index = {});

// The "BIFCV1.0" form of a plain archive's bytes: cut into blocks of
// `block_size` bytes (the last may be shorter), each compressed at `level`.
std::string bifc_of_biff(std::string_view plain, std::int64_t block_size, int level = 6);

}  // namespace Biff
