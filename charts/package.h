// Map packages (".mpak"): one JPEG chart made of 256-pixel tiles, with the geographic
// bounds of the whole chart and of every tile. Little-endian:
//
//   int32 Version (1), int32 reserved, int32 reserved, int32 TileCount,
//   char Name[100] (NUL-terminated; characters 1 and 2 are the scale code),
//   double North, South, West, East (the chart),
//   TileCount x double North, South, West, East (tiles laid out column by column, down first),
//   int32 ImageLength, ImageLength bytes of JPEG.
//
// The reader trusts nothing in a file: every count is checked against the bytes actually
// there before anything is allocated, and a damaged package is refused with a log line.
// It reads what it needs and no more: the header decides, the image is read only when it
// is asked for, and then once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace charts {

inline constexpr int32_t PackageVersion = 1;
inline constexpr size_t PackageNameSize = 100;
inline constexpr int TilePixels = 256;

// Byte offsets of the fixed fields.
inline constexpr size_t VersionOffset = 0;
inline constexpr size_t TileCountOffset = 12;
inline constexpr size_t NameOffset = 16;
inline constexpr size_t BoundsOffset = NameOffset + PackageNameSize;      // 116
inline constexpr size_t TilesOffset = BoundsOffset + 4 * sizeof(double);  // 148
inline constexpr size_t TileRecordSize = 4 * sizeof(double);

// Limits that keep a hostile package from costing more than a real one could: the image
// is read into memory to be shown, and the drawing side decodes it to 4 bytes a pixel.
inline constexpr size_t MaxPackageBytes = size_t{256} << 20;
inline constexpr int64_t MaxImagePixels = int64_t{64} << 20;
// No image within MaxImagePixels holds more whole tiles than this.
inline constexpr int32_t MaxTiles = static_cast<int32_t>(MaxImagePixels / (TilePixels * TilePixels));

struct Bounds {
  double North = 0, South = 0, West = 0, East = 0;
};

struct PackageHeader {
  std::string Name;  // as stored, e.g. "01Seattle.map"
  Bounds Chart;
};

struct Package {
  PackageHeader Header;
  std::vector<Bounds> Tiles;
  std::vector<uint8_t> Image;   // the JPEG bytes, when asked for
  int Width = -1, Height = -1;  // from the JPEG header
};

// Writes a whole file through a temporary name in the same folder, renamed into place, so
// a reader never sees half a file.
bool WriteAtomically(const std::string& path, std::span<const uint8_t> bytes);

// Writes a package atomically (a temporary name in the same folder, then renamed).
bool WritePackage(const std::string& path, const PackageHeader& header, const std::vector<Bounds>& tiles,
                  std::span<const uint8_t> jpegBytes);

// Checks a package read from `file` (positioned anywhere; `fileSize` bytes long): the
// header first, a foreign version or a file above MaxPackageBytes refused on it alone, then
// the tile table and the image's own header. The image's bytes are read only with
// `keepImage`. Refusals log "ReadPackage() - Refused %s: %s\n" with `label` and the reason,
// and give nullopt.
std::optional<Package> ReadPackageFrom(std::FILE* file, uint64_t fileSize, std::string_view label, bool keepImage);

// The same over a package held in memory.
std::optional<Package> ParsePackage(std::span<const uint8_t> bytes, std::string_view label, bool keepImage);

// Opens the file and reads it as above. A missing or unreadable file, or one that is no
// plain file, logs "ReadPackage() - Unable to read %s\n".
std::optional<Package> ReadPackage(const std::string& path, bool keepImage);

// Width and height from a JPEG's header (the image is not decoded); nullopt for anything
// libjpeg cannot read or an image above MaxImagePixels.
std::optional<std::pair<int, int>> JpegSize(std::span<const uint8_t> jpeg);

// A name usable as a chart name: NUL-free, two scale digits, at least one character
// before a 4-character suffix, short enough for the catalogue's file names, and nothing
// that would split a catalogue line or leave the chart folder. Empty when usable, else why.
std::string_view NameProblem(std::string_view name);

// The scale code in characters 1 and 2 of a name (digits checked by NameProblem).
int ScaleCodeOf(std::string_view name);

}  // namespace charts
