// Texture packs: the compiler and the reader agree byte for byte, every damaged field is
// refused without losing what loaded before it, the table limit, lookups, the brightness
// tint, drawing at the pack placement, and the painted packs decoded on use.
#include "display/textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"
#include "display/context.h"
#include "display/geometry.h"
#include "display/text.h"
#include "testkit/testkit.h"

namespace display {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes PngOf(int w, int h, gfx::Rgba8 colour, const std::string& scratchPath) {
  gfx::Target t{w, h, std::vector<std::uint32_t>(std::size_t(w * h), gfx::Pack(colour))};
  EXPECT_TRUE(gfx::WritePng(t, scratchPath));
  const std::string s = testkit::ReadFile(scratchPath);
  return Bytes(s.begin(), s.end());
}

void Put(Bytes& out, const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// One pack record as the reader expects it.
Bytes Record(const std::string& name, const Bytes& png, std::array<float, 4> place = {0.5f, 0.5f, 1, 1}) {
  Bytes r;
  const std::uint32_t n = std::uint32_t(name.size() + 1), d = std::uint32_t(png.size());
  Put(r, &n, 4);
  Put(r, name.c_str(), n);
  Put(r, place.data(), 16);
  Put(r, &d, 4);
  Put(r, png.data(), png.size());
  return r;
}

void WriteBytes(const std::string& path, const Bytes& b) { testkit::WriteFile(path, std::string(b.begin(), b.end())); }

struct Fixture {
  testkit::ScratchDir dir;
  WindowRecord w;
  Bytes red, blue;
  Fixture() {
    common::OpenLog("Textures.log");
    InitWindowRecord(w, 40, 40);
    EXPECT_EQ(InitDirect3D(w), 0);
    red = PngOf(2, 2, {255, 0, 0, 255}, dir / "red.png");
    blue = PngOf(4, 2, {0, 0, 255, 255}, dir / "blue.png");
  }
  std::string Log() const { return testkit::ReadFile(dir / "Textures.log"); }
  bool Load(const Bytes& pack, int maximum = 200) {
    WriteBytes(dir / "pack.dat", pack);
    return ReadResFile(0, w, dir / "pack.dat", maximum);
  }
};

TEST(TexturePack, CompilerOutputReadsBackWithNamesPlacementsAndPixels) {
  testkit::RunIsolated([] {
    Fixture f;
    testkit::MakeDirectory(f.dir / "art");
    WriteBytes(f.dir / "art/red.png", f.red);
    WriteBytes(f.dir / "art/blue.png", f.blue);
    // Options in either order; a missing one gets the centre or the whole window.
    testkit::WriteFile(f.dir / "art/Panels.txt",
                       "texture Horizon red.png translate 0.25 0.75 size 0.5 0.5 textend\n"
                       "texture Bezel blue.png size 1 0.9 translate 0.5 0.45 textend\n"
                       "texture Plain red.png textend\n");
    ASSERT_EQ(LoadTextures(0, f.dir / "art/", "Panels.txt", f.dir / "out.dat", 200), 3);

    Bytes expected = Record("Horizon", f.red, {0.25f, 0.75f, 0.5f, 0.5f});
    for (const Bytes& r : {Record("Bezel", f.blue, {0.5f, 0.45f, 1, 0.9f}), Record("Plain", f.red)})
      expected.insert(expected.end(), r.begin(), r.end());
    const std::string written = testkit::ReadFile(f.dir / "out.dat");
    EXPECT_EQ(Bytes(written.begin(), written.end()), expected);

    ASSERT_TRUE(ReadResFile(0, f.w, f.dir / "out.dat", 200));
    EXPECT_EQ(GetDisplayContext(0).textureCount, 3);
    EXPECT_EQ(FindTextureByName(0, "Bezel"), 1);
    const TextureRecord* bezel = GetTextureRecord(0, 1);
    EXPECT_FLOAT_EQ(bezel->translateY, 0.45f);
    EXPECT_FLOAT_EQ(bezel->sizeY, 0.9f);
    EXPECT_EQ(bezel->texture.Width(), 4);
    EXPECT_EQ(gfx::Unpack(bezel->texture.levels[0].texels[0]), (gfx::Rgba8{0, 0, 255, 255}));
    EXPECT_NE(f.Log().find("Textures ver. 0.023 3 textures loaded"), std::string::npos);
  });
}

TEST(TexturePack, CompilerRefusesBadLists) {
  testkit::RunIsolated([] {
    Fixture f;
    WriteBytes(f.dir / "red.png", f.red);
    const struct {
      const char* list;
      const char* logged;
    } cases[] = {
        {"picture A red.png textend", "LoadTextures() - Unable to recognize: \"picture\""},
        {"texture A red.png translate 0.5 textend", "LoadTexture() - Can't recognize: 0.5 textend"},
        {"texture A red.png rotate 1 textend", "LoadTexture() - Can't recognize: rotate"},
        {"texture A red.png translate 0 0", "LoadTexture() - Can't recognize: <end of file>"},
        {"texture A notapng.txt textend", "LoadTexture() can't find: A"},
    };
    testkit::WriteFile(f.dir / "notapng.txt", "hello");
    // A pack built before: a failed build leaves it whole, and no half-written file beside it.
    testkit::WriteFile(f.dir / "list.txt", "texture Good red.png textend");
    ASSERT_EQ(LoadTextures(0, f.dir / "", "list.txt", f.dir / "out.dat", 200), 1);
    const std::string good = testkit::ReadFile(f.dir / "out.dat");
    const auto onlyThePack = [&] {
      std::vector<std::string> packs;
      for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
        if (entry.path().filename().string().starts_with("out.dat")) packs.push_back(entry.path().filename());
      return packs == std::vector<std::string>{"out.dat"};
    };
    for (const auto& c : cases) {
      testkit::WriteFile(f.dir / "list.txt", c.list);
      EXPECT_EQ(LoadTextures(0, f.dir / "", "list.txt", f.dir / "out.dat", 200), -1) << c.list;
      EXPECT_NE(f.Log().find(c.logged), std::string::npos) << c.list;
      EXPECT_EQ(testkit::ReadFile(f.dir / "out.dat"), good) << c.list;
      EXPECT_TRUE(onlyThePack()) << c.list;
    }
    testkit::WriteFile(f.dir / "list.txt", "texture A missing.png textend");
    const pid_t pid =
        testkit::ForkChild([&](const auto&) { LoadTextures(0, f.dir / "", "list.txt", f.dir / "out.dat", 200); });
    EXPECT_EQ(testkit::WaitChild(pid), 555 & 0xFF);
    EXPECT_NE(f.Log().find("ExitCode: 555\n"), std::string::npos);
    EXPECT_EQ(testkit::ReadFile(f.dir / "out.dat"), good);
    EXPECT_TRUE(onlyThePack());
  });
}

TEST(TexturePack, DamagedRecordsFailAndKeepWhatLoadedBefore) {
  testkit::RunIsolated([] {
    Fixture f;
    const Bytes good = Record("First", f.red);
    const Bytes second = Record("Second", f.blue);
    auto withLength = [&](std::uint32_t n) {
      Bytes r = second;
      std::memcpy(r.data(), &n, 4);
      return r;
    };
    Bytes unterminated = second;
    unterminated[4 + 6] = 'X';  // the zero after "Second"
    Bytes hugeData = second;
    const std::uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(hugeData.data() + 4 + 7 + 16, &huge, 4);
    Bytes badPng = second;
    badPng[4 + 7 + 16 + 4 + 20] ^= 0xFF;  // inside the header chunk
    Bytes nanPlace = second;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(nanPlace.data() + 4 + 7, &nan, 4);

    struct Case {
      const char* name;
      Bytes tail;
    };
    std::vector<Case> cases = {{"name length 0", withLength(0)},
                               {"name length 51", withLength(51)},
                               {"name length huge", withLength(0xFFFFFFFFu)},
                               {"unterminated name", unterminated},
                               {"image length beyond the pack", hugeData},
                               {"bad png", badPng},
                               {"nan placement", nanPlace}};
    // Every cut inside the second record: name length, name, each float, data length, image.
    for (std::size_t cut : std::vector<std::size_t>{2, 4 + 3, 4 + 7 + 2, 4 + 7 + 9, 4 + 7 + 16 + 1, second.size() - 1})
      cases.push_back({"truncated", Bytes(second.begin(), second.begin() + long(cut))});

    for (const Case& c : cases) {
      Bytes pack = good;
      pack.insert(pack.end(), c.tail.begin(), c.tail.end());
      EXPECT_FALSE(f.Load(pack)) << c.name;
      EXPECT_EQ(GetDisplayContext(0).textureCount, 1) << c.name;
      EXPECT_EQ(FindTextureByName(0, "First"), 0) << c.name;
      EXPECT_EQ(FindTextureByName(0, "Second"), -1) << c.name;
    }
    // The pack, the record and, once read, its name.
    const std::string pack = f.dir / "pack.dat";
    EXPECT_NE(f.Log().find("ReadResFile() - " + pack + ": record 2: name length out of range"), std::string::npos);
    EXPECT_NE(f.Log().find("ReadResFile() - " + pack + ": record 2 (\"Second\"): image cannot be decoded"),
              std::string::npos);
  });
}

TEST(TexturePack, EmptyPackAndMissingPack) {
  testkit::RunIsolated([] {
    Fixture f;
    EXPECT_TRUE(f.Load({}));
    EXPECT_EQ(GetDisplayContext(0).textureCount, 0);
    EXPECT_FALSE(ReadResFile(0, f.w, f.dir / "nothing.dat", 200));
    EXPECT_NE(f.Log().find("Unable to open resource file: " + (f.dir / "nothing.dat")), std::string::npos);
    EXPECT_NE(f.Log().find("PWD: "), std::string::npos);
    EXPECT_FALSE(ReadResFile(2, f.w, f.dir / "nothing.dat", 200));  // no such device
    EXPECT_NE(f.Log().find("ReadResFile() - pD3DDevice is NULL"), std::string::npos);
  });
}

TEST(TexturePack, NinetyNineAndAHundredTexturesAgainstTheLimit) {
  testkit::RunIsolated([] {
    Fixture f;
    auto pack = [&](int n) {
      Bytes p;
      for (int i = 0; i < n; ++i) {
        const Bytes r = Record("T" + std::to_string(i), f.red);
        p.insert(p.end(), r.begin(), r.end());
      }
      return p;
    };
    EXPECT_TRUE(f.Load(pack(199)));
    EXPECT_EQ(GetDisplayContext(0).textureCount, 199);
    // A pack longer than the table is refused from its record headers, before any image
    // is read: nothing of it is loaded.
    EXPECT_FALSE(f.Load(pack(200)));
    EXPECT_EQ(GetDisplayContext(0).textureCount, 0);
    EXPECT_NE(f.Log().find("Max textures exceeded"), std::string::npos);
    // A maximum above the table's size is held to it.
    EXPECT_FALSE(f.Load(pack(201), 1000));
    EXPECT_EQ(GetDisplayContext(0).textureCount, 0);
  });
}

TEST(TexturePack, LookupsTintAndPlacement) {
  testkit::RunIsolated([] {
    Fixture f;
    TextureBrightness() = 0.0f;
    Bytes pack;
    for (const Bytes& r : {Record("SpeedTape", f.red), Record("speedtape", f.red), Record("SpeedTape", f.blue),
                           Record("Box", f.red, {0.25f, 0.75f, 0.5f, 0.5f})})
      pack.insert(pack.end(), r.begin(), r.end());
    ASSERT_TRUE(f.Load(pack));
    EXPECT_EQ(FindTextureByName(0, "SpeedTape"), 0);  // the first of two
    EXPECT_EQ(FindTextureByName(0, "SPEEDTAPE"), -1);
    EXPECT_EQ(FindTextureByName(0, nullptr), -1);
    EXPECT_EQ(GetTextureRecord(0, 0)->sprite.sprite.colour, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(GetTextureRecord(0, 1)->sprite.sprite.colour, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(GetTextureRecord(0, 200), nullptr);

    // "Box" at (0.25, 0.75) of a 40x40 window, half its size: the top-left quarter.
    ClearTarget(0);
    BindTargetNoDepth(0);
    TextureBrightness() = 1.0f;
    GetTextureRecord(0, 3)->sprite.sprite.colour = {1, 1, 1, 1};
    DrawTexture(0, f.w, 3);
    const gfx::Target& t = GetDisplayContext(0).device.target;
    EXPECT_EQ(gfx::PixelAt(t, 5, 5), (gfx::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(gfx::PixelAt(t, 19, 19), (gfx::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(gfx::PixelAt(t, 21, 5), (gfx::Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(gfx::PixelAt(t, 5, 21), (gfx::Rgba8{0, 0, 0, 0}));
    // A sub-rectangle set in u, width, v, height order.
    SetTextureRect(0, 3, 0.5f, 0.25f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(GetTextureRecord(0, 3)->sprite.sprite.w, 0.25f);
    EXPECT_FLOAT_EQ(GetTextureRecord(0, 3)->sprite.sprite.v, 0.0f);
  });
}

// What a 600x600 window draws of a whole pack: every texture but the font atlases at its
// placement, then text in every colour at the sizes the displays write; with `shrunk`
// every texture once more at a quarter of its size (other levels).
std::vector<std::uint32_t> DrawWholePack(const WindowRecord& w, bool shrunk) {
  ClearTarget(0);
  BindTargetNoDepth(0);
  SelectBlendState(0, 1);
  const int count = GetDisplayContext(0).textureCount;
  // The font atlases are drawn glyph by glyph, never whole.
  for (int t = 0; t < count; ++t)
    if (std::string_view(GetTextureRecord(0, t)->name.data()).substr(0, 4) != "Font") DrawTexture(0, w, t);
  float y = 0.05f;
  for (const float scale : {0.019f, 0.023f, 0.027f, 0.04f})
    for (int code = kWhite; code <= kCyan; ++code, y += 0.035f) {
      SelectFontSizeByScale(w.drawWidth, scale);
      DrawStringLeft(w, "ABC 0123456789 -/.", scale, 0.05f * float(w.drawWidth), y * float(w.drawHeight), code);
    }
  for (int t = 0; shrunk && t < count; ++t) {
    TextureRecord& rec = *GetTextureRecord(0, t);
    const std::array<float, 2> size = {rec.sizeX, rec.sizeY};
    rec.sizeX /= 4;
    rec.sizeY /= 4;
    DrawTexture(0, w, t);
    rec.sizeX = size[0];
    rec.sizeY = size[1];
  }
  return GetDisplayContext(0).device.target.pixels;
}

std::size_t HeldByTable() {
  std::size_t n = 0;
  for (int t = 0; t < GetDisplayContext(0).textureCount; ++t) n += gfx::HeldBytes(GetTextureRecord(0, t)->texture);
  return n;
}

std::size_t Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

// Half the 64 MB a display program may hold resident is its textures' share.
constexpr std::size_t kBudget = 32u << 20;

// The painted packs read with their levels decoded on use draw every pixel as the fully
// decoded ones do, and at the displays' window size they hold a fraction of the texels.
TEST(TexturePack, PaintedPacksDecodedOnUseDrawAlikeWithinTheBudget) {
  for (const char* pack : {QEL_PFD_PACK, QEL_CLOCK_PACK}) {
    SCOPED_TRACE(pack);
    testkit::RunIsolated([pack] {
      testkit::ScratchDir dir;
      common::OpenLog("Textures.log");
      WindowRecord w;
      InitWindowRecord(w, 600, 600);
      ASSERT_EQ(InitDirect3D(w), 0);
      ASSERT_TRUE(ReadResFile(0, w, pack, kMaxTextures));
      InitFonts();
      const std::vector<std::uint32_t> frame = DrawWholePack(w, false), shrunk = DrawWholePack(w, true);
      const std::size_t whole = HeldByTable();

      DecodeTexturesOnUse() = true;
      ASSERT_TRUE(ReadResFile(0, w, pack, kMaxTextures));
      InitFonts();
      // Before any draw only the images as the pack holds them.
      EXPECT_LE(HeldByTable(), std::filesystem::file_size(pack));
      EXPECT_EQ(Differing(DrawWholePack(w, false), frame), 0u);
      const std::size_t held = HeldByTable();
      EXPECT_LT(held, kBudget) << "of " << whole << " bytes decoded whole";
      // Drawing the same again decodes nothing more.
      EXPECT_EQ(Differing(DrawWholePack(w, false), frame), 0u);
      EXPECT_EQ(HeldByTable(), held);
      EXPECT_EQ(Differing(DrawWholePack(w, true), shrunk), 0u);
      std::printf("%s: %zu bytes held of %zu (%zu with the shrunk draws)\n", pack, held, whole, HeldByTable());
    });
  }
}

// A program's second window reads the same pack: each image it shares with the first is
// held once (and so are the levels decoded from it), an image of its own is its own, and
// both windows draw from their records alike.
TEST(TexturePack, SecondWindowSharesTheImagesOfTheSamePack) {
  testkit::RunIsolated([] {
    Fixture f;
    WindowRecord second;
    InitWindowRecord(second, 40, 40);
    ASSERT_EQ(InitDirect3D(second), 1);
    DecodeTexturesOnUse() = true;
    Bytes pack = Record("Red", f.red);
    const Bytes blue = Record("Blue", f.blue);
    pack.insert(pack.end(), blue.begin(), blue.end());
    WriteBytes(f.dir / "one.dat", pack);
    Bytes other = Record("Red", f.red);
    const Bytes green = Record("Blue", PngOf(4, 2, {0, 255, 0, 255}, f.dir / "green.png"));
    other.insert(other.end(), green.begin(), green.end());
    WriteBytes(f.dir / "other.dat", other);
    ASSERT_TRUE(ReadResFile(0, f.w, f.dir / "one.dat", kMaxTextures));
    ASSERT_TRUE(ReadResFile(1, second, f.dir / "other.dat", kMaxTextures));
    const auto image = [](int ctx, int t) { return GetTextureRecord(ctx, t)->texture.encoded.get(); };
    ASSERT_NE(image(0, 0), nullptr);
    EXPECT_EQ(image(1, 0), image(0, 0));  // the same red image
    EXPECT_NE(image(1, 1), image(0, 1));  // blue there, green here
    for (int ctx : {0, 1}) {
      ClearTarget(ctx);
      BindTargetNoDepth(ctx);
      DrawTexture(ctx, ctx == 0 ? f.w : second, 0);
      EXPECT_EQ(gfx::PixelAt(GetDisplayContext(ctx).device.target, 20, 20), (gfx::Rgba8{255, 0, 0, 255})) << ctx;
      ClearTarget(ctx);
      DrawTexture(ctx, ctx == 0 ? f.w : second, 1);
      const gfx::Rgba8 want = ctx == 0 ? gfx::Rgba8{0, 0, 255, 255} : gfx::Rgba8{0, 255, 0, 255};
      EXPECT_EQ(gfx::PixelAt(GetDisplayContext(ctx).device.target, 20, 20), want) << ctx;
    }
  });
}

}  // namespace
}  // namespace display
