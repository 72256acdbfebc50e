// Texture packs: reader, lookups, drawing at the pack placement, and the pack compiler.
#include "display/textures.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "common/log.h"
#include "display/geometry.h"
#include "platform/process/process.h"

namespace display {

// The pack's numbers are written and read as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

// Tapes and compass cards keep their colours whatever the brightness.
constexpr std::array<std::string_view, 6> kUntinted = {"SpeedTape",   "AltitudeTape",    "PFDCompassA",
                                                       "VsiAndAnnun", "VsiAndAnnunHalf", "PFDCompassB"};

bool Untinted(const char* name) {
  for (std::string_view n : kUntinted)
    if (n == name) return true;
  return false;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string CurrentDirectory() {
  std::array<char, 4096> buf{};
  return getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
}

// Reads exactly n bytes; false at the end of the file or on a short read.
bool ReadExact(std::FILE* f, void* to, std::size_t n) { return n == 0 || std::fread(to, 1, n, f) == n; }

// An image another context already holds, kept encoded, with these very bytes: a
// program's second window reads the same pack, and one copy of each image (and of the
// levels decoded from it) serves both, as every window is drawn from the one thread.
const gfx::Texture* SameImageElsewhere(int context, int index, std::span<const std::uint8_t> png) {
  for (int other = 0; other < ContextsHandedOut(); ++other) {
    if (other == context) continue;
    const DisplayContext& c = GetDisplayContext(other);
    if (index >= c.textureCount) continue;
    const gfx::Texture& t = c.textures[std::size_t(index)].texture;
    if (t.encoded && std::ranges::equal(t.encoded->png, png)) return &t;
  }
  return nullptr;
}

// Fills record t from a decoded image and the pack's values; false when the image is bad.
bool LoadRecord(int context, int index, TextureRecord& rec, std::string_view name, std::span<const std::uint8_t> png,
                const std::array<float, 4>& place) {
  if (const gfx::Texture* same = DecodeTexturesOnUse() ? SameImageElsewhere(context, index, png) : nullptr) {
    rec.texture = *same;
  } else if (DecodeTexturesOnUse()) {
    rec.texture = gfx::MakeTextureOnUse(std::vector<std::uint8_t>(png.begin(), png.end()), kMaxImageSide);
  } else {
    std::optional<gfx::Image> image = gfx::DecodePng(png, kMaxImageSide);
    if (!image) return false;
    rec.texture = gfx::MakeTexture(*image);
  }
  if (rec.texture.levels.empty()) return false;
  rec.name.fill(0);
  std::memcpy(rec.name.data(), name.data(), std::min(name.size(), rec.name.size() - 1));
  rec.translateX = place[0];
  rec.translateY = place[1];
  rec.sizeX = place[2];
  rec.sizeY = place[3];
  rec.sprite = SpriteRecord{};
  rec.sprite.sprite.u = rec.sprite.sprite.v = 0;
  rec.sprite.sprite.w = rec.sprite.sprite.h = 1;
  rec.sprite.sprite.texture = &rec.texture;
  rec.sprite.textureIndex = 0;
  return true;
}

// A pack that cannot be read says which pack, which record (and its name once read) and why.
bool BadRecord(const std::string& pack, int index, const char* name, const char* why) {
  common::WriteLogF("ReadResFile() - %s: record %d%s%s%s: %s\n", pack.c_str(), index + 1, *name ? " (\"" : "",
                    *name ? common::Printable(name, 40).c_str() : "", *name ? "\")" : "", why);
  return false;
}

// The records of a pack, counted from their headers alone, stopping at the end of the file,
// at a header that cannot be read (the reading proper says what is wrong with it), or once
// past `limit`.
int CountRecords(std::FILE* f, long fileSize, int limit) {
  int count = 0;
  for (; count <= limit; ++count) {
    std::uint32_t nameLength = 0, dataLength = 0;
    if (std::fread(&nameLength, 1, sizeof nameLength, f) != sizeof nameLength || nameLength > kMaxNameLength) break;
    if (std::fseek(f, long(nameLength) + long(sizeof(float) * 4), SEEK_CUR) != 0) break;
    if (!ReadExact(f, &dataLength, sizeof dataLength) || long(dataLength) > fileSize - std::ftell(f)) break;
    if (std::fseek(f, long(dataLength), SEEK_CUR) != 0) break;
  }
  std::fseek(f, 0, SEEK_SET);
  return count;
}

}  // namespace

std::string MissingTexturesText(int missing, const std::string& packPath) {
  return "Initialize Texture Indexes failure: " + std::to_string(missing) + " (" + packPath +
         " lacks pictures this display needs)";
}

std::string PackPath(const char* name) {
  if (access(name, R_OK) == 0) return name;
  return (std::filesystem::path(platform::process::SelfPath()).parent_path() / name).string();
}

bool& DecodeTexturesOnUse() {
  static bool onUse = false;
  return onUse;
}

float& TextureBrightness() {
  static float brightness = 1.0f;
  return brightness;
}

bool ReadResFile(int context, const WindowRecord&, const std::string& packPath, int maximum) {
  if (!ValidContext(context)) {
    common::WriteLog("ReadResFile() - pD3DDevice is NULL\n");
    return false;
  }
  DisplayContext& c = GetDisplayContext(context);
  c.textureCount = 0;
  File f(std::fopen(packPath.c_str(), "rb"));
  if (!f) {
    common::ShowMessageBox("Note!", "PWD: " + CurrentDirectory());
    common::ShowMessageBox("Note!", "Unable to open resource file: " + packPath);
    return false;
  }
  std::fseek(f.get(), 0, SEEK_END);
  const long fileSize = std::ftell(f.get());
  std::fseek(f.get(), 0, SEEK_SET);
  // The table has 200 records; a larger maximum cannot let the count run past it.
  maximum = std::clamp(maximum, 0, kMaxTextures);
  // A pack longer than the table is refused before any image is read: reading it would
  // only hold the memory of every image up to the table's end before it was found too long.
  if (CountRecords(f.get(), fileSize, maximum) >= maximum) {
    common::WriteLogF("ReadResFile() - %s: Max textures exceeded, the table holds %d\n", packPath.c_str(), maximum - 1);
    return false;
  }

  std::vector<std::uint8_t> data;
  for (;;) {
    std::uint32_t nameLength = 0;
    const std::size_t got = std::fread(&nameLength, 1, sizeof nameLength, f.get());
    const int index = c.textureCount;
    if (got == 0) break;  // the end of the pack
    if (got != sizeof nameLength) return BadRecord(packPath, index, "", "truncated name length");
    if (nameLength < 1 || nameLength > std::uint32_t(kMaxNameLength))
      return BadRecord(packPath, index, "", "name length out of range");
    std::array<char, kMaxNameLength> name{};
    if (!ReadExact(f.get(), name.data(), nameLength)) return BadRecord(packPath, index, "", "truncated name");
    if (name[nameLength - 1] != '\0') return BadRecord(packPath, index, "", "name not terminated");
    std::array<float, 4> place{};
    std::uint32_t dataLength = 0;
    if (!ReadExact(f.get(), place.data(), sizeof place) || !ReadExact(f.get(), &dataLength, sizeof dataLength))
      return BadRecord(packPath, index, name.data(), "truncated placement");
    for (float v : place)
      if (!std::isfinite(v)) return BadRecord(packPath, index, name.data(), "placement not a number");
    const long at = std::ftell(f.get());
    if (dataLength > kMaxImageBytes || at < 0 || long(dataLength) > fileSize - at)
      return BadRecord(packPath, index, name.data(), "image length beyond the pack");
    data.resize(dataLength);
    if (!ReadExact(f.get(), data.data(), dataLength)) return BadRecord(packPath, index, name.data(), "truncated image");

    TextureRecord& rec = c.textures[std::size_t(index)];
    if (!LoadRecord(context, index, rec, name.data(), data, place))
      return BadRecord(packPath, index, name.data(), "image cannot be decoded");
    const float b = TextureBrightness();
    rec.sprite.sprite.colour =
        Untinted(rec.name.data()) ? std::array<float, 4>{1, 1, 1, 1} : std::array<float, 4>{b, b, b, 1};
    if (index + 1 >= maximum) {
      // The last slot stays free, as the table has always been used.
      common::WriteLogF("ReadResFile() - %s: Max textures exceeded\n", packPath.c_str());
      return false;
    }
    c.textureCount = index + 1;
  }
  common::WriteLogF("Textures ver. %d.%03d %d textures loaded\n", 0, 23, c.textureCount);
  return true;
}

int FindTextureByName(int context, const char* name) {
  if (!name) return -1;
  const DisplayContext& c = GetDisplayContext(context);
  for (int i = 0; i < c.textureCount; ++i)
    if (std::strcmp(c.textures[std::size_t(i)].name.data(), name) == 0) return i;
  return -1;
}

int FindTextureByName0(const char* name) { return FindTextureByName(0, name); }

TextureRecord* GetTextureRecord(int context, int t) {
  if (t < 0 || t >= kMaxTextures) {
    common::WriteLogF("GetTextureRecord() - Invalid texture: %d\n", t);
    return nullptr;
  }
  return &GetDisplayContext(context).textures[std::size_t(t)];
}

void SetTextureRect(int context, int t, float u, float w, float v, float h) {
  if (TextureRecord* rec = GetTextureRecord(context, t)) {
    rec->sprite.sprite.u = u;
    rec->sprite.sprite.w = w;
    rec->sprite.sprite.v = v;
    rec->sprite.sprite.h = h;
  }
}

void DrawTexture(int context, const WindowRecord& w, int t) {
  const TextureRecord* rec = GetTextureRecord(context, t);
  if (!rec) return;
  const float dw = float(w.drawWidth), dh = float(w.drawHeight);
  LoadIdentity();
  Scale(dw * rec->sizeX, dh * rec->sizeY, 1);
  Translate(dw * rec->translateX, dh * rec->translateY, 1);
  DrawTextureSprite(context, t);
}

void DrawTexture0(const WindowRecord& w, int t) { DrawTexture(0, w, t); }

void CreateTextureView(int context, int t) {
  if (TextureRecord* rec = GetTextureRecord(context, t)) rec->sprite.sprite.texture = &rec->texture;
}

// ---------------------------------------------------------------- pack compiler

namespace {

// Whitespace-separated words of a text file.
struct Words {
  std::ifstream in;
  bool Next(std::string& word) { return bool(in >> word); }
};

bool WriteAll(std::FILE* f, const void* p, std::size_t n) { return std::fwrite(p, 1, n, f) == n; }

int InputError(const std::string& text) {
  common::ShowMessageBox("Input Error", text);
  return -1;
}

// Compiles the list into `staged`; messages name `packPath`, where the pack will live.
int CompilePack(int context, const std::string& folder, const std::string& listName, const std::string& packPath,
                const std::string& staged, int maximum) {
  DisplayContext& c = GetDisplayContext(context);
  c.textureCount = 0;
  File pack(std::fopen(staged.c_str(), "wb"));
  if (!pack) return InputError("Unable to open " + packPath);
  if (!ValidContext(context)) {
    common::WriteLog("LoadTextures() - pD3DDevice is NULL\n");
    return -1;
  }
  const std::string listPath = folder + listName;
  Words words{std::ifstream(listPath)};
  if (!words.in) return InputError("Unable to open " + listPath);
  maximum = std::clamp(maximum, 0, kMaxTextures);

  std::string word;
  while (words.Next(word)) {
    if (word != "texture") return InputError("LoadTextures() - Unable to recognize: \"" + word + "\"");
    std::string name, file;
    if (!words.Next(name) || !words.Next(file))
      return InputError("LoadTextures() - Unable to recognize: \"" + word + "\"");
    if (name.size() >= std::size_t(kMaxNameLength))
      return InputError("LoadTextures() - name too long: \"" + name + "\"");
    // Options may come in any order; they are written translate first, as the reader
    // takes them, and a missing one gets the centre or the whole window.
    std::array<float, 4> place = {0.5f, 0.5f, 1.0f, 1.0f};
    for (;;) {
      if (!words.Next(word)) return InputError("LoadTexture() - Can't recognize: <end of file>");
      if (word == "translate" || word == "size") {
        std::string a, b;
        char* endA = nullptr;
        char* endB = nullptr;
        if (!words.Next(a) || !words.Next(b)) return InputError("LoadTexture() - Can't recognize: " + word);
        const float x = std::strtof(a.c_str(), &endA), y = std::strtof(b.c_str(), &endB);
        if (*endA || *endB) return InputError("LoadTexture() - Can't recognize: " + a + " " + b);
        const std::size_t at = word == "translate" ? 0 : 2;
        place[at] = x;
        place[at + 1] = y;
        continue;
      }
      if (word != "textend") return InputError("LoadTexture() - Can't recognize: " + word);
      break;
    }
    const std::string imagePath = folder + file;
    std::ifstream image(imagePath, std::ios::binary);
    if (!image) {
      common::ShowMessageBox("Can't find file", imagePath);
      pack.reset();
      std::remove(staged.c_str());
      common::ExitCode(555);
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
    if (c.textureCount >= maximum - 1) {
      common::WriteLog("Max textures exceeded\n");
      return -1;
    }
    TextureRecord& rec = c.textures[std::size_t(c.textureCount)];
    if (!LoadRecord(context, c.textureCount, rec, name, bytes, place))
      return InputError("LoadTexture() can't find: " + name);
    rec.translateGiven = rec.sizeGiven = true;
    rec.path.fill(0);
    std::memcpy(rec.path.data(), imagePath.data(), std::min(imagePath.size(), rec.path.size() - 1));
    rec.sprite.sprite.colour = {1, 1, 1, 1};

    const std::uint32_t nameLength = std::uint32_t(name.size() + 1);
    const std::uint32_t dataLength = std::uint32_t(bytes.size());
    if (!WriteAll(pack.get(), &nameLength, 4) || !WriteAll(pack.get(), name.c_str(), nameLength) ||
        !WriteAll(pack.get(), place.data(), sizeof place) || !WriteAll(pack.get(), &dataLength, 4) ||
        !WriteAll(pack.get(), bytes.data(), bytes.size()))
      return InputError("Unable to write " + packPath);
    ++c.textureCount;
  }
  if (std::fclose(pack.release()) != 0) return InputError("Unable to write " + packPath);
  return c.textureCount;
}

}  // namespace

int LoadTextures(int context, const std::string& folder, const std::string& listName, const std::string& packPath,
                 int maximum) {
  // The programs read the pack while it may be rebuilt: it is written beside its place and
  // renamed into it, so they find the old pack or the new one, whole.
  const std::string staged = packPath + "." + std::to_string(getpid()) + ".tmp";
  const int count = CompilePack(context, folder, listName, packPath, staged, maximum);
  if (count >= 0 && std::rename(staged.c_str(), packPath.c_str()) == 0) return count;
  std::remove(staged.c_str());
  return count >= 0 ? InputError("Unable to write " + packPath) : count;
}

}  // namespace display
