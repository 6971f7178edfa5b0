// Cbif: one-shot zlib compression and decompression of byte ranges, and the
// conversion of whole-stream compressed archives ("BIF V1.0") into plain ones.
//
// zlib is driven through deflate/inflate directly so that the failures seen
// by callers (Invalid_argument "Gz.compress" / "Gz.uncompress", Cbif::Error,
// std::bad_alloc) stay the same whatever zlib version is installed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace Cbif {

// The zlib-format stream (header, deflate data, checksum) of the `len` bytes
// of `bytes` at `off`, at compression `level`.
// Invalid_argument("Gz.compress") for a level outside 0..9, a negative offset
// or length, or a range past the end.
std::string compress(int level, std::string_view bytes, std::int64_t off, std::int64_t len);

// The decompression of the zlib stream held in the `clen` bytes at `off`,
// exactly `ulen` bytes long.
//  - Invalid_argument("Gz.uncompress"): negative offset, length or size, or a
//    range past the end.
//  - Cbif::Error("uncompress"): the stream holds more than `ulen` bytes.
//  - Cbif::Error("wrong uncompressed size"): a complete stream of another length.
//  - a damaged or truncated stream is not an error: the bytes it gave are
//    returned, the rest of the `ulen` bytes zero-filled, and a "WARNING:" line
//    naming `source` (the archive or resource, when the caller knows it) is
//    logged when fewer than `ulen` bytes came out.
std::string uncompress(std::string_view bytes, std::int64_t off, std::int64_t clen,
                       std::int64_t ulen, std::string_view source = {});

// The same into a caller's buffer: `out` is resized to `ulen` and filled.
// Lets a reader that decompresses many blocks keep one buffer.
void uncompress_into(std::string& out, std::string_view bytes, std::int64_t off,
                     std::int64_t clen, std::int64_t ulen, std::string_view source = {});

// The most a zlib stream of `clen` bytes can expand to: deflate never does
// better than 1032:1, plus slack for the header and the checksum.
std::int64_t max_expansion(std::int64_t clen);

// Zero-filling a damaged stream's result up to its stated size is allowed
// up to this size even when the stream could never have produced it.
constexpr std::int64_t largest_padding = std::int64_t{16} << 20;

// Raises the error of a zlib result code, or returns for codes that are not
// failures here (Z_OK, Z_STREAM_END, Z_BUF_ERROR, ...).
void zerr(int code);

// Converts the compressed archive `cbf` ("BIF V1.0": a name field, two
// sizes, then one zlib stream holding a whole BIFF) into the plain archive
// `out`, and returns the uncompressed length its header states. The archive
// is decompressed in 16384-byte steps straight to a temporary file beside
// `out`, renamed into place only once the whole stream has come out; on any
// failure the partial copy is deleted and `out` is left as it was.
std::int64_t cbf2bif(const std::string& cbf, const std::string& out);

}  // namespace Cbif
