// The choice of page and what is drawn around it: bezel, profile id, status text, overlay.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "engine/eicas.h"

namespace engine {

namespace {

constexpr int kMaxEngines = 4;

// A figure for "%d": whole, and NaN or what does not fit shown as 0.
int Whole(double v) { return std::isfinite(v) && std::abs(v) < 1e9 ? int(v) : 0; }

// The profile id is drawn while ProfileIdShown says so, and the status text only when StatusText
// finds a missing link. Both positions are fractions of the drawing size, so they follow the
// window when it is resized.
void DrawStatusTexts(EicasState& s) {
  const display::WindowRecord& w = *s.rec;
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  if (ProfileIdShown(s)) {
    char id[16];
    std::snprintf(id, sizeof id, "%d", s.profile.ProfileId);
    display::DrawString(w, id, 0.021f, 0.55f * fw, 0.92f * fh, -display::kYellow);
  }
  const char* status = StatusText(common::ConnectedFlag, common::GetCRi(common::VarInterfaceConnected),
                                  common::GetCRi(common::VarSimConnected));
  if (status) display::DrawString(w, status, 0.027f, 0.9f * fw + 0.015f * fh, 0.92f * fh, -display::kYellow);
}

}  // namespace

// For example, power on, type 1 and 7 engines gives {Jet, 4}; type 0 and 2 engines gives {Piston,
// 2}; type 2 and 3 engines gives {Jet, 2}. With battery or avionics off, the default-constructed
// choice is returned.
PageChoice ChoosePage(int battery, int avionics, int engineType, int engineCount) {
  if (battery == 0 || avionics == 0) return {};
  // The count comes from the simulator: a page has room for four engines at most.
  const int n = std::clamp(engineCount, 0, kMaxEngines);
  // A zero or negative count still yields a one-engine jet page.
  if (n == 0) return {Page::Jet, 1};
  if (engineType == 0) return {Page::Piston, n};
  if (engineType == 1 || engineType == 3 || engineType == 5) return {Page::Jet, n};
  // Any other engine type gets a two-engine jet page, whatever the count.
  return {Page::Jet, 2};
}

// The name is a fixed array that may fill every byte with no terminator. memchr searches only
// within the array, so a full array yields all its bytes instead of reading past the end.
std::string ModelName(const common::AircraftProfile& profile) {
  const char* name = profile.ModelName;
  const void* end = std::memchr(name, '\0', sizeof profile.ModelName);
  return std::string(name, end ? static_cast<const char*>(end) - name : sizeof profile.ModelName);
}

// The first missing link wins, checked in the order link, interface, simulator. nullptr means all
// three are up and nothing is drawn.
const char* StatusText(bool linkConnected, int interfaceConnected, int simConnected) {
  if (!linkConnected) return "NO COM";
  if (interfaceConnected == 0) return "NO INT";
  if (simConnected == 0) return "NO SIM";
  return nullptr;
}

// Besides answering, this records the change time, so it must run on every frame that may show the
// id. A change of id to 5 at now = 100 keeps it shown until now reaches 100 + kProfileIdSeconds. A
// negative start time means no change has been seen.
bool ProfileIdShown(EicasState& s) {
  if (s.profile.ProfileId != s.lastProfileId) {
    s.lastProfileId = s.profile.ProfileId;
    s.profileIdShownSince = s.now;
  }
  return s.alwaysShowProfileId || (s.profileIdShownSince >= 0 && s.now - s.profileIdShownSince < kProfileIdSeconds);
}

void DrawEicas(EicasState& s) {
  display::WindowRecord& w = *s.rec;
  // The model and the overlay flag are reset every frame, before any early return, so a splash
  // frame never carries the last page's values.
  s.model = ModelName(s.profile);
  s.overlayShown = false;
  // A splash or move hint takes the whole frame, bezel included. A restart with "-rx" skips both.
  if (!s.reload && (display::DrawSplash(w) || display::DrawMoveHint(w))) return;

  const int battery = common::GetCRi(common::VarBatteryMaster);
  const int avionics = common::GetCRi(common::VarAvionicsMaster);
  const bool power = battery != 0 && avionics != 0;
  // Mode 2 is set-up mode: only the set-up screen is drawn, and only with power.
  if (w.normalMode == 2) {
    if (power) display::DrawSetupScreen(w);
  } else if (power) {
    const int count = common::GetCRi(common::VarEngineCount);
    // The engine count is logged only when it changes, old value first.
    if (count != s.lastEngineCount) {
      common::WriteLogF("ONOE: %d NOE: %d\n", s.lastEngineCount, count);
      s.lastEngineCount = count;
    }
    const PageChoice page = ChoosePage(battery, avionics, common::GetCRi(common::VarEngineType), count);
    if (page.page == Page::Jet)
      DrawJetPage(s, page.engines);
    else if (page.page == Page::Piston)
      DrawPistonPage(s);
  }
  // The bezel goes over the page, and the status texts over the bezel.
  if (w.bezel) display::DrawTexture(s.context, w, s.textures.bezel);
  if (power && w.normalMode != 2) DrawStatusTexts(s);
}

void DrawDebugOverlay(EicasState& s) {
  const bool frames = common::GetCRi(common::VarShowFrameStats) != 0;
  const bool network = common::GetCRi(common::VarShowNetStats) != 0;
  // The flag tells the page the overlay is up this frame. When both statistics are on, the frame
  // figures take precedence over the network ones.
  s.overlayShown = frames || network;
  if (!s.overlayShown) return;
  char first[32], second[32];
  if (frames) {
    std::snprintf(first, sizeof first, "FPS %d", Whole(s.framesPerSecond));
    std::snprintf(second, sizeof second, "PAUSE %d", Whole(s.sleepMs));
  } else {
    std::snprintf(first, sizeof first, "TOT %d", common::ReceivedCount());
    std::snprintf(second, sizeof second, "MISSED %d", common::GetCRi(common::VarMissedMessages));
  }
  const display::WindowRecord& w = *s.rec;
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  display::DrawString(w, first, 0.022f, 0.7f * fw, 0.84f * fh, display::kMagenta);
  display::DrawString(w, second, 0.022f, 0.7f * fw, 0.81f * fh, display::kMagenta);
}

}  // namespace engine
