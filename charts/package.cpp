/*
 * Reads and writes map packages: a header with a version, a tile count, a name field and the
 * chart's bounds, then a table of tile bounds, then a length-prefixed JPEG. ReadPackageFrom checks
 * each part in file order against the file size before reading it. It then either keeps the JPEG
 * bytes or reads only the JPEG header to learn the width and height. ParsePackage feeds it from
 * memory and ReadPackage from a regular file. WritePackage appends the same fields in the same
 * order and writes them atomically, and every refusal is logged with its label.
 */
#include "charts/package.h"

#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/log.h"
#include "common/parmfile.h"

namespace charts {

namespace {

// Copies sizeof(T) bytes in host byte order, so unaligned offsets are fine; the caller must make
// sure offset plus sizeof(T) lies within bytes, as nothing here checks.
template <typename T>
T Load(std::span<const uint8_t> bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Appends the raw bytes of v in host byte order, the order Load reads them back in.
template <typename T>
void Append(std::vector<uint8_t>& out, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// Four doubles at 8-byte steps, in the order North, South, West, East, the same order appendBounds
// writes them.
Bounds LoadBounds(std::span<const uint8_t> bytes, size_t offset) {
  return {Load<double>(bytes, offset), Load<double>(bytes, offset + 8), Load<double>(bytes, offset + 16),
          Load<double>(bytes, offset + 24)};
}

// Finite, north above south and east of west; a tile must also have an extent, or the pixel
// mapping divides by zero.
const char* BoundsProblem(const Bounds& b, bool needExtent) {
  if (!std::isfinite(b.North) || !std::isfinite(b.South) || !std::isfinite(b.West) || !std::isfinite(b.East)) {
    return "bounds not finite";
  }
  if (b.North < b.South || b.East < b.West) return "bounds inverted";
  if (needExtent && (b.North == b.South || b.East == b.West)) return "degenerate tile";
  return nullptr;
}

// Returns nullopt_t so that a function returning an optional can simply return Refuse(...).
std::nullopt_t Refuse(std::string_view label, std::string_view why) {
  common::WriteLogF("ReadPackage() - Refused %.*s: %.*s\n", static_cast<int>(label.size()), label.data(),
                    static_cast<int>(why.size()), why.data());
  return std::nullopt;
}

// libjpeg ends the process on a fatal error unless its error handler jumps away.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Jumps back to the setjmp in ReadJpegSize; the cast holds because mgr is JpegError's first member
// and cinfo->err points at it.
void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

}  // namespace

// Empty means acceptable: 7 to 98 characters, two leading decimal digits, and no blanks, control
// characters, DEL or slashes. For example, "12abcde" passes and "1xabcde" fails on its second
// character.
std::string_view NameProblem(std::string_view name) {
  if (name.size() < 7) return "name too short";
  if (name.size() > 98) return "name too long";
  if (name[0] < '0' || name[0] > '9' || name[1] < '0' || name[1] > '9') return "name without scale digits";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f) return "name with blanks or control characters";
    if (c == '/' || c == '\\') return "name with a path separator";
  }
  return {};
}

// Only meaningful for a name NameProblem accepted, since it reads the first two characters
// unchecked: "07abcde" gives 7.
int ScaleCodeOf(std::string_view name) { return (name[0] - '0') * 10 + (name[1] - '0'); }

bool WritePackage(const std::string& path, const PackageHeader& header, const std::vector<Bounds>& tiles,
                  std::span<const uint8_t> jpegBytes) {
  std::vector<uint8_t> out;
  Append(out, PackageVersion);
  Append(out, int32_t{0});
  Append(out, int32_t{0});
  Append(out, static_cast<int32_t>(tiles.size()));
  // At most PackageNameSize - 1 bytes are copied, so the field always ends in a zero byte, which
  // the reader requires.
  char name[PackageNameSize] = {};
  std::memcpy(name, header.Name.data(), std::min(header.Name.size(), PackageNameSize - 1));
  out.insert(out.end(), name, name + PackageNameSize);
  auto appendBounds = [&out](const Bounds& b) {
    Append(out, b.North), Append(out, b.South), Append(out, b.West), Append(out, b.East);
  };
  appendBounds(header.Chart);
  for (const Bounds& b : tiles) appendBounds(b);
  Append(out, static_cast<int32_t>(jpegBytes.size()));
  out.insert(out.end(), jpegBytes.begin(), jpegBytes.end());

  return WriteAtomically(path, out);
}

bool WriteAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  return common::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {

// Feeds libjpeg from an open file, never more than the image's own bytes, a buffer at a
// time: the image's size is found without reading the image whole.
struct FileSource {
  // pub comes first so libjpeg's cinfo->src can be cast back to the whole FileSource.
  jpeg_source_mgr pub;
  std::FILE* file;
  // Bytes of the image not yet read, so reading stops at the image's end even where the file goes
  // on.
  uint64_t left;
  std::array<JOCTET, 4096> buffer;
};

void SourceInit(j_decompress_ptr) {}
void SourceTerm(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<FileSource*>(cinfo->src);
  size_t got = 0;
  if (s->left > 0)
    got = std::fread(s->buffer.data(), 1, static_cast<size_t>(std::min<uint64_t>(s->left, s->buffer.size())), s->file);
  // got never exceeds left, so this cannot wrap.
  s->left -= got;
  if (got == 0) {
    // As libjpeg's own sources do at the end: an end marker, so a cut header fails cleanly.
    s->buffer[0] = 0xFF;
    s->buffer[1] = JPEG_EOI;
    got = 2;
  }
  s->pub.next_input_byte = s->buffer.data();
  s->pub.bytes_in_buffer = got;
  return TRUE;
}

// Skips through buffers: with 5000 to skip and 100 buffered, it drops 100, refills 4096, drops
// those, refills, then advances 804 within the buffer.
void SourceSkip(j_decompress_ptr cinfo, long count) {
  auto* s = reinterpret_cast<FileSource*>(cinfo->src);
  while (count > 0 && static_cast<size_t>(count) > s->pub.bytes_in_buffer) {
    count -= static_cast<long>(s->pub.bytes_in_buffer);
    SourceFill(cinfo);
  }
  if (count > 0) {
    s->pub.next_input_byte += count;
    s->pub.bytes_in_buffer -= static_cast<size_t>(count);
  }
}

// Width and height from the JPEG header that `attach` hands to libjpeg.
template <typename Attach>
std::optional<std::pair<int, int>> ReadJpegSize(Attach attach) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegQuiet;
  // Reached a second time through JpegErrorExit: the decompressor is destroyed and the size is
  // given up.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  attach(cinfo);
  const int status = jpeg_read_header(&cinfo, TRUE);
  // Taken before the destroy call, as 64-bit values so that w * h cannot overflow.
  const int64_t w = cinfo.image_width, h = cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  // Zero or negative dimensions, or more than MaxImagePixels pixels, are refused like a bad
  // header.
  if (status != JPEG_HEADER_OK || w <= 0 || h <= 0 || w * h > MaxImagePixels) return std::nullopt;
  return std::pair<int, int>{static_cast<int>(w), static_cast<int>(h)};
}

bool ReadAt(std::FILE* f, uint64_t offset, void* out, size_t count) {
  // False on a failed seek or on any short read.
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, count, f) == count;
}

}  // namespace

std::optional<std::pair<int, int>> JpegSize(std::span<const uint8_t> jpeg) {
  // An empty span is refused before libjpeg is given it.
  if (jpeg.empty()) return std::nullopt;
  return ReadJpegSize([&](jpeg_decompress_struct& cinfo) {
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  });
}

std::optional<Package> ReadPackageFrom(std::FILE* file, uint64_t fileSize, std::string_view label, bool keepImage) {
  std::array<uint8_t, TilesOffset> head;
  if (fileSize < TilesOffset || !ReadAt(file, 0, head.data(), head.size())) return Refuse(label, "short header");
  const std::span<const uint8_t> header(head);
  // The header decides: nothing more of a foreign or oversized file is read.
  if (Load<int32_t>(header, VersionOffset) != PackageVersion) return Refuse(label, "version not 1");
  if (fileSize > MaxPackageBytes) return Refuse(label, "file too large");

  Package p;
  const char* name = reinterpret_cast<const char*>(header.data() + NameOffset);
  // Bounded by the field, so an unterminated name is caught rather than read past.
  const size_t nameLength = strnlen(name, PackageNameSize);
  if (nameLength == PackageNameSize) return Refuse(label, "name not terminated");
  p.Header.Name.assign(name, nameLength);
  if (std::string_view why = NameProblem(p.Header.Name); !why.empty()) return Refuse(label, why);

  p.Header.Chart = LoadBounds(header, BoundsOffset);
  if (const char* why = BoundsProblem(p.Header.Chart, false)) return Refuse(label, why);

  const int32_t tileCount = Load<int32_t>(header, TileCountOffset);
  if (tileCount <= 0) return Refuse(label, "no tiles");
  // How many whole tile records fit after the header: with room for 3.5 records, room is 3. The
  // count is checked against this before the table is allocated.
  const uint64_t room = (fileSize - TilesOffset) / TileRecordSize;
  if (static_cast<uint64_t>(tileCount) > room) return Refuse(label, "TileCount beyond the file");
  // No image the reader takes holds more, so the table read is never larger than a real one.
  if (tileCount > MaxTiles) return Refuse(label, "more tiles than the image holds");
  // MaxTiles bounds this allocation even when the file is large.
  std::vector<uint8_t> table(static_cast<size_t>(tileCount) * TileRecordSize);
  if (!ReadAt(file, TilesOffset, table.data(), table.size())) return Refuse(label, "short read in the tiles");
  p.Tiles.reserve(static_cast<size_t>(tileCount));
  for (size_t t = 0; t < static_cast<size_t>(tileCount); ++t) {
    p.Tiles.push_back(LoadBounds(table, t * TileRecordSize));
    if (const char* why = BoundsProblem(p.Tiles.back(), true)) return Refuse(label, why);
  }

  const uint64_t lengthOffset = TilesOffset + table.size();
  int32_t imageLength = 0;
  // fileSize is at least lengthOffset here, since the table fitted, so the subtraction cannot
  // wrap.
  if (fileSize - lengthOffset < sizeof imageLength || !ReadAt(file, lengthOffset, &imageLength, sizeof imageLength))
    return Refuse(label, "short read at ImageLength");
  const uint64_t imageOffset = lengthOffset + sizeof imageLength;
  if (imageLength <= 0) return Refuse(label, "no image");
  // Compared with the bytes left rather than by adding to the offset, so a huge length cannot
  // overflow.
  if (static_cast<uint64_t>(imageLength) > fileSize - imageOffset) return Refuse(label, "ImageLength beyond the file");

  std::optional<std::pair<int, int>> size;
  // With keepImage the whole JPEG is read; without it, FileSource streams only as much as the
  // header parse needs.
  if (keepImage) {
    p.Image.resize(static_cast<size_t>(imageLength));
    if (!ReadAt(file, imageOffset, p.Image.data(), p.Image.size())) return Refuse(label, "short read in the image");
    size = JpegSize(p.Image);
  } else if (fseeko(file, static_cast<off_t>(imageOffset), SEEK_SET) == 0) {
    FileSource source{};
    source.file = file;
    source.left = static_cast<uint64_t>(imageLength);
    source.pub.init_source = SourceInit;
    source.pub.fill_input_buffer = SourceFill;
    source.pub.skip_input_data = SourceSkip;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = SourceTerm;
    size = ReadJpegSize([&](jpeg_decompress_struct& cinfo) { cinfo.src = &source.pub; });
  }
  if (!size) return Refuse(label, "image unreadable or too large");
  p.Width = size->first;
  p.Height = size->second;
  // Integer division counts only whole tiles: an image two and a half tiles wide has 2 columns.
  const int64_t rows = p.Height / TilePixels, columns = p.Width / TilePixels;
  if (rows == 0 || columns == 0) return Refuse(label, "image smaller than one tile");
  // rows * columns is computed in 64 bits, and tileCount must not exceed it.
  if (tileCount > rows * columns) return Refuse(label, "more tiles than the image holds");
  return p;
}

std::optional<Package> ParsePackage(std::span<const uint8_t> bytes, std::string_view label, bool keepImage) {
  if (bytes.size() < TilesOffset) return Refuse(label, "short header");
  // The stream is opened read-only, so the const_cast never leads to a write.
  std::FILE* f = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
  if (!f) return Refuse(label, "unable to open in memory");
  auto p = ReadPackageFrom(f, bytes.size(), label, keepImage);
  // The stream is closed whether or not the read succeeded.
  std::fclose(f);
  return p;
}

std::optional<Package> ReadPackage(const std::string& path, bool keepImage) {
  // Looked at before it is opened: opening a pipe would wait for a writer.
  struct stat st {};
  std::FILE* f = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? std::fopen(path.c_str(), "rb") : nullptr;
  // fstat checks the opened file itself, which may differ from what stat saw if the path changed
  // in between.
  if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (f) std::fclose(f);
    common::WriteLogF("ReadPackage() - Unable to read %s\n", path.c_str());
    return std::nullopt;
  }
  // The size fstat reports bounds every offset ReadPackageFrom reads.
  auto p = ReadPackageFrom(f, static_cast<uint64_t>(st.st_size), path, keepImage);
  std::fclose(f);
  return p;
}

}  // namespace charts
