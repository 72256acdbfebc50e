// The cockpit clock's configuration, time keeping and frame.
#include "clock/clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/parmfile.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"

namespace clockapp {

namespace {

// strtol stops at the first non-digit, so "12px" gives 12. Text with no leading number, such as
// "px" or "", gives the fallback.
int Number(const std::string& text, int fallback) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() ? int(v) : fallback;
}

}  // namespace

// With no parm file the position becomes (10, 15) and the result is still true; fileFound stays
// unset. Otherwise each key and value pair updates the config in file order, and unknown keys are
// skipped. On a false return, settings read before the bad pair have already been applied.
bool ReadClockConfig(ClockConfig& config) {
  common::ParmStream in;
  if (!common::OpenParmFile(in, "Timepiece")) {
    config.x = 10;
    config.y = 15;
    return true;
  }
  config.fileFound = true;
  // Pairs of words, whatever the line ends; "//" drops the rest of its line.
  std::vector<std::string> words;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    for (std::string w; s >> w;) {
      // rfind with a start position of 0 is a starts-with test, so a word such as "//x" also ends
      // the line.
      if (w.rfind("//", 0) == 0) break;
      common::LowerCaseString(w);
      words.push_back(w);
    }
  }
  // Pairs run across line breaks, so a value missing on one line shifts every later key and value.
  // An odd last word is ignored.
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    const std::string& key = words[i];
    const std::string& value = words[i + 1];
    if (key == "winx") {
      config.x = Number(value, config.x);
    } else if (key == "winy") {
      config.y = Number(value, config.y);
    } else if (key == "width" || key == "height") {
      // The field chosen by the key (width or height) is passed in to be updated, along with the
      // parm file's name.
      common::WindowSide("Timepiece", key, value, key == "width" ? config.width : config.height);
    } else if (key == "bezel") {
      if (value == "yes") config.bezel = true;
      if (value == "no") config.bezel = false;
    } else if (key == "rot") {
      // The codes are none 0, ccw 1, cw 2 and invert 3. Any other word stops reading with false.
      if (value == "cw")
        config.rot = 2;
      else if (value == "ccw")
        config.rot = 1;
      else if (value == "invert")
        config.rot = 3;
      else if (value == "none")
        config.rot = 0;
      else {
        common::ShowMessageBox("Note", "Invalid rot parameter: " + value);
        return false;
      }
    } else if (key == "customsize") {
      config.customSize = common::RealNumber(value, config.customSize);
    } else if (key == "customoffset") {
      config.customOffset = common::RealNumber(value, config.customOffset);
    } else if (key == "ip") {
      config.ip = value;
    } else if (key == "mask") {
      config.mask = value;
    } else if (key == "debug") {
      // The debug value is only checked and is not stored in the config.
      if (value != "profileid" && value != "console") {
        common::ShowMessageBox("Error", "Invalid option for debug: " + value + "\n");
        return false;
      }
    }
  }
  return true;
}

// Each call adds one second with carries, so 0:59:59 becomes 1:00:00 and 23:59:59 wraps to
// 0:00:00.
void AdvanceElapsed(ClockState& s) {
  if (++s.elapsedSeconds < 60) return;
  s.elapsedSeconds = 0;
  if (++s.elapsedMinutes < 60) return;
  s.elapsedMinutes = 0;
  if (++s.elapsedHours >= 24) s.elapsedHours = 0;
}

void UpdateShownTime(ClockState& s, bool simTime, int simMinutes, int localHour, int localMinute, int localSecond) {
  if (!simTime) {
    s.hour = localHour;
    s.minute = localMinute;
    s.second = localSecond;
    return;
  }
  // A day has 1440 minutes; anything else from the network is taken modulo a day.
  simMinutes %= 1440;
  if (simMinutes < 0) simMinutes += 1440;
  // On a new simulator minute the seconds restart at 0. Between changes, each call advances the
  // shown time one second, so it may run past the simulator's minute until the next value differs.
  if (simMinutes != s.lastSimMinute) {
    s.lastSimMinute = simMinutes;
    s.hour = simMinutes / 60;
    s.minute = simMinutes % 60;
    s.second = 0;
    return;
  }
  // The simulator gives whole minutes: the seconds run here and carry over.
  if (++s.second < 60) return;
  s.second = 0;
  if (++s.minute < 60) return;
  s.minute = 0;
  if (++s.hour >= 24) s.hour = 0;
}

// Checks the links in order (network, then interface, then simulator) and reports the first one
// down. It returns nullptr when all are up, and the caller then draws no word.
const char* StatusWord(bool connected, int interfaceConnected, int simConnected) {
  if (!connected) return "NO COM";
  if (interfaceConnected == 0) return "NO INT";
  if (simConnected == 0) return "NO SIM";
  return nullptr;
}

// Returns 0 on success, or -1, -2, -3 or -4 for the first texture not found (bezel, face, parts,
// local face). Indexes after the missing one are left as they were.
int InitTextureIndexes(ClockTextures& t) {
  const struct {
    const char* name;
    int* index;
  } wanted[] = {{"ClockBezel", &t.bezel}, {"Clock", &t.face}, {"ClockParts", &t.parts}, {"ClockLocal", &t.faceLocal}};
  for (int i = 0; i < 4; ++i) {
    *wanted[i].index = display::FindTextureByName(0, wanted[i].name);
    if (*wanted[i].index < 0) return -(i + 1);
  }
  return 0;
}

void DrawClockFrame(display::WindowRecord& w, ClockState& s, const ClockTextures& t) {
  using namespace display;
  const int ctx = w.contextIndex;
  // The splash and move hint are skipped on reload. While either is still showing, the frame draws
  // only that.
  if (!s.reload) {
    // The version line for its three seconds, then the move hint for its three.
    if (DrawSplash(w)) return;
    if (DrawMoveHint(w)) return;
  }
  // Mode 2 is set-up: only the set-up screen and bezel are drawn, and the time does not advance.
  if (s.mode == 2) {
    DrawSetupScreen(w);
    if (w.bezel) DrawTexture(ctx, w, t.bezel);
    return;
  }
  // With either master off the frame returns before AdvanceElapsed, so the elapsed timer pauses
  // and the face is not drawn.
  if (common::GetCRi(common::VarBatteryMaster) == 0 || common::GetCRi(common::VarAvionicsMaster) == 0) return;

  AdvanceElapsed(s);
  const bool simTime = (common::GetCRi(common::VarClockModeBits) & 1) != 0;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  UpdateShownTime(s, simTime, common::GetCRi(common::VarSimTimeMinutes), local.tm_hour, local.tm_min, local.tm_sec);

  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  const float dx = 0.015f * fw;
  // Bit 0 of the mode bits picks the simulator face; otherwise the local face is used.
  const int face = simTime ? t.face : t.faceLocal;
  SetTextureRect(ctx, face, 0, 1, 0, 1);
  LoadIdentity();
  Scale(1.3f * fw, fh, 1);
  Translate(0.5f * fw + dx, 0.5f * fh, 1);
  DrawTextureSprite(ctx, face);

  char text[16];
  std::snprintf(text, sizeof text, "%2d", s.elapsedHours);
  DrawString(w, text, 0.05f, 0.46f * fw + dx, 0.385f * fh, kWhite);
  std::snprintf(text, sizeof text, "%02d", s.elapsedMinutes);
  DrawString(w, text, 0.05f, 0.58f * fw + dx, 0.385f * fh, kWhite);

  const bool linkComplete = common::ConnectedFlag && common::GetCRi(common::VarInterfaceConnected) != 0 &&
                            common::GetCRi(common::VarSimConnected) != 0;
  // Elapsed time is always drawn, but the simulator time is hidden until the network, interface
  // and simulator links are all up.
  if (!simTime || linkComplete) {
    std::snprintf(text, sizeof text, "%2d", s.hour);
    DrawString(w, text, 0.049f, 0.46f * fw + dx, 0.615f * fh, kWhite);
    std::snprintf(text, sizeof text, "%02d", s.minute);
    DrawString(w, text, 0.049f, 0.58f * fw + dx, 0.615f * fh, kWhite);
  }

  // The sweep hand turns about its pivot, which sits 0.145 of the height below the
  // middle of its picture.
  SetTextureRect(ctx, t.parts, 0.4f, 0.2f, 0.05f, 0.74f);
  LoadIdentity();
  Scale(0.15f * fw, 0.33f * fh, 1);
  Translate(0, 0.145f * fh, 0);
  // Six degrees per second, negative so the hand turns clockwise; 15 seconds gives -90 degrees.
  RotateZ(-float(s.second) * 6.0f * 3.14159f / 180.0f);
  Translate(0.5f * fw + dx, 0.5f * fh, 1);
  DrawTextureSprite(ctx, t.parts);
  // A second region of the parts texture is drawn at the centre without rotation, over the hand.
  SetTextureRect(ctx, t.parts, 0.445f, 0.11f, 0.79f, 0.11f);
  LoadIdentity();
  Scale(0.1f * fw, 0.08f * fh, 1);
  Translate(0.5f * fw + dx, 0.5f * fh, 1);
  DrawTextureSprite(ctx, t.parts);

  if (w.bezel) DrawTexture(ctx, w, t.bezel);

  // Drawn after the bezel, so the status word appears on top of it.
  if (const char* word = StatusWord(common::ConnectedFlag, common::GetCRi(common::VarInterfaceConnected),
                                    common::GetCRi(common::VarSimConnected)))
    DrawString(w, word, 0.034f, 0.9f * fw + dx, 0.92f * fh, kYellow);
}

KeyResult NormalModeKey(int key) {
  // Only uppercase 'L' and 'U' are matched. Each only flips bit 0 when the clock is in the other
  // mode, so pressing the key for the current mode does nothing.
  constexpr int kEscape = 27, kF2 = 113;
  const bool simTime = (common::GetCRi(common::VarClockModeBits) & 1) != 0;
  switch (key) {
    case kEscape:
      return KeyResult::Quit;
    case kF2:
      return KeyResult::EnterSetup;
    case 'L':
      if (simTime) common::ClearLocalBit(common::VarClockModeBits, 0);
      return KeyResult::None;
    case 'U':
      if (!simTime) common::SetLocalBit(common::VarClockModeBits, 0);
      return KeyResult::None;
    default:
      return KeyResult::None;
  }
}

}  // namespace clockapp
