// The attitude indicator and the readouts around it.
#include "pfd/attitude.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>

#include "common/catalogue.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/text.h"
#include "display/textures.h"
#include "pfd/picture.h"

namespace pfd {

namespace {

using namespace display;

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

// Limits of what the network may tell us, well past anything a flight shows.
constexpr double kAngleLimit = 360.0;
constexpr double kHeightLimit = 100000.0;
constexpr double kRadioLimit = 1000.0;      // MHz
constexpr double kDistanceLimit = 10000.0;  // nautical miles

// A rectangle of a texture, given as the pack's drawing code gives it: u, width, v, height.
struct Rect {
  float u, w, v, h;
};

// A sprite of size (sx, sy) pixels turned by `degrees` about its centre and put at (x, y).
void Place(int ctx, int texture, float sx, float sy, float degrees, float x, float y) {
  LoadIdentity();
  Scale(sx, sy, 1);
  if (degrees != 0.0f) RotateZ(degrees * kRadiansPerDegree);
  Translate(x, y, 1);
  DrawTextureSprite(ctx, texture);
}

void PlacePart(int ctx, int texture, Rect r, float sx, float sy, float degrees, float x, float y) {
  SetTextureRect(ctx, texture, r.u, r.w, r.v, r.h);
  Place(ctx, texture, sx, sy, degrees, x, y);
}

// A sprite on the bank scale's ring, laid out in fractions of the window: its size (sx, sy),
// turned by `degrees`, its centre `radius` out from (cx, cy) at `around` degrees (0 is
// straight up, positive turns the way the horizon turns); only then stretched to the
// window. The scale is drawn at its pack size, a fraction of the width across and of the
// height up, so in a window that is not square its ring is an ellipse: the pointer and the
// slip indicator go through the same stretch and stay on it.
void PlaceOnBankRing(const WindowRecord& w, int texture, Rect r, float sx, float sy, float degrees, float around,
                     float radius, float cx, float cy) {
  const float a = around * kRadiansPerDegree;
  SetTextureRect(w.contextIndex, texture, r.u, r.w, r.v, r.h);
  LoadIdentity();
  Scale(sx, sy, 1);
  if (degrees != 0.0f) RotateZ(degrees * kRadiansPerDegree);
  Translate(cx - std::sin(a) * radius, cy + std::cos(a) * radius, 1);
  Scale(float(w.drawWidth), float(w.drawHeight), 1);
  DrawTextureSprite(w.contextIndex, texture);
}

std::string Format(const char* format, double a) {
  char text[32];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

std::string FormatInt(const char* format, int a) {
  char text[32];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// The pack placement of a turned image: the horizon centre is its placement moved right by
// 0.015 w, and the pitch displacement moves it h / 750 a unit.
HorizonPlace MainHorizonPlace(const WindowRecord& w, const TextureRecord& rec) {
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  return {fw * (rec.translateX + 0.015f), fh * rec.translateY, 1.0f, 1.0f, 750.0f};
}

// The ladder image is 1.5 main windows square about the horizon centre: its numbers stand
// 0.082 of the window either side of the centre, 6.2 / 750 of the height a degree up or
// down, their digits 0.0145 tall. The boxes keep a little margin round the ink and clear
// of the lines, which end 0.06 out.
constexpr float kLadderImage = 1.5f, kNumberOut = 0.082f, kNumberHalfW = 0.015f, kNumberHalfH = 0.0095f;
constexpr float kLadderPerDegree = 6.2f / 750.0f;
// The backing's window in the main window: a rectangle 0.13 either side and 0.1755 above
// and below the horizon centre, inside a circle of 0.198 about it.
constexpr float kWindowHalfW = 0.13f, kWindowHalfH = 0.1755f, kWindowRadius = 0.198f;
// A patch of the backing's opaque border.
constexpr Rect kBackBorder{0.01f, 0.02f, 0.01f, 0.02f};

void DrawHorizonGroup(const WindowRecord& w, AttitudeState& s, const PfdTextures& t, const AttitudeInputs& in,
                      int framesPerSecond) {
  const int ctx = w.contextIndex;
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);

  // The horizon sets the destination alpha, the bank backing takes it away again where it
  // covers, and the ladder shows only where alpha is left.
  SelectBlendState(ctx, 4);
  StepHorizon(s, in, framesPerSecond);
  if (const TextureRecord* rec = GetTextureRecord(ctx, t.horizon))
    DrawHorizonTurned(w, t.horizon, s, MainHorizonPlace(w, *rec));
  SelectBlendState(ctx, 2);
  DrawTexture(ctx, w, t.bankBack);
  const TextureRecord* text = GetTextureRecord(ctx, t.horizonText);
  const TextureRecord* back = GetTextureRecord(ctx, t.bankBack);
  if (text && back) {
    const HorizonPlace at = MainHorizonPlace(w, *text);
    const Sprite ladder = HorizonSprite(t.horizonText, fw * text->sizeX, fh * text->sizeY, s, at, fh);
    Sprite drawn;
    drawn.texture = t.bankBack;
    drawn.sizeX = fw * back->sizeX;
    drawn.sizeY = fh * back->sizeY;
    drawn.x = fw * back->translateX;
    drawn.y = fh * back->translateY;
    const PackPlace pack{back->translateX, back->translateY, back->sizeX, back->sizeY};
    const LadderWindow window = LadderWindowOf(drawn, pack, at.x / fw, at.y / fh);
    for (const Sprite& block : LadderNumberBlocks(ladder, window, t.bankBack)) DrawSprite(w, block);
    // The backing is drawn whole next frame.
    SetTextureRect(ctx, t.bankBack, 0, 1, 0, 1);
    SelectBlendState(ctx, 3);
    DrawSprite(w, ladder);
  }
  SelectBlendState(ctx, 1);
  DrawTexture(ctx, w, t.bankScale);
  DrawTexture(ctx, w, t.horizonCorners);

  // The ring's radius is 0.2 of the height in a square window.
  const float shown = float(s.bank);
  PlaceOnBankRing(w, t.parts, {0.61f, 0.08f, 0.62f, 0.09f}, 0.04f, 0.03f, 1.03f * shown, 1.03f * shown, 0.2f, 0.465f,
                  0.51f);

  const double slipTarget = std::clamp(in.sideslip * -2.0, -5.0, 5.0);
  s.slip += SmoothingGain(2.7, framesPerSecond) * (slipTarget - s.slip);
  PlaceOnBankRing(w, t.parts, {0.61f, 0.08f, 0.75f, 0.035f}, 0.039f, 0.013f, 0.94f * shown,
                  0.94f * shown + float(s.slip), 0.2f, 0.465f, 0.492f);

  if (const TextureRecord* ref = GetTextureRecord(ctx, t.horizRef)) {
    PlacePart(ctx, t.horizRef, {0.21f, 0.58f, 0.43f, 0.16f}, fw * ref->sizeX, fh * ref->sizeY, 0, fw * ref->translateX,
              fh * ref->translateY);
  }

  if (in.flightDirectorOn == 0) return;
  const TextureRecord* horizon = GetTextureRecord(ctx, t.horizon);
  if (!horizon) return;
  const float cx = fw * (horizon->translateX + 0.015f), cy = fh * horizon->translateY;
  const double barGain = SmoothingGain(1.3, framesPerSecond);
  s.fdPitch += barGain * (std::clamp(in.pitch - in.fdPitch, -30.0, 30.0) - s.fdPitch);
  s.fdBank += barGain * (std::clamp(in.bank - in.fdBank, -30.0, 30.0) - s.fdBank);
  PlacePart(ctx, t.parts, {0.56f, 0.37f, 0.044f, 0.013f}, 0.32f * fw, 0.005f * fh, 0, cx,
            cy + fh * 0.007f * float(s.fdPitch));
  PlacePart(ctx, t.parts, {0.812f, 0.015f, 0.18f, 0.5f}, 0.008f * fw, 0.31f * fh, 0,
            cx + fw * 0.0071f * float(s.fdBank), cy);
}

void DrawRadioAltitude(const WindowRecord& w, AttitudeState& s, const PfdTextures& t, const AttitudeInputs& in) {
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  if (in.radioAltitude > 1 && in.radioAltitude < 2500) {
    PlacePart(w.contextIndex, t.parts, {0.22f, 0.19f, 0.74f, 0.074f}, 0.08f * fw, 0.04f * fh, 0, 0.469f * fw,
              0.32f * fh);
    DrawString(w, FormatInt("%d", int(in.radioAltitude)), 0.023f, 0.493f * fw, 0.32f * fh, kWhite);
  }
  if (in.minimums <= 0) return;
  const std::string value = FormatInt("%d", in.minimums);
  const float x = 0.67f * fw, y = 0.225f * fh, below = y - 0.022f * fh;
  if (!MinimumsAlert(s, in.radioAltitude, in.minimums)) {
    StepMinimumsBlink(s.blink, false);
    DrawString(w, "RADIO", 0.019f, x, y, kGreen);
    DrawString(w, value, 0.023f, x, below, kGreen);
  } else if (StepMinimumsBlink(s.blink, true)) {
    DrawString(w, "RADIO", 0.02f, x, y, -kYellow);
    DrawString(w, value, 0.023f, x, below, kYellow);
  }
}

// The ILS lines: the frequency and course at 0.84 h, "DME" and the distance at 0.81 h.
constexpr float kIlsY = 0.84f, kDmeY = 0.81f, kIlsScale = 0.024f, kDmeScale = 0.023f, kDmeX = 0.315f;

void DrawIlsInformation(const WindowRecord& w, const AttitudeInputs& in) {
  if (!IlsTextShown(in.nav1LocalizerValid, in.nav2LocalizerValid)) return;
  const bool nav1 = in.nav1LocalizerValid != 0;
  const double frequency = nav1 ? in.nav1Frequency : in.nav2Frequency;
  const double distance = nav1 ? in.nav1Dme : in.nav2Dme;
  const int course = IlsCourse(nav1 ? in.nav1IlsHeading : in.nav2IlsHeading, in.magneticVariation);
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  char text[48];
  std::snprintf(text, sizeof text, "%5.2f/%d", frequency, course);
  DrawString(w, text, kIlsScale, IlsTextX(course) * fw, kIlsY * fh, kGreen);
  DrawString(w, "DME", kDmeScale, kDmeX * fw, kDmeY * fh, kGreen);
  const char* format = distance < 10 ? "%3.1f" : distance < 100 ? "%4.1f" : "%5.1f";
  const float x = distance < 10 ? 0.38f : distance < 100 ? 0.394f : 0.389f;
  DrawString(w, Format(format, distance), kIlsScale, x * fw, kDmeY * fh, kGreen);
}

void DrawDiagnostics(const WindowRecord& w, const AttitudeInputs& in, const FrameFigures& f) {
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  const float x = 0.64f * fw, y = 0.83f * fh, pitch = 0.03f * fh;
  if (in.showFrameStats != 0) {
    DrawString(w, FormatInt("FPS %d", f.framesPerSecond), 0.022f, x, y, -kMagenta);
    DrawString(w, FormatInt("PAUSE %d", f.delayMs), 0.022f, x, y - pitch, -kMagenta);
  } else if (in.showNetStats != 0) {
    DrawString(w, FormatInt("TOT %d", in.totalMessages), 0.022f, x, y, -kMagenta);
    DrawString(w, FormatInt("MISSED %d", in.missedMessages), 0.022f, x, y - pitch, -kMagenta);
  }
}

}  // namespace

void StepHorizon(AttitudeState& s, const AttitudeInputs& in, int framesPerSecond) {
  const double gain = SmoothingGain(1.0, framesPerSecond);
  s.bank += gain * (-in.bank - s.bank);
  s.pitch += gain * (in.pitch * 6.2 - s.pitch);
}

Sprite HorizonSprite(int texture, float sizeX, float sizeY, const AttitudeState& s, const HorizonPlace& p,
                     float height) {
  const float push = float(s.pitch) * height / p.pitchDivisor;
  const float turn = float(s.bank);
  Sprite sprite;
  sprite.texture = texture;
  sprite.whole = true;
  sprite.sizeX = sizeX * p.scaleX;
  sprite.sizeY = sizeY * p.scaleY;
  // The pitch moves the turned horizon across itself, along its perpendicular: its distance
  // from the aircraft symbol reads the pitch at any bank.
  sprite.x = p.x - std::sin(turn * kRadiansPerDegree) * push;
  sprite.y = p.y + std::cos(turn * kRadiansPerDegree) * push;
  sprite.degrees = turn;
  return sprite;
}

std::vector<LadderNumber> LadderNumbers(const Sprite& ladder) {
  const float turn = ladder.degrees * kRadiansPerDegree, c = std::cos(turn), sn = std::sin(turn);
  // Pixels per main-window unit across and up of the ladder as drawn.
  const float ux = ladder.sizeX / kLadderImage, uy = ladder.sizeY / kLadderImage;
  std::vector<LadderNumber> out;
  for (int tens = -8; tens <= 8; ++tens) {
    if (tens == 0) continue;
    for (const float side : {-1.0f, 1.0f}) {
      const float a = side * kNumberOut * ux, b = float(tens * 10) * kLadderPerDegree * uy;
      out.push_back(
          {ladder.x + a * c - b * sn, ladder.y + a * sn + b * c, kNumberHalfW * ux, kNumberHalfH * uy, ladder.degrees});
    }
  }
  return out;
}

bool LadderWindow::Holds(const LadderNumber& n) const {
  const float turn = n.degrees * kRadiansPerDegree, c = std::cos(turn), sn = std::sin(turn);
  for (const float i : {-1.0f, 1.0f})
    for (const float j : {-1.0f, 1.0f}) {
      const float a = i * n.halfW, b = j * n.halfH;
      const float dx = n.x + a * c - b * sn - cx, dy = n.y + a * sn + b * c - cy;
      if (std::abs(dx) > halfW || std::abs(dy) > halfH) return false;
      if ((dx / radiusX) * (dx / radiusX) + (dy / radiusY) * (dy / radiusY) > 1.0f) return false;
    }
  return true;
}

LadderWindow LadderWindowOf(const Sprite& back, const PackPlace& backPack, float centreX, float centreY) {
  // Pixels per main-window unit of the backing as drawn.
  const float ux = backPack.sizeX > 0 ? back.sizeX / backPack.sizeX : 0.0f;
  const float uy = backPack.sizeY > 0 ? back.sizeY / backPack.sizeY : 0.0f;
  return {back.x + (centreX - backPack.translateX) * ux,
          back.y + (centreY - backPack.translateY) * uy,
          kWindowHalfW * ux,
          kWindowHalfH * uy,
          kWindowRadius * ux,
          kWindowRadius * uy};
}

std::vector<Sprite> LadderNumberBlocks(const Sprite& ladder, const LadderWindow& window, int backTexture) {
  std::vector<Sprite> out;
  if (window.radiusX <= 0 || window.radiusY <= 0) return out;
  for (const LadderNumber& n : LadderNumbers(ladder)) {
    if (window.Holds(n)) continue;
    out.push_back({backTexture, kBackBorder.u, kBackBorder.w, kBackBorder.v, kBackBorder.h, 2 * n.halfW, 2 * n.halfH,
                   n.x, n.y, n.degrees, false});
  }
  return out;
}

void DrawHorizonTurned(const WindowRecord& w, int texture, const AttitudeState& s, const HorizonPlace& p) {
  const TextureRecord* rec = GetTextureRecord(w.contextIndex, texture);
  if (!rec) return;
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  DrawSprite(w, HorizonSprite(texture, fw * rec->sizeX, fh * rec->sizeY, s, p, fh));
}

void DrawStatusWord(const WindowRecord& w, AttitudeState& s, const AttitudeInputs& in, double now) {
  const AfdsWord word = SelectAfdsWord(in.linkConnected, in.interfaceConnected, in.simConnected, s.autoland,
                                       in.autopilot, in.flightDirectorOn);
  DrawText(w, StatusWordText(word, float(w.drawWidth), float(w.drawHeight), w.contextIndex != 0));
  if (word.text != s.shownWord) {
    s.shownWord = word.text;
    s.wordChangedAt = now;
  }
}

Text StatusWordText(const AfdsWord& word, float width, float height, bool standby) {
  return {word.text, standby ? 0.04f : 0.027f, width * (word.x + (standby ? 0.08f : 0.0f)),
          height * (standby ? 0.883f : 0.76f), word.code};
}

AfdsWord SelectAfdsWord(bool linkConnected, int interfaceConnected, int simConnected, bool autoland, int autopilot,
                        int flightDirector) {
  if (!linkConnected) return {"NO COM", 0.525f, -kYellow};
  if (interfaceConnected == 0) return {"NO INT", 0.515f, -kYellow};
  if (simConnected == 0) return {"NO SIM", 0.515f, -kYellow};
  if (autoland) return {"LAND 3", 0.535f, -kGreen};
  if (autopilot == 0 && flightDirector == 0) return {"OFF", 0.485f, -kGreen};
  if (autopilot != 0) return {"A/P", 0.485f, -kGreen};
  return {"FLT DIR", 0.525f, -kGreen};
}

bool AutolandFlag(bool localizerValid, bool glideslopeValid, int approachHold, int autopilot, int headingHold,
                  int altitudeHold, double heightAboveGround) {
  return localizerValid && glideslopeValid && approachHold != 0 && autopilot != 0 && headingHold == 0 &&
         altitudeHold == 0 && heightAboveGround < 1500;
}

bool MinimumsAlert(AttitudeState& s, double radioAltitude, int minimums) {
  if (radioAltitude >= minimums)
    s.minimumsArmed = true;
  else if (radioAltitude <= kOnGroundRadioAltitude)
    s.minimumsArmed = false;
  return s.minimumsArmed && radioAltitude < minimums;
}

bool StepMinimumsBlink(MinimumsBlink& b, bool belowMinimums) {
  if (!belowMinimums) {
    b = MinimumsBlink{};
    return true;
  }
  if (b.armed) {
    b.armed = false;
    b.active = true;
    b.on = false;
    b.framesLeft = kBlinkFrames;
    b.togglesLeft = kBlinkToggles;
    return b.on;
  }
  if (b.active && --b.framesLeft <= 0) {
    b.on = !b.on;
    b.framesLeft = kBlinkFrames;
    if (--b.togglesLeft <= 0) {
      b.active = false;
      b.on = true;
    }
  }
  return b.on;
}

TextArea TextExtent(std::string_view text, float scale, float x, float y, bool left, float width, float height) {
  const auto& metrics = GlyphMetrics();
  const float glyph = width * scale, half = 0.5f * glyph;
  float first = x, last = x;  // centres of the first and last glyphs
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const GlyphMetric& m = metrics[std::size_t(GlyphOf(text[i]))];
    if (left)
      last += glyph * m.advance;
    else
      first -= glyph * m.backStep;
  }
  const float up = 0.45f * height * scale;
  return {first - half, y - up, last + half, y + up};
}

bool IlsTextShown(int nav1LocalizerValid, int nav2LocalizerValid) {
  return nav1LocalizerValid != 0 || nav2LocalizerValid != 0;
}

TextArea IlsTextArea(float width, float height) {
  // The widest forms: the course with one, two or three digits, and "DME".
  TextArea a = TextExtent("DME", kDmeScale, kDmeX * width, kDmeY * height, false, width, height);
  for (const auto& [text, course] :
       {std::pair{"118.95/8", 5}, std::pair{"118.95/88", 50}, std::pair{"118.95/888", 300}}) {
    const TextArea t = TextExtent(text, kIlsScale, IlsTextX(course) * width, kIlsY * height, false, width, height);
    a = {std::min(a.x0, t.x0), std::min(a.y0, t.y0), std::max(a.x1, t.x1), std::max(a.y1, t.y1)};
  }
  return a;
}

int IlsCourse(double ilsHeading, double magneticVariation) {
  const int course = int(Sane(ilsHeading, kAngleLimit * 2)) - int(Sane(magneticVariation, kAngleLimit * 2) - 180.0);
  return ((course % 360) + 360) % 360;
}

float IlsTextX(int course) { return 0.36f + (course > 9 ? 0.014f : 0.0f) + (course >= 100 ? 0.014f : 0.0f); }

AttitudeInputs ReadAttitudeInputs() {
  using namespace common;
  struct DoubleRead {
    int index;
    double AttitudeInputs::*field;
    double limit;
  };
  struct IntRead {
    int index;
    int AttitudeInputs::*field;
  };
  using In = AttitudeInputs;
  // clang-format off
  static constexpr DoubleRead kDoubles[] = {
      {VarBank, &In::bank, kAngleLimit}, {VarPitch, &In::pitch, kAngleLimit},
      {VarFlightDirectorPitch, &In::fdPitch, kAngleLimit}, {VarFlightDirectorBank, &In::fdBank, kAngleLimit},
      {VarSideslip, &In::sideslip, kAngleLimit}, {VarHeightAboveGround, &In::heightAboveGround, kHeightLimit},
      {VarRadioAltitude, &In::radioAltitude, kHeightLimit}, {VarNav1Frequency, &In::nav1Frequency, kRadioLimit},
      {VarNav2Frequency, &In::nav2Frequency, kRadioLimit}, {VarNav1IlsHeading, &In::nav1IlsHeading, kAngleLimit},
      {VarNav2IlsHeading, &In::nav2IlsHeading, kAngleLimit},
      {VarMagneticVariation, &In::magneticVariation, kAngleLimit},
      {VarNav1DmeDistance, &In::nav1Dme, kDistanceLimit}, {VarNav2DmeDistance, &In::nav2Dme, kDistanceLimit}};
  static constexpr IntRead kInts[] = {
      {VarFlightDirectorOn, &In::flightDirectorOn}, {VarAutopilotEngaged, &In::autopilot},
      {VarApproachHold, &In::approachHold}, {VarHeadingHold, &In::headingHold},
      {VarAltitudeHold, &In::altitudeHold}, {VarMinimums, &In::minimums},
      {VarInterfaceConnected, &In::interfaceConnected}, {VarSimConnected, &In::simConnected},
      {VarNav1LocalizerValid, &In::nav1LocalizerValid}, {VarNav2LocalizerValid, &In::nav2LocalizerValid},
      {VarShowFrameStats, &In::showFrameStats}, {VarShowNetStats, &In::showNetStats},
      {VarMissedMessages, &In::missedMessages}};
  // clang-format on
  AttitudeInputs in;
  for (const DoubleRead& r : kDoubles) in.*r.field = Sane(GetCRd(r.index), r.limit);
  for (const IntRead& r : kInts) in.*r.field = GetCRi(r.index);
  in.linkConnected = ConnectedFlag.load();
  in.totalMessages = ReceivedCount();
  return in;
}

void DrawAttitude(WindowRecord& w, AttitudeState& s, const PfdTextures& t, const AttitudeInputs& in,
                  const IlsFlags& ils, const FrameFigures& f, double now) {
  const int ctx = w.contextIndex;
  BindTargetWithDepth(ctx);
  SelectDepthStencilState(ctx, 2, 1);
  DrawHorizonGroup(w, s, t, in, f.framesPerSecond);
  SelectDepthStencilState(ctx, 0, 0);
  BindTargetNoDepth(ctx);
  SelectBlendState(ctx, 1);

  DrawStatusWord(w, s, in, now);
  DrawRadioAltitude(w, s, t, in);
  DrawIlsInformation(w, in);
  DrawDiagnostics(w, in, f);
  if (now - s.wordChangedAt < kHighlightSeconds) {
    const float fw = float(w.drawWidth), fh = float(w.drawHeight);
    PlacePart(ctx, t.horizRef, {0.33f, 0.34f, 0.69f, 0.23f}, 0.21f * fw, 0.045f * fh, 0, 0.454f * fw, 0.76f * fh);
  }
  s.autoland = AutolandFlag(ils.localizerValid, ils.glideslopeValid, in.approachHold, in.autopilot, in.headingHold,
                            in.altitudeHold, in.heightAboveGround);
}

}  // namespace pfd
