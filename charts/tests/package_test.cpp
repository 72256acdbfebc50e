/*
 * Tests the chart package writer and reader against one fixed binary layout. Packages are built
 * with WritePackage or testing::WriteChart, then read back whole, damaged byte by byte, or
 * enlarged into sparse files. Refusals are checked through the lines the reader writes to the log
 * opened first as "Charts.log", so each test opens it before reading. Read volume and peak memory
 * come from the kernel's per-process counters under /proc, which shows whether a read touched only
 * the header or the whole image.
 */
#include "charts/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "charts/tests/chart_files.h"
#include "common/log.h"
#include "testkit/testkit.h"

namespace charts {
namespace {

using testing::Logged;

// The chart spans 47 to 48 latitude and -123 to -122 longitude; the round trip shows North first
// and East last, and the damage rows below rely on the same order in the file.
const Bounds kChart{48.0, 47.0, -123.0, -122.0};

TEST(PackageTest, RoundTripKeepsEveryField) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  // Three tiles across and two down, over an image of exactly that many TilePixels squares.
  const auto tiles = testing::EvenTiles(kChart, 3, 2);
  const auto jpeg = testing::MakeJpeg(3 * TilePixels, 2 * TilePixels);
  ASSERT_TRUE(WritePackage(dir / "01Seattle.mpak", {"01Seattle.map", kChart}, tiles, jpeg));

  auto p = ReadPackage(dir / "01Seattle.mpak", true);
  ASSERT_TRUE(p) << testing::LogText();
  EXPECT_EQ(p->Header.Name, "01Seattle.map");
  EXPECT_EQ(p->Header.Chart.North, 48.0);
  EXPECT_EQ(p->Header.Chart.East, -122.0);
  ASSERT_EQ(p->Tiles.size(), tiles.size());
  for (size_t i = 0; i < tiles.size(); ++i) {
    EXPECT_EQ(p->Tiles[i].North, tiles[i].North);
    EXPECT_EQ(p->Tiles[i].South, tiles[i].South);
    EXPECT_EQ(p->Tiles[i].West, tiles[i].West);
    EXPECT_EQ(p->Tiles[i].East, tiles[i].East);
  }
  EXPECT_EQ(p->Image, jpeg);
  EXPECT_EQ(p->Width, 3 * TilePixels);
  EXPECT_EQ(p->Height, 2 * TilePixels);

  // The layout is the fixed one: image length right after the last tile.
  const auto bytes = testkit::ReadFile(dir / "01Seattle.mpak");
  // Six tile records (3 × 2) and a 4-byte image length sit between the header and the JPEG; any
  // padding would break this sum.
  ASSERT_EQ(bytes.size(), TilesOffset + 6 * TileRecordSize + 4 + jpeg.size());
  int32_t length = 0;
  // memcpy reads the length in native byte order without an unaligned int32 access.
  std::memcpy(&length, bytes.data() + TilesOffset + 6 * TileRecordSize, 4);
  EXPECT_EQ(static_cast<size_t>(length), jpeg.size());

  // Written through a temporary name: nothing else is left in the folder.
  int files = 0;
  // Only entries ending in ".mpak" are counted.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().extension() == ".mpak";
  EXPECT_EQ(files, 1);
}

// A package of 2 x 1 tiles, as bytes, for the damage table.
std::vector<uint8_t> ValidBytes() {
  // The scratch directory goes away on return, so only the in-memory copy survives; EXPECT rather
  // than ASSERT because gtest's ASSERT needs a void function.
  testkit::ScratchDir dir;
  EXPECT_TRUE(testing::WriteChart(dir / "p.mpak", "01Valid.map", kChart, 2, 1));
  const auto text = testkit::ReadFile(dir / "p.mpak");
  return {text.begin(), text.end()};
}

template <typename T>
void Put(std::vector<uint8_t>& b, size_t offset, T v) {
  // Raw native-order bytes with no bounds check: offset plus sizeof v must lie inside b.
  std::memcpy(b.data() + offset, &v, sizeof v);
}
void PutName(std::vector<uint8_t>& b, std::string_view name) {
  // The whole field is cleared first so no byte of the old name remains; a name of PackageNameSize
  // bytes or more is cut and left without a terminator.
  std::memset(b.data() + NameOffset, 0, PackageNameSize);
  std::memcpy(b.data() + NameOffset, name.data(), std::min(name.size(), PackageNameSize));
}

// Valid only for the 2 × 1 package from ValidBytes: the image length follows its two tile records,
// and the image starts 4 bytes later.
constexpr size_t kLengthOffset = TilesOffset + 2 * TileRecordSize;
constexpr size_t kImageOffset = kLengthOffset + 4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets the frame size in the JPEG's start-of-frame marker.
void PutJpegSize(std::vector<uint8_t>& b, uint16_t width, uint16_t height) {
  // Finds the first SOF0 marker (FF C0) in the image; after it come a 2-byte segment length and a
  // precision byte, then height and width as big-endian 16-bit values at +5 and +7. The i + 9
  // bound keeps index i + 8 inside the buffer.
  for (size_t i = kImageOffset; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      b[i + 5] = static_cast<uint8_t>(height >> 8), b[i + 6] = static_cast<uint8_t>(height);
      b[i + 7] = static_cast<uint8_t>(width >> 8), b[i + 8] = static_cast<uint8_t>(width);
      return;
    }
  }
  ADD_FAILURE() << "no SOF0 marker";
}

// what names the row and stands in for the file name in the log line, apply damages a copy of the
// valid bytes, and reason is the text expected after the colon.
struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* reason;
};

TEST(PackageTest, DamagedPackagesAreRefusedWithTheirReason) {
  // Cut files share reasons with inflated counts: a file cut inside the tiles reads as "TileCount
  // beyond the file", one cut inside the image as "ImageLength beyond the file". In "image one
  // byte beyond", everything after kImageOffset is the image, so the length is set one above its
  // true size.
  const std::vector<Damage> table = {
      {"version 2", [](auto& b) { Put<int32_t>(b, VersionOffset, 2); }, "version not 1"},
      {"version 0", [](auto& b) { Put<int32_t>(b, VersionOffset, 0); }, "version not 1"},
      {"no tiles", [](auto& b) { Put<int32_t>(b, TileCountOffset, 0); }, "no tiles"},
      {"negative tiles", [](auto& b) { Put<int32_t>(b, TileCountOffset, -5); }, "no tiles"},
      {"tiles beyond", [](auto& b) { Put<int32_t>(b, TileCountOffset, 1000000); }, "TileCount beyond the file"},
      {"largest tile count", [](auto& b) { Put<int32_t>(b, TileCountOffset, INT32_MAX); }, "TileCount beyond the file"},
      {"image beyond", [](auto& b) { Put<int32_t>(b, kLengthOffset, INT32_MAX); }, "ImageLength beyond the file"},
      {"image one byte beyond",
       [](auto& b) { Put<int32_t>(b, kLengthOffset, static_cast<int32_t>(b.size() - kImageOffset + 1)); },
       "ImageLength beyond the file"},
      {"negative image", [](auto& b) { Put<int32_t>(b, kLengthOffset, -1); }, "no image"},
      {"short header", [](auto& b) { b.resize(100); }, "short header"},
      {"empty file", [](auto& b) { b.clear(); }, "short header"},
      {"cut in the tiles", [](auto& b) { b.resize(TilesOffset + 40); }, "TileCount beyond the file"},
      {"cut at the length", [](auto& b) { b.resize(kLengthOffset + 2); }, "short read at ImageLength"},
      {"cut in the image", [](auto& b) { b.resize(b.size() - 10); }, "ImageLength beyond the file"},
      {"name unterminated", [](auto& b) { std::memset(b.data() + NameOffset, 'A', PackageNameSize); },
       "name not terminated"},
      {"name short", [](auto& b) { PutName(b, "01.map"); }, "name too short"},
      {"name empty", [](auto& b) { PutName(b, ""); }, "name too short"},
      {"name long", [](auto& b) { PutName(b, "01" + std::string(97, 'x')); }, "name too long"},
      {"name blank", [](auto& b) { PutName(b, "01Sea ttle.map"); }, "name with blanks or control characters"},
      {"name tab", [](auto& b) { PutName(b, "01Sea\tttle.map"); }, "name with blanks or control characters"},
      {"name path", [](auto& b) { PutName(b, "01../../etc.map"); }, "name with a path separator"},
      {"name digits", [](auto& b) { PutName(b, "X1Seattle.map"); }, "name without scale digits"},
      {"chart NaN", [](auto& b) { Put(b, BoundsOffset, kNaN); }, "bounds not finite"},
      {"chart infinite", [](auto& b) { Put(b, BoundsOffset + 24, std::numeric_limits<double>::infinity()); },
       "bounds not finite"},
      {"chart inverted", [](auto& b) { Put(b, BoundsOffset, 46.0); }, "bounds inverted"},
      {"tile inverted", [](auto& b) { Put(b, TilesOffset + 16, -121.0); }, "bounds inverted"},
      {"tile flat", [](auto& b) { Put(b, TilesOffset + 8, 48.0); }, "degenerate tile"},
      {"tile narrow", [](auto& b) { Put(b, TilesOffset + TileRecordSize + 24, -122.5); }, "degenerate tile"},
      {"tile NaN", [](auto& b) { Put(b, TilesOffset + TileRecordSize, kNaN); }, "bounds not finite"},
      {"image garbage", [](auto& b) { std::fill(b.begin() + kImageOffset, b.end(), 0x55); },
       "image unreadable or too large"},
      {"image huge", [](auto& b) { PutJpegSize(b, 65000, 65000); }, "image unreadable or too large"},
      {"image below a tile", [](auto& b) { PutJpegSize(b, 512, 200); }, "image smaller than one tile"},
      {"more tiles than image", [](auto& b) { PutJpegSize(b, 256, 256); }, "more tiles than the image holds"},
  };

  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  const auto valid = ValidBytes();
  // The undamaged bytes must pass first, so each later refusal comes from its row's damage alone.
  ASSERT_TRUE(ParsePackage(valid, "valid", true));
  for (const Damage& d : table) {
    // A fresh copy per row keeps damages from adding up.
    auto bytes = valid;
    d.apply(bytes);
    EXPECT_FALSE(ParsePackage(bytes, d.what, true)) << d.what;
    const std::string line = std::string("ReadPackage() - Refused ") + d.what + ": " + d.reason + "\n";
    EXPECT_TRUE(Logged(line)) << line << testing::LogText();
    // Read without its image, as the catalogue and the selection read it: the same verdict.
    const std::string light = std::string(d.what) + " (header)";
    // The header-only parse must find the same fault, including those inside the JPEG header.
    EXPECT_FALSE(ParsePackage(bytes, light, false)) << light;
    EXPECT_TRUE(Logged("ReadPackage() - Refused " + light + ": " + d.reason + "\n")) << light;
  }
}

TEST(PackageTest, MissingFileIsLoggedNotFatal) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  EXPECT_FALSE(ReadPackage(dir / "none.mpak", false));
  EXPECT_TRUE(Logged("ReadPackage() - Unable to read " + (dir / "none.mpak") + "\n"));
  // A pipe under a package's name is refused at once, not waited on.
  ASSERT_EQ(mkfifo((dir / "pipe.mpak").c_str(), 0600), 0);
  EXPECT_FALSE(ReadPackage(dir / "pipe.mpak", true));
  EXPECT_TRUE(Logged("ReadPackage() - Unable to read " + (dir / "pipe.mpak") + "\n"));
}

// A number from one of the kernel's "Key: value" lines for this process.
long ProcValue(const std::string& file, const std::string& key) {
  const std::string text = testkit::ReadFile(file);
  // Takes the first "key:" in the text; atol skips the blanks after the colon, and -1 means the
  // key is absent.
  const size_t at = text.find(key + ":");
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + key.size() + 1);
}
// rchar counts bytes handed over by read calls, whether or not they came from the page cache.
long BytesRead() { return ProcValue("/proc/self/io", "rchar"); }

TEST(PackageTest, AHugePackageIsRefusedOnItsHeaderAlone) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  testkit::MakeDirectory(dir / "M00");
  // 300 MB each, without the disk: holes. One all zeros, one with a good package's header.
  constexpr off_t kHuge = 300L << 20;
  const std::string zeros = dir / "M00/00Zeros.mpak", big = dir / "M00/00Big.mpak";
  testkit::WriteFile(zeros, "");
  ASSERT_TRUE(testing::WriteChart(big, "00Big.map", kChart, 1, 1));
  // The all-zero file fails on its version, while the other keeps a good header and fails only on
  // its size.
  ASSERT_EQ(truncate(zeros.c_str(), kHuge), 0);
  ASSERT_EQ(truncate(big.c_str(), kHuge), 0);

  // The peak from here on: the kernel starts it again at the resident size.
  bool peakReset = false;
  // Writing "5" to clear_refs resets VmHWM to the current resident size; if the write or close
  // fails, the peak check is skipped, since the peak would still hold earlier highs.
  if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    peakReset = std::fputs("5", clear) >= 0;
    peakReset = std::fclose(clear) == 0 && peakReset;
  }
  const long start = ProcValue("/proc/self/status", "VmRSS"), readBefore = BytesRead();
  EXPECT_FALSE(ReadPackage(zeros, true));
  EXPECT_FALSE(ReadPackage(big, true));
  EXPECT_FALSE(ReadPackage(big, false));
  // 64 << 10 is 65,536 bytes, a tiny fraction of the 300 MB either file would take to read.
  EXPECT_LT(BytesRead() - readBefore, 64 << 10) << "only the headers are read";
  if (peakReset) {
    // VmHWM and VmRSS are in kB, so the limit here is 64 MB, well below one huge file.
    EXPECT_LT(ProcValue("/proc/self/status", "VmHWM") - start, 64 << 10) << "kB above the start";
  }
  EXPECT_TRUE(Logged("ReadPackage() - Refused " + zeros + ": version not 1\n"));
  EXPECT_TRUE(Logged("ReadPackage() - Refused " + big + ": file too large\n"));
}

TEST(PackageTest, AValidPackageIsReadWholeOnlyWhenItsImageIsWanted) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(common::OpenLog("Charts.log"));
  // An image of 8 MB: a real JPEG, then bytes the decoder never reaches.
  std::vector<uint8_t> image = testing::MakeJpeg(2 * TilePixels, TilePixels);
  const size_t jpegSize = image.size();
  // Zero bytes pad the image to 8,388,608 bytes; the decoder stops at the JPEG's end, so only the
  // length and file size grow.
  image.resize(8 << 20, 0);
  const std::string path = dir / "01Large.mpak";
  ASSERT_TRUE(WritePackage(path, {"01Large.map", kChart}, testing::EvenTiles(kChart, 2, 1), image));

  long before = BytesRead();
  const auto checked = ReadPackage(path, false);
  ASSERT_TRUE(checked) << testing::LogText();
  EXPECT_EQ(checked->Width, 2 * TilePixels);
  EXPECT_TRUE(checked->Image.empty());
  // A header-only read may take at most the JPEG plus 64 KiB, far below the 8 MB image.
  EXPECT_LT(BytesRead() - before, static_cast<long>(jpegSize) + (64 << 10)) << "the image's header, not the image";

  before = BytesRead();
  const auto shown = ReadPackage(path, true);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->Image, image);
  const long read = BytesRead() - before;
  // A full read must take in the whole 8 MB, but less than 8 MB plus 64 KiB, so the image is never
  // read twice.
  EXPECT_GE(read, 8L << 20);
  EXPECT_LT(read, (8L << 20) + (64 << 10)) << "the image once";
}

}  // namespace
}  // namespace charts
