// The alarm panel ("InfoPanel"): sixteen coloured boxes, one per component of the suite
// and a few for the hub's own state, refreshed once a second from the client table. It
// exists only when the configuration's "debug" key names "alarms".
#pragma once

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "hub/server.h"
#include "platform/dialog/dialog.h"

namespace hub {

enum InfoState : int { InfoAlarm = 1, InfoGood = 2, InfoAttention = 3, InfoUnknown = 4 };

struct InfoBox {
  std::string_view label;  // at most 14 characters
  int x, y, w, h;
  int node;  // the client slot that feeds the box; -1 for none
  int state = InfoUnknown;
  int errorCode = 0;
};

inline constexpr int InfoBoxCount = 16;
using InfoBoxes = std::array<InfoBox, InfoBoxCount>;

// Boxes that show a text of the hub's besides their state.
inline constexpr int InfoMessages = 0;
inline constexpr int InfoSysErr = 1;
inline constexpr int InfoAircraft = 2;
inline constexpr int InfoSysProfile = 3;
inline constexpr int InfoUserProfile = 4;

// The sixteen boxes in their start state (not yet known, no error).
InfoBoxes InitialInfoBoxes();

// One second of the panel: each fed box follows its node's highest reported status.
void InfoPanelStep(InfoBoxes& boxes, const std::array<ClientRecord, CLIENT_SLOTS>& clients);

// 0xRRGGBB of a box state: red, green, yellow (the colour value 51400), grey.
uint32_t InfoStateColour(int state);

// The "Messages" box's text: "No Reports." without a message; a message longer than 32
// characters breaks into two lines at a blank between characters 25 and 32; at most 60.
std::string MessageBoxText(std::string_view message);

// What the boxes show besides their label.
struct InfoTexts {
  std::string lastMessage;
  std::string aircraft;     // VarAircraftType
  std::string sysProfile;   // "%s (%d)": model name and number
  std::string userProfile;  // the same for the user profile
};
// A box's whole text: its label, its content line (if any), "ERR: %d" when it has an error.
std::string InfoBoxText(const InfoBox& box, int index, const InfoTexts& texts);

// The panel's model: window class "InfoPanel", title "Orvane", 245 x 580.
platform::dialog::Dialog& InfoPanel();
// Places the panel at 100,100 and shows it.
void CreateInfoPanel();
// Writes the boxes into the panel's model.
void PaintInfoPanel(platform::dialog::Dialog& panel, const InfoBoxes& boxes, const InfoTexts& texts);
// The hub's own texts for the panel, as they stand.
InfoTexts CurrentInfoTexts();
// Once a second until `stop`: step over the client table, then paint.
void InfoPanelThread(std::stop_token stop);

}  // namespace hub
