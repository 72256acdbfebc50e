/*
 * Builds and refreshes the hub's alarm panel, a dialog of sixteen labelled boxes standing on a
 * background. CreateInfoPanel paints the boxes in their start state once, then moves the panel and
 * shows it. InfoPanelThread then wakes each second and copies the client table under
 * HubStateMutex. InfoPanelStep moves each fed box's state and error code from its node's status,
 * and PaintInfoPanel rewrites every box's colour and text with the hub's current texts. The boxes'
 * changing state lives in the thread's own copy of kBoxes.
 */
#include "hub/alarmpanel.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "common/catalogue.h"
#include "common/records.h"
#include "common/resource.h"
#include "hub/placement.h"
#include "hub/profiles.h"
#include "hub/store.h"
#include "hub/windows.h"

namespace hub {

namespace {

using platform::dialog::DialogSpec;
using platform::dialog::ItemKind;
using platform::dialog::ItemSpec;

// Each row is label, x, y, width, height and the client slot feeding it. InfoPanelStep skips rows
// with slot -1, so apart from Sys Err they keep their start state.
constexpr InfoBoxes kBoxes = {{
    {"Messages", 10, 50, 210, 40, -1},
    {"Sys Err", 10, 110, 100, 40, -1},
    {"Aircraft", 10, 170, 100, 40, -1},
    {"Sys Profile", 10, 230, 100, 40, -1},
    {"User Profile", 10, 290, 100, 40, -1},
    {"Simulator", 10, 350, 100, 40, 14},
    {"Locals", 10, 410, 100, 40, 23},
    {"Sound", 10, 470, 100, 40, 20},
    {"Nav Right", 120, 110, 100, 40, 3},
    {"Nav Left", 120, 170, 100, 40, 4},
    {"PFD Left", 120, 230, 100, 40, 6},
    {"PFD Right", 120, 290, 100, 40, 5},
    {"EICAS", 120, 350, 100, 40, 16},
    {"GoFlight", 120, 410, 100, 40, 21},
    {"Maps", 120, 470, 100, 40, 18},
    {"Utilities", 120, 530, 100, 40, -1},
}};

// The panel's background fills the window first, so the boxes stand on it.
constexpr int BackgroundItem = 1;
// Item ids: frames 40..55, box labels 10..25, background 1, so for sixteen boxes the ranges never
// overlap.
constexpr int FirstFrameItem = 40;  // each box's black rectangle, behind it
constexpr int FirstBoxItem = 10;
constexpr int FrameWidth = 2;
constexpr int PanelWidth = 245;
constexpr int PanelHeight = 580;

std::string ProfileText(const common::AircraftProfile& p) {
  // Copies ModelName up to its first NUL into a buffer one byte longer, so the name ends in a NUL
  // even when the field is full.
  char name[sizeof p.ModelName + 1] = {};
  for (size_t i = 0; i < sizeof p.ModelName && p.ModelName[i] != '\0'; ++i) name[i] = p.ModelName[i];
  if (p.ProfileId < 0) return "---";  // none loaded yet
  char text[64];
  // The text is cut at 63 characters by snprintf.
  std::snprintf(text, sizeof text, "%s (%d)", name, p.ProfileId);
  return text;
}

DialogSpec PanelSpec() {
  DialogSpec spec{0, "Orvane", PanelWidth, PanelHeight, {}, "InfoPanel"};
  spec.items.push_back({BackgroundItem, ItemKind::Label, "", 0, 0, PanelWidth, PanelHeight});
  // Each box a black rectangle with the state's colour filling it inside a 2-pixel edge, its
  // lines centred from the top.
  for (int i = 0; i < InfoBoxCount; ++i) {
    const InfoBox& b = kBoxes[static_cast<size_t>(i)];
    // Each box adds two items: the full-size frame, then its label inset by FrameWidth on every
    // side; Messages at 10,50, 210 x 40 gets its label at 12,52, 206 x 36.
    spec.items.push_back({FirstFrameItem + i, ItemKind::Label, "", b.x, b.y, b.w, b.h});
    spec.items.push_back({FirstBoxItem + i, ItemKind::Label, std::string(b.label), b.x + FrameWidth, b.y + FrameWidth,
                          b.w - 2 * FrameWidth, b.h - 2 * FrameWidth, true});
  }
  return spec;
}

}  // namespace

InfoBoxes InitialInfoBoxes() { return kBoxes; }

void InfoPanelStep(InfoBoxes& boxes, const std::array<ClientRecord, CLIENT_SLOTS>& clients) {
  for (InfoBox& box : boxes) {
    if (box.node < 0 || box.node >= CLIENT_SLOTS) continue;
    const ClientRecord& c = clients[static_cast<size_t>(box.node)];
    // A node that never connected leaves its box untouched.
    if (!c.EverConnected) continue;
    const int32_t status = c.MaxSenderStatus;
    // Status 8 is an alarm with code 8. Status 0 shows attention while the node is disconnected;
    // while it is connected, it turns the box green only if errorCode is 0. So after status 5 then
    // 0, the box stays yellow with "ERR: 5". A negative non-zero status gives attention and keeps
    // the old code.
    if (status == 8) {
      box.state = InfoAlarm;
      box.errorCode = 8;
    } else if (status == 0) {
      if (!c.Connected) {
        box.state = InfoAttention;
      } else if (box.errorCode == 0) {
        box.state = InfoGood;
      }
    } else {
      box.state = InfoAttention;
      if (status >= 0) box.errorCode = status;
    }
  }
  InfoBox& sysErr = boxes[InfoSysErr];
  // Sys Err is fed by no node, so it turns green on every step where its errorCode is 0.
  if (sysErr.errorCode == 0) sysErr.state = InfoGood;
}

uint32_t InfoStateColour(int state) {
  switch (state) {
    case InfoAlarm:
      return 0xFF0000;
    case InfoGood:
      return 0x00FF00;
    case InfoAttention:
      return 0xC8C800;  // the colour value 51400, read as blue-green-red
    default:
      return 0xC0C0C0;
  }
}

std::string MessageBoxText(std::string_view message) {
  if (message.empty()) return "No Reports.";
  // Only the first 60 characters are kept. A message over 32 characters has its first blank at
  // index 25 to 32 turned into a line break; a 40-character message with a blank at 28 shows as 28
  // characters, then 11.
  std::string text(message.substr(0, 60));
  if (message.size() > 32) {
    for (size_t i = 25; i <= 32 && i < text.size(); ++i) {
      if (text[i] == ' ') {
        text[i] = '\n';
        break;
      }
    }
  }
  return text;
}

std::string InfoBoxText(const InfoBox& box, int index, const InfoTexts& texts) {
  std::string text(box.label);
  // Only boxes 0, 2, 3 and 4 get a content line; Sys Err and the rest show only their label and
  // any error.
  switch (index) {
    case InfoMessages:
      text += "\n" + MessageBoxText(texts.lastMessage);
      break;
    case InfoAircraft:
      text += "\n" + texts.aircraft;
      break;
    case InfoSysProfile:
      text += "\n" + texts.sysProfile;
      break;
    case InfoUserProfile:
      text += "\n" + texts.userProfile;
      break;
    default:
      break;
  }
  if (box.errorCode != 0) text += "\nERR: " + std::to_string(box.errorCode);
  return text;
}

platform::dialog::Dialog& InfoPanel() {
  // Built from PanelSpec once, on the first call.
  static platform::dialog::Dialog panel(PanelSpec());
  return panel;
}

void CreateInfoPanel() {
  platform::dialog::Dialog& panel = InfoPanel();
  panel.SetColour(BackgroundItem, 0xB4B4F0);  // the colour value 15774900, read as blue-green-red
  for (int i = 0; i < InfoBoxCount; ++i) panel.SetColour(FirstFrameItem + i, 0x000000);
  PaintInfoPanel(panel, kBoxes, CurrentInfoTexts());
  panel.Move(AlarmPanelPlace.x, AlarmPanelPlace.y);
  panel.Show(true);
}

void PaintInfoPanel(platform::dialog::Dialog& panel, const InfoBoxes& boxes, const InfoTexts& texts) {
  for (int i = 0; i < InfoBoxCount; ++i) {
    const InfoBox& box = boxes[static_cast<size_t>(i)];
    panel.SetColour(FirstBoxItem + i, InfoStateColour(box.state));
    panel.SetText(FirstBoxItem + i, InfoBoxText(box, i, texts));
  }
}

InfoTexts CurrentInfoTexts() {
  InfoTexts texts;
  texts.lastMessage = LastMessageText();
  texts.aircraft = GetHubString(common::VarAircraftType);
  // The profile lines are filled only when the lock is held; otherwise they stay empty for that
  // repaint.
  common::ResourceLock lock(StartProfileLock, "InfoPanelThread()");
  if (lock.held()) {
    texts.sysProfile = ProfileText(CurrentProfile);
    texts.userProfile = ProfileText(UserProfile);
  }
  return texts;
}

void InfoPanelThread(std::stop_token stop) {
  InfoBoxes boxes = kBoxes;
  std::mutex m;
  std::condition_variable_any wake;
  for (;;) {
    {
      std::unique_lock lock(m);
      if (wake.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; })) return;
      // The wait ends early on a stop request, and this check is what leaves the loop then.
      if (stop.stop_requested()) return;
    }
    std::array<ClientRecord, CLIENT_SLOTS> clients;
    {
      std::lock_guard lock(HubStateMutex);
      // The table is copied under the mutex, so stepping and painting run without holding it.
      clients = ClientTable;
    }
    InfoPanelStep(boxes, clients);
    PaintInfoPanel(InfoPanel(), boxes, CurrentInfoTexts());
  }
}

}  // namespace hub
