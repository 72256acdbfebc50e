#include "charts/package.h"

#include <jpeglib.h>
#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/log.h"
#include "common/parmfile.h"

namespace charts {

namespace {

template <typename T>
T Load(std::span<const uint8_t> bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

template <typename T>
void Append(std::vector<uint8_t>& out, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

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

void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

}  // namespace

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

int ScaleCodeOf(std::string_view name) { return (name[0] - '0') * 10 + (name[1] - '0'); }

bool WritePackage(const std::string& path, const PackageHeader& header, const std::vector<Bounds>& tiles,
                  std::span<const uint8_t> jpegBytes) {
  std::vector<uint8_t> out;
  Append(out, PackageVersion);
  Append(out, int32_t{0});
  Append(out, int32_t{0});
  Append(out, static_cast<int32_t>(tiles.size()));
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

std::optional<int32_t> PeekPackageVersion(std::span<const uint8_t> bytes) {
  if (bytes.size() < sizeof(int32_t)) return std::nullopt;
  return Load<int32_t>(bytes, VersionOffset);
}

std::optional<std::pair<int, int>> JpegSize(std::span<const uint8_t> jpeg) {
  if (jpeg.empty()) return std::nullopt;
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  const int status = jpeg_read_header(&cinfo, TRUE);
  const int64_t w = cinfo.image_width, h = cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  if (status != JPEG_HEADER_OK || w <= 0 || h <= 0 || w * h > MaxImagePixels) return std::nullopt;
  return std::pair<int, int>{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<Package> ParsePackage(std::span<const uint8_t> bytes, std::string_view label, bool keepImage) {
  if (bytes.size() < TilesOffset) return Refuse(label, "short header");
  if (Load<int32_t>(bytes, VersionOffset) != PackageVersion) return Refuse(label, "version not 1");

  Package p;
  const char* name = reinterpret_cast<const char*>(bytes.data() + NameOffset);
  const size_t nameLength = strnlen(name, PackageNameSize);
  if (nameLength == PackageNameSize) return Refuse(label, "name not terminated");
  p.Header.Name.assign(name, nameLength);
  if (std::string_view why = NameProblem(p.Header.Name); !why.empty()) return Refuse(label, why);

  p.Header.Chart = LoadBounds(bytes, BoundsOffset);
  if (const char* why = BoundsProblem(p.Header.Chart, false)) return Refuse(label, why);

  const int32_t tileCount = Load<int32_t>(bytes, TileCountOffset);
  if (tileCount <= 0) return Refuse(label, "no tiles");
  const size_t room = (bytes.size() - TilesOffset) / TileRecordSize;
  if (static_cast<size_t>(tileCount) > room) return Refuse(label, "TileCount beyond the file");
  p.Tiles.reserve(static_cast<size_t>(tileCount));
  for (int32_t t = 0; t < tileCount; ++t) {
    p.Tiles.push_back(LoadBounds(bytes, TilesOffset + static_cast<size_t>(t) * TileRecordSize));
    if (const char* why = BoundsProblem(p.Tiles.back(), true)) return Refuse(label, why);
  }

  const size_t lengthOffset = TilesOffset + static_cast<size_t>(tileCount) * TileRecordSize;
  if (bytes.size() - lengthOffset < sizeof(int32_t)) return Refuse(label, "short read at ImageLength");
  const int32_t imageLength = Load<int32_t>(bytes, lengthOffset);
  const size_t imageOffset = lengthOffset + sizeof(int32_t);
  if (imageLength <= 0) return Refuse(label, "no image");
  if (static_cast<size_t>(imageLength) > bytes.size() - imageOffset)
    return Refuse(label, "ImageLength beyond the file");
  const auto image = bytes.subspan(imageOffset, static_cast<size_t>(imageLength));

  const auto size = JpegSize(image);
  if (!size) return Refuse(label, "image unreadable or too large");
  p.Width = size->first;
  p.Height = size->second;
  const int64_t rows = p.Height / TilePixels, columns = p.Width / TilePixels;
  if (rows == 0 || columns == 0) return Refuse(label, "image smaller than one tile");
  if (tileCount > rows * columns) return Refuse(label, "more tiles than the image holds");
  if (keepImage) p.Image.assign(image.begin(), image.end());
  return p;
}

std::optional<std::vector<uint8_t>> ReadPackageBytes(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  std::FILE* f = ec ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) {
    common::WriteLogF("ReadPackage() - Unable to read %s\n", path.c_str());
    return std::nullopt;
  }
  // Never more than the file holds, nor than a real package could.
  std::vector<uint8_t> bytes(std::min<uintmax_t>(size, MaxPackageBytes + 1));
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  if (bytes.size() > MaxPackageBytes) {
    common::WriteLogF("ReadPackage() - Refused %s: file too large\n", path.c_str());
    return std::nullopt;
  }
  return bytes;
}

std::optional<Package> ReadPackage(const std::string& path, bool keepImage) {
  auto bytes = ReadPackageBytes(path);
  if (!bytes) return std::nullopt;
  return ParsePackage(*bytes, path, keepImage);
}

}  // namespace charts
