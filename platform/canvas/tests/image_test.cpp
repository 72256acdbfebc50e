// Loading and decoding: round trips, and refusal of damaged or oversized input before it
// can cost memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/canvas/canvas.h"
#include "testkit/testkit.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <jpeglib.h>
// clang-format on

namespace platform::canvas {
namespace {

// Smooth over the test sizes (at most 37 x 23), as a photograph is; JPEG rings at edges.
std::uint8_t Shade(int x, int y, int channel) { return std::uint8_t(x * 3 + y * 2 + channel * 40); }

// A smooth test picture compressed by libjpeg itself, quality 95.
std::vector<std::uint8_t> MakeJpeg(int w, int h, bool progressive = false) {
  // jpeg_std_error installs libjpeg's default error handling; the error manager must outlive the
  // compressor.
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  // jpeg_mem_dest allocates the output buffer with malloc and sets out and size when compression
  // finishes, so the bytes are copied out and freed below.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // libjpeg needs in_color_space set before jpeg_set_defaults, which picks its defaults from it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  // The progressive scan script replaces the default single baseline scan.
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) row[std::size_t(x) * 3 + ch] = Shade(x, int(info.next_scanline), ch);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

// The image size in the first SOF marker replaced.
std::vector<std::uint8_t> WithSize(std::vector<std::uint8_t> jpeg, std::uint16_t w, std::uint16_t h) {
  // Starting at 2 skips the SOI marker, and i + 9 < size keeps every byte written below in range;
  // SOF0 is baseline and SOF2 progressive.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      // In a SOF segment the marker is followed by a two-byte length and a precision byte, then
      // height and width, each big-endian, at offsets 5 and 7.
      jpeg[i + 5] = std::uint8_t(h >> 8), jpeg[i + 6] = std::uint8_t(h);
      jpeg[i + 7] = std::uint8_t(w >> 8), jpeg[i + 8] = std::uint8_t(w);
      return jpeg;
    }
  ADD_FAILURE() << "no SOF marker";
  return jpeg;
}

TEST(canvasJpeg, DecodesWhatLibjpegEncoded) {
  for (bool progressive : {false, true}) {
    const std::vector<std::uint8_t> jpeg = MakeJpeg(37, 23, progressive);
    std::string why;
    const Image image = DecodeJpeg(jpeg, why);
    ASSERT_FALSE(image.Empty()) << why;
    EXPECT_EQ(image.Width(), 37);
    EXPECT_EQ(image.Height(), 23);
    int worst = 0;
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        const Rgba p = PixelAt(image, x, y);
        EXPECT_EQ(p.a, 255);
        worst = std::max(
            {worst, std::abs(p.r - Shade(x, y, 0)), std::abs(p.g - Shade(x, y, 1)), std::abs(p.b - Shade(x, y, 2))});
      }
    // JPEG is lossy; 40 levels of slack covers quality 95 on this smooth picture.
    EXPECT_LE(worst, 40) << (progressive ? "progressive" : "baseline");
  }
}

TEST(canvasJpeg, RefusesDamagedInput) {
  const std::vector<std::uint8_t> good = MakeJpeg(64, 64);
  std::vector<std::uint8_t> garbage(500);
  // Deterministic bytes, (i * 37 + 11) mod 256, so every run tries the same garbage.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = std::uint8_t(i * 37 + 11);
  std::vector<std::uint8_t> badHeader = good;
  // Clearing the first byte removes the start-of-image marker.
  badHeader[0] = 0x00;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"garbage", garbage},
      {"no start marker", badHeader},
      {"truncated in the header", {good.begin(), good.begin() + 100}},
      {"truncated in the data", {good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)}},
      {"zero width", WithSize(good, 0, 64)},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_TRUE(DecodeJpeg(c.bytes, why).Empty()) << c.name;
    // Each refusal reason contains "JPEG refused", whatever the failure.
    EXPECT_NE(why.find("JPEG refused"), std::string::npos) << c.name << ": " << why;
  }
}

TEST(canvasJpeg, RefusesOversizedImagesBeforeAllocating) {
  // 65000 x 65000 would need 16 GB: the sanitised build would abort had it been asked for.
  std::string why;
  // Both baseline (here) and progressive (below) headers are checked against the limit.
  EXPECT_TRUE(DecodeJpeg(WithSize(MakeJpeg(16, 16), 65000, 65000), why).Empty());
  EXPECT_NE(why.find("exceeds the limit"), std::string::npos) << why;
  EXPECT_TRUE(DecodeJpeg(WithSize(MakeJpeg(16, 16, true), 65000, 65000), why).Empty());
  // The third argument is a pixel limit and it is inclusive: 9999 refuses a 100 x 100 image, and
  // 10000 accepts it.
  EXPECT_TRUE(DecodeJpeg(MakeJpeg(100, 100), why, 100 * 100 - 1).Empty());
  EXPECT_FALSE(DecodeJpeg(MakeJpeg(100, 100), why, 100 * 100).Empty()) << why;
}

TEST(canvasJpeg, EncodedImageDecodesToThePicture) {
  Canvas c = MakeCanvas(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) FillRect(c, {x, y, 1, 1}, {Shade(x, y, 0), Shade(x, y, 1), Shade(x, y, 2)});
  std::string why;
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(c, 95, why);
  ASSERT_FALSE(jpeg.empty()) << why;
  const Image image = DecodeJpeg(jpeg, why);
  ASSERT_FALSE(image.Empty()) << why;
  ASSERT_EQ(image.Width(), 37);
  ASSERT_EQ(image.Height(), 23);
  int worst = 0;
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      const Rgba p = PixelAt(image, x, y);
      worst = std::max(
          {worst, std::abs(p.r - Shade(x, y, 0)), std::abs(p.g - Shade(x, y, 1)), std::abs(p.b - Shade(x, y, 2))});
    }
  EXPECT_LE(worst, 40);
  // The image overload, and nothing to encode.
  EXPECT_FALSE(EncodeJpeg(image, 80, why).empty()) << why;
  // A default Canvas has nothing to encode, and the refusal is named in why.
  EXPECT_TRUE(EncodeJpeg(Canvas{}, 80, why).empty());
  EXPECT_NE(why.find("JPEG encoding failed"), std::string::npos) << why;
}

TEST(canvasPng, WrittenAtomicallyAndReadBack) {
  testkit::ScratchDir dir;
  Canvas c = MakeCanvas(40, 30);
  Clear(c, {10, 20, 30});
  FillRect(c, {5, 5, 10, 10}, {200, 100, 50});
  std::string why;
  const std::string path = dir / "frame.png";
  ASSERT_TRUE(WritePng(c, path, why)) << why;
  // No temporary file may be left beside the PNG after the write.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();
  const Image back = LoadPng(path, why);
  ASSERT_FALSE(back.Empty()) << why;
  EXPECT_EQ(back.Width(), 40);
  EXPECT_EQ(PixelAt(back, 7, 7), (Rgba{200, 100, 50, 255}));
  EXPECT_EQ(PixelAt(back, 20, 20), (Rgba{10, 20, 30, 255}));
  // A missing directory makes the write fail.
  EXPECT_FALSE(WritePng(c, dir / "missing/frame.png", why));
}

TEST(canvasPng, RefusesMissingDamagedAndOversizedFiles) {
  testkit::ScratchDir dir;
  Canvas c = MakeCanvas(40, 30);
  std::string why;
  ASSERT_TRUE(WritePng(c, dir / "ok.png", why));
  std::string bytes = testkit::ReadFile(dir / "ok.png");
  std::string huge = bytes;
  // Width and height sit big-endian at bytes 16 to 23 of a PNG, after the 8-byte signature and the
  // IHDR chunk's length and type.
  huge.replace(16, 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00", 8));  // 65536 x 65536
  testkit::WriteFile(dir / "huge.png", huge);
  testkit::WriteFile(dir / "text.png", "not a picture at all, just words");
  testkit::WriteFile(dir / "short.png", bytes.substr(0, bytes.size() / 2));
  for (const char* name : {"absent.png", "text.png", "short.png", "huge.png"}) {
    why.clear();
    EXPECT_TRUE(LoadPng(dir / name, why).Empty()) << name;
    EXPECT_FALSE(why.empty()) << name;
  }
  LoadPng(dir / "huge.png", why);
  EXPECT_NE(why.find("exceeds the limit"), std::string::npos) << why;
  // 40 * 30 - 1 is one pixel under this image, so it is refused.
  EXPECT_TRUE(LoadPng(dir / "ok.png", why, 40 * 30 - 1).Empty());
}

TEST(canvasImage, FromPixelsChecksItsData) {
  std::string why;
  const std::vector<std::uint8_t> half = {255, 0, 0, 128};
  const Image one = FromPixels(1, 1, half, why);
  ASSERT_FALSE(one.Empty()) << why;
  const Rgba p = PixelAt(one, 0, 0);
  // Colour may differ by up to 2 after the conversion, while alpha 128 must survive exactly.
  EXPECT_NEAR(p.r, 255, 2);
  EXPECT_EQ(p.a, 128);
  // 2 x 1 needs 8 bytes, and only 4 are given.
  EXPECT_TRUE(FromPixels(2, 1, half, why).Empty());
  EXPECT_TRUE(FromPixels(0, 0, {}, why).Empty());
}

}  // namespace
}  // namespace platform::canvas
