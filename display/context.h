// The display framework's device layer: the window record each program keeps per window,
// the three display contexts (one per window, handed out in order), the process-wide
// display settings and the per-frame calls (clear, bind, blend and stencil state,
// present). Everything here is called from the program's window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/renderer.h"
#include "platform/window/window.h"

namespace display {

namespace gfx = platform::gfx;

inline constexpr int kContextCount = 3;
inline constexpr int kMaxTextures = 200;
inline constexpr int kMaxSpriteInstances = 39;
inline constexpr int kMaxVertices = 10000;

// Present results, in the values the frame code was written against.
inline constexpr std::uint32_t kPresentOk = platform::window::kPresentOk;
inline constexpr std::uint32_t kPresentOccluded = platform::window::kPresentOccluded;
inline constexpr std::uint32_t kDeviceRemoved = platform::window::kPresentDeviceRemoved;

struct WindowRecord {
  platform::window::Window* window = nullptr;
  int x = 0, y = 0;       // screen position of the top-left corner
  int contextIndex = -1;  // -1 until InitDirect3D succeeds
  int windowHeight = 0, windowWidth = 0;
  int drawWidth = 0, drawHeight = 0;  // back-buffer size; everything scales by it
  int normalMode = 1;                 // 1 normal, 2 set-up mode
  std::uint8_t bezel = 1;
  bool splashDone = false, hintDone = false;
  long splashStart = 0, hintStart = 0;  // whole seconds; 0 until first shown
  std::string parmFile;                 // the parameter file set-up mode saves into
};

// The usual start values: at (100, 100), every size the given one, bezel on, normal mode.
void InitWindowRecord(WindowRecord& w, int width, int height);

// What a sprite draw needs, as the texture table and sprite instances keep it.
struct SpriteRecord {
  gfx::Sprite sprite;  // world matrix, sub-rectangle, colour, texture
  int textureIndex = 0;
};

struct SpriteInstance {
  SpriteRecord record;
  gfx::Matrix own = gfx::Identity();
};

struct TextureRecord {
  gfx::Texture texture;
  SpriteRecord sprite;
  float translateX = 0, translateY = 0, sizeX = 0, sizeY = 0;
  bool translateGiven = false, sizeGiven = false, flag3 = false, flag4 = false;
  std::array<char, 50> name{};
  std::array<char, 200> path{};
};

struct DisplayContext {
  platform::window::Window* window = nullptr;
  bool created = false;  // InitDirect3D finished for this context
  int textureCount = 0;
  int spriteInstanceCount = 0;
  int triangleCount = 0;
  int lineCount = 0;
  std::array<SpriteInstance, kMaxSpriteInstances> spriteInstances{};
  std::array<gfx::ColourVertex, kMaxVertices> lineVertices{};
  std::array<gfx::ColourVertex, kMaxVertices> triangleVertices{};
  gfx::Device device;
  bool depthTexture = false;  // the depth-stencil buffer exists
  bool depthView = false;     // and can be bound
  int savedBlendState = 0;
  gfx::Matrix projection = gfx::Identity();
  // Lines come in device coordinates; this carries the rotation, size and offset that the
  // sprite projection applies after its pixel-to-device step, so both turn together.
  gfx::Matrix lineTransform = gfx::Identity();
  bool lineTransformIdentity = true;
  std::array<TextureRecord, kMaxTextures> textures{};
  bool framesBegun = false;  // a frame was drawn: the start-up picture is let go
  // Stands in for the window's present result (tests, and windowless programs).
  std::function<std::uint32_t()> presentOverride;
};

struct DisplaySettings {
  float rotation = 0.0f;      // radians about z
  float customSize = 1.0f;    // uniform scale, applied below 0.99
  float customOffset = 0.0f;  // horizontal shift, applied below 0.5
  int sampleCount = 1, sampleQuality = 0;
  int syncInterval = 1, presentFlags = 0;
};

DisplaySettings& Settings();

int InitDirect3D(WindowRecord& w);
// rot 1 "ccw" +pi/2, 2 "cw" -pi/2, 3 "invert" pi; anything else keeps the rotation.
int InitDirect3DRotated(WindowRecord& w, int rot);
bool InitDepthStencil(int context);
void ClearTarget(int context);
void ClearDepthStencil(int context);
void BindTargetNoDepth(int context);
void BindTargetWithDepth(int context);
void SaveBlendState(int context);
void RestoreBlendState(int context);
void SelectBlendState(int context, int n);
// n 0..2; any other n ends the program with exit code 555.
void SelectDepthStencilState(int context, int n, std::uint8_t stencilRef);
void BeginSprites(int context);
void EndSprites(int context);
bool SpritesBegun();
// Present and error accounting: the 11th failure ends the program with exit code 100.
void PresentFrame(int context);
int PresentErrorCount();
bool ReleaseDirect3D(int context);
// Context n (0..2). An index outside that range yields context 0 after a log line.
DisplayContext& GetDisplayContext(int n);
// True when n names a context InitDirect3D has built.
bool ValidContext(int n);
int ContextsHandedOut();

}  // namespace display
