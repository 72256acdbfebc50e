// Lines, the matrix stack, matrix handles and sprite instances of the display framework.
#include "display/geometry.h"

#include <array>
#include <span>

#include "common/log.h"

namespace display {

namespace {

constexpr int kGeneralHandles = 100;
constexpr int kTrafficHandles = 20;

struct HandleSlot {
  gfx::Matrix matrix = gfx::Identity();
  bool used = false;
};

// current is what LoadIdentity, RotateZ, Scale and Translate build and what DrawTextureSprite
// draws with. saved is a single slot, not a stack, so two SaveMatrix calls keep only the later
// one. inUse and highWater count the general pool only.
struct MatrixState {
  gfx::Matrix current = gfx::Identity();
  gfx::Matrix saved = gfx::Identity();
  std::array<HandleSlot, kGeneralHandles> general{};
  std::array<HandleSlot, kTrafficHandles> traffic{};
  int inUse = 0;
  int highWater = 0;
  bool allocated = false;
};

MatrixState& Matrices() {
  static MatrixState state;
  return state;
}

// current = current × m, so each call's transform is placed to the right of those before it.
void MultiplyCurrent(const gfx::Matrix& m) {
  MatrixState& s = Matrices();
  s.current = gfx::Multiply(s.current, m);
}

template <std::size_t N>
int FirstFree(std::array<HandleSlot, N>& pool) {
  for (std::size_t i = 0; i < N; ++i)
    if (!pool[i].used) return int(i);
  return -1;
}

// Half-open range: 0 ≤ i < n.
bool InRange(int i, int n) { return i >= 0 && i < n; }

// The frame's lines as the turned display shows them. The list itself stays as the
// program gave it, so drawing it twice in a frame does not turn it twice.
std::span<const gfx::ColourVertex> TurnedLines(const DisplayContext& c) {
  // One static buffer shared by every context, so the span is valid only until the next call.
  static std::array<gfx::ColourVertex, kMaxVertices> turned;
  const gfx::Matrix& m = c.lineTransform;
  for (int i = 0; i < c.lineCount; ++i) {
    gfx::ColourVertex v = c.lineVertices[std::size_t(i)];
    const float x = v.x, y = v.y, z = v.z;
    // Row-vector layout, the same one GetMatrixElement indexes: x' = x·m11 + y·m21 + z·m31 + m41.
    // z is passed through unchanged and there is no divide.
    v.x = x * m[0] + y * m[4] + z * m[8] + m[12];
    v.y = x * m[1] + y * m[5] + z * m[9] + m[13];
    turned[std::size_t(i)] = v;
  }
  return std::span(turned.data(), std::size_t(c.lineCount));
}

}  // namespace

// ---------------------------------------------------------------- lines

void InitShader(int context) {
  // Has the same effect as ResetVertexLists; InitDirect3D calls it when a context is built.
  DisplayContext& c = GetDisplayContext(context);
  c.lineCount = 0;
  c.triangleCount = 0;
}

// One set of outline settings for the process, shared by all contexts.
OutlineSettings& Outline() {
  static OutlineSettings settings;
  return settings;
}

void AddLineVertex(int context, float x, float y, float r, float g, float b) {
  DisplayContext& c = GetDisplayContext(context);
  // The check fires when 9,999 vertices are already stored, so the last array entry is never
  // filled by this path.
  if (c.lineCount + 1 >= kMaxVertices) {
    common::WriteLog("AddLineVertex() - Max Line Vertex Buffers exceeded\n");
    common::ExitCode(100);
  }
  // Every line vertex gets z 0 and alpha 1.
  c.lineVertices[std::size_t(c.lineCount++)] = {x, y, 0.0f, r, g, b, 1.0f};
}

void AddLine(int context, float x1, float y1, float x2, float y2, float r, float g, float b) {
  // Each line adds two vertices, its start and then its end.
  AddLineVertex(context, x1, y1, r, g, b);
  AddLineVertex(context, x2, y2, r, g, b);
}

void AddOutlinedLine(int context, float x1, float y1, float x2, float y2, float r, float g, float b) {
  const OutlineSettings& o = Outline();
  const float d = o.offset, k = o.dim;
  // Four copies, shifted diagonally by offset and dimmed by dim, go first; the line itself comes
  // last in the list. With offset 1, the line (0,0)–(10,0) also yields (−1,−1)–(9,−1),
  // (1,−1)–(11,−1), (−1,1)–(9,1) and (1,1)–(11,1). Each call adds ten vertices.
  constexpr std::array<std::array<float, 2>, 4> kShifts = {{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
  for (const auto& s : kShifts)
    AddLine(context, x1 + s[0] * d, y1 + s[1] * d, x2 + s[0] * d, y2 + s[1] * d, r * k, g * k, b * k);
  AddLine(context, x1, y1, x2, y2, r, g, b);
}

void AddHighlightLine(int context, float x1, float y1, float x2, float y2, bool magenta) {
  // Magenta (0.854, 0, 0.854) or white, always drawn with the outline.
  if (magenta)
    AddOutlinedLine(context, x1, y1, x2, y2, 0.854f, 0.0f, 0.854f);
  else
    AddOutlinedLine(context, x1, y1, x2, y2, 1.0f, 1.0f, 1.0f);
}

void ResetVertexLists(int context) {
  DisplayContext& c = GetDisplayContext(context);
  // Only the counts are reset; the old vertex data stays in the arrays until later adds overwrite
  // it.
  c.lineCount = 0;
  c.triangleCount = 0;
}

// Draws without emptying the lists. They stay until ResetVertexLists or InitShader, so a second
// call in the same frame draws the same lines again.
void DrawVerticies(int context) {
  DisplayContext& c = GetDisplayContext(context);
  if (c.lineCount > 0) {
    // Turned with the sprites when the display is rotated (they came unturned before).
    if (c.lineTransformIdentity)
      gfx::DrawLines(c.device, std::span(c.lineVertices.data(), std::size_t(c.lineCount)));
    else
      gfx::DrawLines(c.device, TurnedLines(c));
  }
  // Nothing adds triangles; the list is drawn as lines would be if it ever held any.
}

// ---------------------------------------------------------------- current matrix

void LoadIdentity() { Matrices().current = gfx::Identity(); }
// One level deep: a later save replaces the earlier one.
void SaveMatrix() { Matrices().saved = Matrices().current; }
void RestoreMatrix() { Matrices().current = Matrices().saved; }
void RotateZ(float radians) { MultiplyCurrent(gfx::RotationZ(radians)); }
void Scale(float sx, float sy, float sz) { MultiplyCurrent(gfx::Scaling(sx, sy, sz)); }
void Translate(float x, float y, float z) { MultiplyCurrent(gfx::Translation(x, y, z)); }
const gfx::Matrix& CurrentMatrix() { return Matrices().current; }

float GetMatrixElement(int row, int column) {
  // Row and column are 1-based, and any index outside 1..4 returns 0 without a log line. Row 4,
  // column 1 is index 12, the x offset that TurnedLines adds.
  if (row < 1 || row > 4 || column < 1 || column > 4) return 0.0f;
  return Matrices().current[std::size_t((row - 1) * 4 + (column - 1))];
}

// The x of the point (1, 1, 0) under the current matrix, read with the same row layout. After
// LoadIdentity and Translate(5, 0, 0), with the shift in m[12], it is 1 + 0 + 5 = 6.
float TransformedUnitX() {
  const gfx::Matrix& m = Matrices().current;
  return m[0] + m[4] + m[12];
}

// The same for y: m[1] + m[5] + m[13].
float TransformedUnitY() {
  const gfx::Matrix& m = Matrices().current;
  return m[1] + m[5] + m[13];
}

gfx::Matrix MatrixProduct(const gfx::Matrix& a, const gfx::Matrix& b) { return gfx::Multiply(a, b); }

// ---------------------------------------------------------------- matrix handles

void AllocateMatrixHandles() {
  MatrixState& s = Matrices();
  if (s.allocated) return;  // one set per process; a second window shares it
  s.allocated = true;
  s.general.fill(HandleSlot{});
  s.traffic.fill(HandleSlot{});
  s.inUse = s.highWater = 0;
}

namespace {

// The log texts of a pool's operations; the two pools work alike otherwise.
struct PoolTexts {
  const char* copyIndex;
  const char* copyUsed;
  const char* useIndex;
  const char* useUnused;
  const char* releaseIndex;
  const char* releaseUnused;
};

constexpr PoolTexts kGeneralTexts = {"GetMatrixCopy() - Invalid Index: %d\n",
                                     "GetMatrixCopy() - Invalid Used State.\n",
                                     "UseThisMatrix() - Index out of range: %d\n",
                                     "UseThisMatrix() - Used flag is OFF: %d\n",
                                     "ReleaseMatrixHandle() - Invalid Index: %d\n",
                                     "ReleaseMatrixHandle() - Attempt to release unused matrix handle: %d\n"};
constexpr PoolTexts kTrafficTexts = {"GetTrafficMatrixCopy() - Invalid Index: %d\n",
                                     "GetTrafficMatrixCopy() - Invalid Used State.\n",
                                     "UseThisTrafficMatrix() - Index out of range: %d\n",
                                     "UseThisTrafficMatrix() - Used flag is OFF: %d\n",
                                     "ReleaseTrafficMatrix() - Invalid Index: %d\n",
                                     "ReleaseTrafficMatrix() - Attempt to release unused matrix handle: %d\n"};

template <std::size_t N>
int TakeSlot(std::array<HandleSlot, N>& pool) {
  // Claims the lowest free slot with a copy of the current matrix. A full pool returns -1 without
  // a log line, so the caller must check.
  const int h = FirstFree(pool);
  if (h >= 0) pool[std::size_t(h)] = {Matrices().current, true};
  return h;
}

template <std::size_t N>
bool CopyInto(std::array<HandleSlot, N>& pool, int h, const PoolTexts& t) {
  // Refreshes a slot that is already claimed with the current matrix. An out-of-range or unclaimed
  // handle is refused with false and a log line.
  if (!InRange(h, int(N))) {
    common::WriteLogF(t.copyIndex, h);
    return false;
  }
  if (!pool[std::size_t(h)].used) {
    common::WriteLog(t.copyUsed);
    return false;
  }
  pool[std::size_t(h)].matrix = Matrices().current;
  return true;
}

template <std::size_t N>
int UseSlot(std::array<HandleSlot, N>& pool, int h, const PoolTexts& t) {
  // Returns 0 on success, 255 for an index outside the pool and 254 for an unclaimed slot; only
  // success replaces the current matrix.
  if (!InRange(h, int(N))) {
    common::WriteLogF(t.useIndex, h);
    return 255;
  }
  if (!pool[std::size_t(h)].used) {
    common::WriteLogF(t.useUnused, h);
    return 254;
  }
  Matrices().current = pool[std::size_t(h)].matrix;
  return 0;
}

template <std::size_t N>
int FreeSlot(std::array<HandleSlot, N>& pool, int h, const PoolTexts& t) {
  // Uses the same codes as UseSlot. Freeing only clears used; the stored matrix stays until the
  // slot is claimed again.
  if (!InRange(h, int(N))) {
    common::WriteLogF(t.releaseIndex, h);
    return 255;
  }
  if (!pool[std::size_t(h)].used) {
    common::WriteLogF(t.releaseUnused, h);
    return 254;
  }
  pool[std::size_t(h)].used = false;
  return 0;
}

}  // namespace

int GetMatrixHandle() {
  MatrixState& s = Matrices();
  const int h = TakeSlot(s.general);
  // inUse rises only when a slot was actually claimed, and highWater keeps the largest inUse seen:
  // claim three, free two, claim one, and inUse is 2 while highWater is 3.
  if (h >= 0 && ++s.inUse > s.highWater) s.highWater = s.inUse;
  return h;
}

bool GetMatrixCopy(int h) { return CopyInto(Matrices().general, h, kGeneralTexts); }
int UseThisMatrix(int h) { return UseSlot(Matrices().general, h, kGeneralTexts); }

int ReleaseMatrixHandle(int h) {
  const int result = FreeSlot(Matrices().general, h, kGeneralTexts);
  // A refused release leaves the count alone, so releasing the same handle twice lowers it only
  // once.
  if (result == 0) --Matrices().inUse;
  return result;
}

// Returns true only when no general slot is in use. Otherwise it frees the first used slot and
// returns false, so a caller loops until it gets true.
bool ResetMatrixHandles() {
  MatrixState& s = Matrices();
  for (HandleSlot& slot : s.general) {
    if (!slot.used) continue;
    // One slot per call: a caller that leaked several sees one line for each. The in-use
    // count is left alone so the leak stays visible in it.
    common::WriteLog("ResetMatrixHandles() - MatrixHandle flagged as used.\n");
    slot.used = false;
    return false;
  }
  return true;
}

int MatrixHandlesInUse() { return Matrices().inUse; }
int MatrixHandlesHighWater() { return Matrices().highWater; }

// Traffic handles are not counted in inUse or highWater.
int GetTrafficMatrix() { return TakeSlot(Matrices().traffic); }
bool GetTrafficMatrixCopy(int h) { return CopyInto(Matrices().traffic, h, kTrafficTexts); }
int UseThisTrafficMatrix(int h) { return UseSlot(Matrices().traffic, h, kTrafficTexts); }
int ReleaseTrafficMatrix(int h) { return FreeSlot(Matrices().traffic, h, kTrafficTexts); }

// Unlike ResetMatrixHandles, this frees every used traffic slot in one call, logging a line for
// each, and returns false if any was in use.
bool ResetTrafficMatrixHandles() {
  bool none = true;
  for (HandleSlot& slot : Matrices().traffic) {
    if (!slot.used) continue;
    common::WriteLog("ResetTrafficMatrixHandles() - MatrixHandle flagged as used.\n");
    slot.used = false;
    none = false;
  }
  return none;
}

// ---------------------------------------------------------------- sprites

int AddSpriteInstance(int context, int texture, float u, float w, float v, float h) {
  DisplayContext& c = GetDisplayContext(context);
  // The limit of 39 instances is per context. Nothing in this file lowers spriteInstanceCount, so
  // instances here are only ever added.
  if (c.spriteInstanceCount >= kMaxSpriteInstances) {
    common::WriteLogF("AddSpriteInstance() - Max sprite instances exceeded: %d\n", c.spriteInstanceCount + 1);
    common::ExitCode(1010);
  }
  // Checked against the table size, not textureCount, so a texture slot that was never loaded is
  // accepted.
  if (!InRange(texture, kMaxTextures)) {
    common::WriteLogF("AddSpriteInstance() - Invalid texture: %d\n", texture);
    return -1;
  }
  const int i = c.spriteInstanceCount++;
  SpriteInstance& inst = c.spriteInstances[std::size_t(i)];
  // The arguments come as u, w, v, h, but the sprite is built with u, v, w, h. The texture is a
  // pointer into this context's table, so the sprite sees later changes to that record.
  inst.record.sprite =
      gfx::Sprite{gfx::Identity(), u, v, w, h, {1, 1, 1, 1}, &c.textures[std::size_t(texture)].texture};
  inst.record.textureIndex = 0;
  // own starts at the identity; ScaleSpriteInstance and TranslateSpriteInstance build it up.
  inst.own = gfx::Identity();
  return i;
}

namespace {
// Valid indices are the ones AddSpriteInstance has already handed out; op names the caller in the
// log line.
SpriteInstance* Instance(DisplayContext& c, int i, const char* op) {
  if (InRange(i, c.spriteInstanceCount)) return &c.spriteInstances[std::size_t(i)];
  common::WriteLogF("%s() - Invalid sprite instance: %d\n", op, i);
  return nullptr;
}
}  // namespace

void ScaleSpriteInstance(int context, int i, float sx, float sy, float sz) {
  // own = own × scale. Calls accumulate over the instance's whole life, not per frame, each placed
  // after the earlier ones.
  if (SpriteInstance* inst = Instance(GetDisplayContext(context), i, "ScaleSpriteInstance"))
    inst->own = gfx::Multiply(inst->own, gfx::Scaling(sx, sy, sz));
}

void TranslateSpriteInstance(int context, int i, float x, float y, float z) {
  if (SpriteInstance* inst = Instance(GetDisplayContext(context), i, "TranslateSpriteInstance"))
    inst->own = gfx::Multiply(inst->own, gfx::Translation(x, y, z));
}

void DrawSpriteInstance(int context, int i) {
  DisplayContext& c = GetDisplayContext(context);
  SpriteInstance* inst = Instance(c, i, "DrawSpriteInstance");
  if (!inst) common::ExitCode(1011);
  // The instance draws with its own matrix alone; the current matrix plays no part, unlike in
  // DrawTextureSprite.
  inst->record.sprite.world = inst->own;
  gfx::DrawSprite(c.device, inst->record.sprite);
}

// These wrappers always act on context 0.
int AddSpriteInstance0(int texture, float u, float w, float v, float h) {
  return AddSpriteInstance(0, texture, u, w, v, h);
}
void ScaleSpriteInstance0(int i, float sx, float sy, float sz) { ScaleSpriteInstance(0, i, sx, sy, sz); }
void TranslateSpriteInstance0(int i, float x, float y, float z) { TranslateSpriteInstance(0, i, x, y, z); }
void DrawSpriteInstance0(int i) { DrawSpriteInstance(0, i); }

void DrawTextureSprite(int context, int t) {
  DisplayContext& c = GetDisplayContext(context);
  // Checked against the table size, not textureCount.
  if (!InRange(t, kMaxTextures)) {
    common::WriteLogF("DrawTextureSprite() - Invalid texture: %d\n", t);
    return;
  }
  SpriteRecord& rec = c.textures[std::size_t(t)].sprite;
  // The texture's stored sprite takes the current matrix at draw time. Its texture pointer is set
  // again on each draw so that it points at this context's record.
  rec.sprite.world = Matrices().current;
  rec.sprite.texture = &c.textures[std::size_t(t)].texture;
  gfx::DrawSprite(c.device, rec.sprite);
}

}  // namespace display
