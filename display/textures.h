// Texture packs: every image a display draws, with its name and its placement as
// fractions of the window, read into a context's texture table at start-up; and the
// pack compiler that writes a pack from a list of images.
//
// Pack record (little-endian, records back to back to the end of the file):
//   u32 name length (with the zero), name, f32 translate x, f32 translate y,
//   f32 size x, f32 size y, u32 data length, image bytes (PNG).
#pragma once

#include <string>

#include "display/context.h"

namespace display {

inline constexpr int kMaxNameLength = 50;   // bytes with the zero
inline constexpr int kMaxImageSide = 4096;  // larger images are refused
inline constexpr std::uint32_t kMaxImageBytes = 64u << 20;

// The tint every texture but the tapes and compass cards gets: (b, b, b, 1).
float& TextureBrightness();

// When set, textures read afterwards keep their images encoded and decode each mip
// level the first time it is drawn (the display programs: a window shows few levels of
// each image). Off, every level is decoded as the texture is read.
bool& DecodeTexturesOnUse();

// Where a program's pack is: the working directory, or else beside the program.
std::string PackPath(const char* name);
// The message for a pack that lacks pictures a display needs (`missing` as the display's
// index check gives it), naming the pack: "Initialize Texture Indexes failure: N ...".
std::string MissingTexturesText(int missing, const std::string& packPath);

// Loads the pack into the context's table (maximum: the programs pass 200; the count
// must stay below it). False on any failure; textures read before it stay loaded.
bool ReadResFile(int context, const WindowRecord& w, const std::string& packPath, int maximum);
// First loaded texture with exactly this name, -1 when none.
int FindTextureByName(int context, const char* name);
int FindTextureByName0(const char* name);
// Record t of the context, null outside 0..199.
TextureRecord* GetTextureRecord(int context, int t);
// Note the order: u, width, v, height.
void SetTextureRect(int context, int t, float u, float w, float v, float h);
// The texture at its pack placement, scaled to the drawing size.
void DrawTexture(int context, const WindowRecord& w, int t);
void DrawTexture0(const WindowRecord& w, int t);
// Makes the texture record's view point at its texture (the renderer samples it directly).
void CreateTextureView(int context, int t);

// The pack compiler: reads "<folder><listName>" ("texture <name> <file> [translate x y]
// [size x y] textend" entries), writes the pack, loads each image into the context too.
// The number of textures, or -1.
int LoadTextures(int context, const std::string& folder, const std::string& listName, const std::string& packPath,
                 int maximum);

}  // namespace display
