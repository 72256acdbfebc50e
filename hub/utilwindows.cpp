// The utility windows are tables: each row names its item, the variable it shows and the
// command variable a click sets, so the windows read like the panels they stand in for.
// Handlers (window thread) and refreshes (each window's own thread) work on the store and
// on the windows' edit marks under the hub's state lock, as the receive thread does.
#include "hub/utilwindows.h"

#include <array>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/catalogue.h"
#include "hub/placement.h"
#include "hub/server.h"
#include "hub/store.h"

namespace hub {

using namespace common;
using platform::dialog::Dialog;
using platform::dialog::DialogSpec;
using platform::dialog::ItemKind;
using platform::dialog::ItemSpec;

namespace {

// ---- Shared pieces ------------------------------------------------------------------------

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 64-byte buffer; vsnprintf cuts longer output to 63 characters and always ends it
// with a NUL.
std::string Format(const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A reported double as the windows show it: the small bias keeps 179.9999 from showing 179.
int Whole(int var) { return static_cast<int>(GetHubDouble(var) + 0.01); }

// How Step keeps a stepped value in range.
enum class Limit { Wrap360, NotBelowZero, ZeroToSeven };

// Applies one step and corrects the result by at most one turn. Wrap360 keeps 0 to 360, so 355 +
// 10 gives 5, 3 - 10 gives 353, and 350 + 10 stays 360, which ApText shows as 0. NotBelowZero
// floors at 0, and ZeroToSeven clamps, so 7 + 1 stays 7.
int Step(int value, int step, Limit limit) {
  const int v = value + step;
  switch (limit) {
    case Limit::Wrap360:
      return v > 360 ? v - 360 : v < 0 ? v + 360 : v;
    case Limit::NotBelowZero:
      return v < 0 ? 0 : v;
    case Limit::ZeroToSeven:
      return v < 0 ? 0 : v > 7 ? 7 : v;
  }
  // Reached only for a limit holding none of the three enumerators; the value then goes back
  // unchanged.
  return v;
}

constexpr int Margin = 12;
// Rows are 30 pixels apart and 26 high, leaving a 4-pixel gap.
constexpr int RowTop = 10, RowPitch = 30, RowHeight = 26;
constexpr int ArrowWidth = 22;
constexpr int CloseWidth = 80;

// Row 3's top is at 10 + 3 * 30 = 100.
int RowY(int row) { return RowTop + row * RowPitch; }

void Label(std::vector<ItemSpec>& items, const char* text, int x, int row, int w) {
  // Labels all take id 0; no handler is attached to them.
  items.push_back({0, ItemKind::Label, text, x, RowY(row), w, RowHeight});
}

// An arrow pair: up on top, down below, in one row's height.
void Arrows(std::vector<ItemSpec>& items, int up, int down, int x, int row) {
  // The two buttons split one row's 26 pixels into two halves of 13.
  items.push_back({up, ItemKind::Button, "@8>", x, RowY(row), ArrowWidth, RowHeight / 2});
  items.push_back({down, ItemKind::Button, "@2>", x, RowY(row) + RowHeight / 2, ArrowWidth, RowHeight / 2});
}

void CloseButton(std::vector<ItemSpec>& items, int id, int width, int row) {
  // Centred horizontally: in the 320-wide autopilot window, x is (320 - 80) / 2 = 120.
  items.push_back({id, ItemKind::Button, "Close", (width - CloseWidth) / 2, RowY(row), CloseWidth, RowHeight});
}

// The window height leaves 8 pixels below the last row; Height(9) is 10 + 9 * 30 + 8 = 288.
int Height(int rows) { return RowY(rows) + 8; }

// ---- Autopilot ----------------------------------------------------------------------------

struct ApValue {
  const char* label;
  int item;
  // Read as a double and rounded through Whole for display; the command takes an int.
  int reported;  // double
  int command;
  int bigStep, smallStep;  // left and right arrows
  Limit limit;
  const char* format;
  int hold;
};

// The left arrows step by bigStep and the right ones by smallStep. Heading wraps at 360, while
// altitude and speed stop at 0; each format pads its value and ends with a space.
constexpr std::array<ApValue, 3> ApValues{{
    {"Heading", ItemApHeading, VarMcpHeading, VarMcpHeadingSet, 10, 1, Limit::Wrap360, "%3d ", VarHeadingHold},
    {"Altitude", ItemApAltitude, VarMcpAltitude, VarMcpAltitudeSet, 1000, 100, Limit::NotBelowZero, "%5d ",
     VarAltitudeHold},
    {"Speed", ItemApSpeed, VarMcpSpeed, VarMcpSpeedSet, 10, 1, Limit::NotBelowZero, "%3d ", VarSpeedHold},
}};

// What ticking or unticking a box does.
enum class TickRule {
  Command,  // the command variable takes the tick state
  Hold,     // the variable takes the tick state when it differs
  Toga,     // engages only with flaps out; unticking disengages
  Armed,    // the tick state; unticking also drops the engaged mode
};

struct ApTick {
  const char* label;
  int item;
  int shown;
  int command;
  TickRule rule;
  int engaged = -1;           // Armed: the mode unticking drops
  bool onChangeOnly = false;  // the box follows the variable only when that changes
};

constexpr std::array<ApTick, 11> ApTicks{{
    {"Hold", ItemApHeading + HoldOffset, VarHeadingHold, VarHeadingHold, TickRule::Hold},
    {"Hold", ItemApAltitude + HoldOffset, VarAltitudeHold, VarAltitudeHold, TickRule::Hold},
    {"Hold", ItemApSpeed + HoldOffset, VarSpeedHold, VarSpeedHold, TickRule::Hold},
    {"Flight Dir", ItemApFlightDir, VarFlightDirectorOn, VarFlightDirectorSet, TickRule::Command, -1, true},
    {"Autopilot", ItemApAutopilot, VarAutopilotEngaged, VarAutopilotMasterSet, TickRule::Command, -1, true},
    {"Thrust Arm", ItemApThrustArm, VarAutothrottleArmed, VarAutothrottleArmSet, TickRule::Command},
    {"App", ItemApApp, VarApproachHold, VarApproachCommand, TickRule::Command},
    {"Loc", ItemApLoc, VarNavHold, VarNavHoldCommand, TickRule::Command},
    {"TO/GA", ItemApToga, VarTogaEngaged, VarTogaEngaged, TickRule::Toga},
    {"VNAV", ItemApVnav, VarVnavArmed, VarVnavArmed, TickRule::Armed, VarVnavEngaged},
    {"LNAV", ItemApLnav, VarLnavArmed, VarLnavArmed, TickRule::Armed, VarLnavEngaged},
}};

// A value stepped with the arrows shows the stepped value until the simulator reports it,
// or until ten refreshes (one count for all three) have passed without it.
constexpr int EditRefreshes = 10;

// A value the user stepped, shown in place of the reported one while edited is set.
struct Edit {
  bool edited = false;
  int value = 0;
};

// Shared by the arrow handlers on the window thread and by RefreshAutopilot on its refresh thread;
// both touch it only under HubStateMutex.
struct AutopilotState {
  std::array<Edit, ApValues.size()> edits;
  // One counter for all three values; only an arrow press resets it.
  int refreshesSinceEdit = 0;
  std::array<int, ApTicks.size()> lastSeen{};  // for the boxes that follow changes only
  // False until the first refresh, so that refresh sets every box once before any box starts
  // following changes only.
  bool seenOnce = false;
};
AutopilotState Ap;

// The edited value if there is one, else the reported double rounded through Whole.
int ShownApValue(size_t i) { return Ap.edits[i].edited ? Ap.edits[i].value : Whole(ApValues[i].reported); }

std::string ApText(size_t i, int value) {
  // Step can leave a heading at exactly 360, which is shown as 0.
  if (ApValues[i].limit == Limit::Wrap360 && value == 360) value = 0;
  return Format(ApValues[i].format, value);
}

DialogSpec AutopilotSpec() {
  constexpr int Width = 320;
  // Nine rows: three values, minimums, four rows of ticks and the close button, so the height is
  // Height(9).
  DialogSpec spec{115, "Autopilot", Width, Height(9), {}, "autopilot"};
  auto& items = spec.items;
  for (size_t i = 0; i < ApValues.size(); ++i) {
    const int row = static_cast<int>(i);
    const ApValue& v = ApValues[i];
    Label(items, v.label, Margin, row, 80);
    items.push_back({v.item, ItemKind::Text, "", 95, RowY(row), 70, RowHeight});
    Arrows(items, v.item + LeftUp, v.item + LeftDown, 170, row);
    Arrows(items, v.item + RightUp, v.item + RightDown, 170 + ArrowWidth + 4, row);
  }
  Label(items, "Minimums", Margin, 3, 80);
  items.push_back({ItemApMinimums, ItemKind::Text, "", 95, RowY(3), 70, RowHeight});
  for (size_t i = 0; i < ApTicks.size(); ++i) {
    const ApTick& t = ApTicks[i];
    // The first three ticks are holds, placed at x 230 in their value's row. The other eight fill
    // two columns from row 4: n = 0 goes to row 4 at x 12, n = 1 to row 4 at x 162, and so on down
    // to LNAV, n = 7, in row 7 at x 162.
    if (i < ApValues.size()) {  // beside its value
      items.push_back({t.item, ItemKind::Tick, t.label, 230, RowY(static_cast<int>(i)), 80, RowHeight});
    } else {
      const int n = static_cast<int>(i - ApValues.size());
      items.push_back({t.item, ItemKind::Tick, t.label, Margin + (n % 2) * 150, RowY(4 + n / 2), 140, RowHeight});
    }
  }
  CloseButton(items, ItemApClose, Width, 8);
  return spec;
}

// Steps from the shown value, so repeated clicks build on one another before the simulator
// reports. With heading reported as 355, a big up step gives 365, wrapped to 5; "  5 " shows at
// once and 5 is sent. The refresh counter restarts for all three values.
void ApArrow(Dialog& d, size_t i, int step) {
  std::lock_guard lock(HubStateMutex);
  const int value = Step(ShownApValue(i), step, ApValues[i].limit);
  Ap.edits[i] = {true, value};
  Ap.refreshesSinceEdit = 0;
  d.SetText(ApValues[i].item, ApText(i, value));
  SetHubIntAndSend(ApValues[i].command, value);
}

void ApTickPressed(Dialog& d, const ApTick& t) {
  // The tick state is read from the box before the lock is taken.
  const bool on = d.Checked(t.item);
  std::lock_guard lock(HubStateMutex);
  const int32_t now = GetHubInt(t.shown);
  switch (t.rule) {
    case TickRule::Command:
      SetHubIntAndSend(t.command, on);
      break;
    case TickRule::Hold:
      // A hold is sent only when the box and the variable disagree.
      if ((now != 0) != on) SetHubIntAndSend(t.command, on);
      break;
    case TickRule::Toga:
      // TO/GA is sent only when the flaps detent is non-zero and it is not already engaged. When
      // nothing is sent, the next refresh puts the box back to the variable, since this box does
      // not follow changes only.
      if (on && GetHubInt(VarFlapsDetent) != 0 && now == 0) SetHubIntAndSend(t.command, 1);
      if (!on && now != 0) SetHubIntAndSend(t.command, 0);
      break;
    case TickRule::Armed:
      SetHubIntAndSend(t.command, on);
      // Unticking an armed mode also sends 0 to its engaged variable.
      if (!on) SetHubIntAndSend(t.engaged, 0);
      break;
  }
}

// The lambdas hold d by reference and t by address. Each t lies in the constexpr ApTicks table,
// and each d lives in the static Made below, so neither goes away while the handlers can run.
void WireAutopilot(Dialog& d) {
  for (size_t i = 0; i < ApValues.size(); ++i) {
    const ApValue& v = ApValues[i];
    d.OnButton(v.item + LeftUp, [&d, i, s = v.bigStep] { ApArrow(d, i, s); });
    d.OnButton(v.item + LeftDown, [&d, i, s = v.bigStep] { ApArrow(d, i, -s); });
    d.OnButton(v.item + RightUp, [&d, i, s = v.smallStep] { ApArrow(d, i, s); });
    d.OnButton(v.item + RightDown, [&d, i, s = v.smallStep] { ApArrow(d, i, -s); });
  }
  for (const ApTick& t : ApTicks) d.OnButton(t.item, [&d, &t] { ApTickPressed(d, t); });
}

}  // namespace

// Runs on the autopilot's refresh thread under HubStateMutex. An edit is dropped as soon as the
// reported value equals it; edits still pending count a refresh, and the tenth such refresh drops
// all of them. At one refresh every 333 ms, a heading stepped to 5 that the simulator keeps
// reporting as 355 goes back to 355 after about 3.3 s.
void RefreshAutopilot() {
  Dialog& d = UtilityWindows().autopilot;
  std::lock_guard lock(HubStateMutex);
  bool pending = false;
  for (size_t i = 0; i < ApValues.size(); ++i) {
    Edit& e = Ap.edits[i];
    if (e.edited && e.value == Whole(ApValues[i].reported)) e.edited = false;
    pending = pending || e.edited;
  }
  // The counter moves only while something is pending, because && skips the increment otherwise.
  if (pending && ++Ap.refreshesSinceEdit >= EditRefreshes) Ap.edits = {};
  for (size_t i = 0; i < ApValues.size(); ++i) d.SetText(ApValues[i].item, ApText(i, ShownApValue(i)));
  d.SetText(ItemApMinimums, Format("%4d ", GetHubInt(VarMinimums)));
  for (size_t i = 0; i < ApTicks.size(); ++i) {
    const ApTick& t = ApTicks[i];
    const int32_t now = GetHubInt(t.shown);
    // Flight Dir and Autopilot follow the variable only when it changes, so a box the user just
    // clicked keeps its tick until the simulator reports a new value.
    if (t.onChangeOnly && Ap.seenOnce && now == Ap.lastSeen[i]) continue;
    Ap.lastSeen[i] = now;
    d.SetChecked(t.item, now != 0);
  }
  // From here on, boxes that follow changes only are compared with lastSeen.
  Ap.seenOnce = true;
}

namespace {

// ---- Nav Display --------------------------------------------------------------------------

struct NdColumn {
  const char* heading;
  int base;
  int mode, range;
  int course, courseSet;
  // Items and variables match position for position with NdMapItems and NdMapLabels.
  std::array<int, 3> map;       // airports, stations, waypoints
  std::array<int, 2> adf, vor;  // pointer 1, pointer 2
};

constexpr std::array<NdColumn, 2> NdColumns{{
    {"Captain",
     ItemNdCaptain,
     VarCaptNdMode,
     VarCaptNdRange,
     VarCourse1,
     VarCourse1Set,
     {VarCaptShowAirports, VarCaptShowStations, VarCaptShowWaypoints},
     {VarCaptPointer1Adf, VarCaptPointer2Adf},
     {VarCaptPointer1Vor, VarCaptPointer2Vor}},
    {"First Officer",
     ItemNdFirstOfficer,
     VarFoNdMode,
     VarFoNdRange,
     VarCourse2,
     VarCourse2Set,
     {VarFoShowAirports, VarFoShowStations, VarFoShowWaypoints},
     {VarFoPointer1Adf, VarFoPointer2Adf},
     {VarFoPointer1Vor, VarFoPointer2Vor}},
}};

constexpr std::array<int, 3> NdMapItems{NdAirports, NdStations, NdWaypoints};
constexpr std::array<const char*, 3> NdMapLabels{"Airports", "Nav Aids", "Waypoints"};
constexpr std::array<int, 2> NdAdfItems{NdPointer1Adf, NdPointer2Adf};
constexpr std::array<int, 2> NdVorItems{NdPointer1Vor, NdPointer2Vor};

// Mode and range values 0 to 7 index these texts.
constexpr std::array<const char*, 8> NdModeTexts{"Exp Map",      "Exp Map Arc",  "Exp Vor",      "Exp APP",
                                                 "Centered VOR", "Centered Map", "Centered APP", "Plan Mode"};
constexpr std::array<const char*, 8> NdRangeTexts{"5 NM",  "10 NM",  "20 NM",  "40 NM",
                                                  "80 NM", "160 NM", "320 NM", "640 NM"};

// Mode and range are indexes into the tables above; a value another writer put outside
// them shows blank instead of reading past the table.
const char* NdText(const std::array<const char*, 8>& texts, int32_t value) {
  // Returns the text for 0 to 7; any other value, -1 or 8 for instance, gives an empty string.
  return value >= 0 && value < static_cast<int32_t>(texts.size()) ? texts[static_cast<size_t>(value)] : "";
}

// Course edits per column. Unlike the autopilot's, they have no refresh limit; RefreshNavDisplay
// alone ends them.
struct NdState {
  std::array<Edit, NdColumns.size()> courses;
};
NdState Nd;

DialogSpec NavDisplaySpec() {
  constexpr int ColumnWidth = 240;
  constexpr int Width = 2 * ColumnWidth;
  // Two columns of 240 pixels each and ten rows, the last holding the close button.
  DialogSpec spec{113, "Nav Display", Width, Height(10), {}, "navdisp"};
  auto& items = spec.items;
  for (size_t c = 0; c < NdColumns.size(); ++c) {
    const NdColumn& col = NdColumns[c];
    // Column 0 starts at x 12 and column 1 at x 252.
    const int x = Margin + static_cast<int>(c) * ColumnWidth;
    const int b = col.base;
    Label(items, col.heading, x, 0, 200);
    Label(items, "Mode", x, 1, 50);
    items.push_back({b + NdMode, ItemKind::Text, "", x + 55, RowY(1), 110, RowHeight});
    items.push_back({b + NdModeNext, ItemKind::Button, "+", x + 170, RowY(1), ArrowWidth, RowHeight});
    Label(items, "Range", x, 2, 50);
    items.push_back({b + NdRange, ItemKind::Text, "", x + 55, RowY(2), 110, RowHeight});
    Arrows(items, b + NdRange + LeftUp, b + NdRange + LeftDown, x + 170, 2);
    Label(items, "OBS", x, 3, 50);
    items.push_back({b + NdObs, ItemKind::Text, "", x + 55, RowY(3), 110, RowHeight});
    Arrows(items, b + NdObs + LeftUp, b + NdObs + LeftDown, x + 170, 3);
    Arrows(items, b + NdObs + RightUp, b + NdObs + RightDown, x + 170 + ArrowWidth + 4, 3);
    for (size_t m = 0; m < NdMapItems.size(); ++m) {
      items.push_back(
          {b + NdMapItems[m], ItemKind::Tick, NdMapLabels[m], x, RowY(4 + static_cast<int>(m)), 200, RowHeight});
    }
    for (size_t p = 0; p < 2; ++p) {
      const int row = 7 + static_cast<int>(p);
      // Only the first pointer row is labelled; the second row's ticks sit under ADF and VOR
      // without text.
      items.push_back({b + NdAdfItems[p], ItemKind::Tick, p == 0 ? "ADF" : "", x, RowY(row), 70, RowHeight});
      items.push_back({b + NdVorItems[p], ItemKind::Tick, p == 0 ? "VOR" : "", x + 80, RowY(row), 70, RowHeight});
    }
  }
  CloseButton(items, ItemNdClose, Width, 9);
  return spec;
}

void NdModeNextPressed(const NdColumn& col) {
  std::lock_guard lock(HubStateMutex);
  const int32_t mode = GetHubInt(col.mode);
  // Cycles 0 through 7, then back to 0; any value outside 0 to 6, such as 7 or -5, goes to 0.
  SetHubIntAndSend(col.mode, mode >= 0 && mode < 7 ? mode + 1 : 0);
}

void NdRangeArrow(const NdColumn& col, int step) {
  std::lock_guard lock(HubStateMutex);
  // Range steps by one and is clamped to 0 to 7, matching NdRangeTexts.
  SetHubIntAndSend(col.range, Step(GetHubInt(col.range), step, Limit::ZeroToSeven));
}

// The refresh sends the stepped course until the simulator reports it.
void NdObsArrow(Dialog& d, size_t c, int step) {
  // Nothing is sent here. The stepped course builds on a pending edit, so course 5 stepped down by
  // 10 gives -5, wrapped to 355.
  std::lock_guard lock(HubStateMutex);
  Edit& e = Nd.courses[c];
  e.value = Step(e.edited ? e.value : Whole(NdColumns[c].course), step, Limit::Wrap360);
  e.edited = true;
  d.SetText(NdColumns[c].base + NdObs, Format("%5d ", e.value));
}

void NdMapTicked(Dialog& d, const NdColumn& col, size_t m) {
  const bool on = d.Checked(col.base + NdMapItems[m]);
  std::lock_guard lock(HubStateMutex);
  // Sends only when the box and the variable disagree.
  if ((GetHubInt(col.map[m]) != 0) != on) SetHubIntAndSend(col.map[m], on);
}

// ADF and VOR of one pointer exclude each other.
void NdPointerTicked(Dialog& d, const NdColumn& col, size_t p, bool adf) {
  const int item = col.base + (adf ? NdAdfItems[p] : NdVorItems[p]);
  const int other = col.base + (adf ? NdVorItems[p] : NdAdfItems[p]);
  const bool on = d.Checked(item);
  std::lock_guard lock(HubStateMutex);
  // Ticking one kind sends 1 for it, then 0 for the other kind of the same pointer, and unticks
  // the other's box. Unticking sends 0 for this kind alone.
  SetHubIntAndSend(adf ? col.adf[p] : col.vor[p], on);
  if (on) {
    SetHubIntAndSend(adf ? col.vor[p] : col.adf[p], 0);
    d.SetChecked(other, false);
  }
}

void WireNavDisplay(Dialog& d) {
  for (size_t c = 0; c < NdColumns.size(); ++c) {
    const NdColumn& col = NdColumns[c];
    const int b = col.base;
    d.OnButton(b + NdModeNext, [&col] { NdModeNextPressed(col); });
    // Range has only the left arrow pair, stepping by 1; OBS steps by 10 on the left and by 1 on
    // the right.
    d.OnButton(b + NdRange + LeftUp, [&col] { NdRangeArrow(col, 1); });
    d.OnButton(b + NdRange + LeftDown, [&col] { NdRangeArrow(col, -1); });
    d.OnButton(b + NdObs + LeftUp, [&d, c] { NdObsArrow(d, c, 10); });
    d.OnButton(b + NdObs + LeftDown, [&d, c] { NdObsArrow(d, c, -10); });
    d.OnButton(b + NdObs + RightUp, [&d, c] { NdObsArrow(d, c, 1); });
    d.OnButton(b + NdObs + RightDown, [&d, c] { NdObsArrow(d, c, -1); });
    for (size_t m = 0; m < NdMapItems.size(); ++m) {
      d.OnButton(b + NdMapItems[m], [&d, &col, m] { NdMapTicked(d, col, m); });
    }
    for (size_t p = 0; p < 2; ++p) {
      d.OnButton(b + NdAdfItems[p], [&d, &col, p] { NdPointerTicked(d, col, p, true); });
      d.OnButton(b + NdVorItems[p], [&d, &col, p] { NdPointerTicked(d, col, p, false); });
    }
  }
}

}  // namespace

// Runs on the Nav Display's refresh thread under HubStateMutex. While an edited course differs
// from the reported one, it is sent again on every refresh, about three times a second, and shown
// in place of the reported value. Once they match, or when nothing is edited, the edit is cleared
// and the reported course shows.
void RefreshNavDisplay() {
  Dialog& d = UtilityWindows().navDisplay;
  std::lock_guard lock(HubStateMutex);
  for (size_t c = 0; c < NdColumns.size(); ++c) {
    const NdColumn& col = NdColumns[c];
    const int b = col.base;
    d.SetText(b + NdMode, NdText(NdModeTexts, GetHubInt(col.mode)));
    d.SetText(b + NdRange, NdText(NdRangeTexts, GetHubInt(col.range)));
    Edit& e = Nd.courses[c];
    const int reported = Whole(col.course);
    if (e.edited && e.value != reported) {
      SetHubIntAndSend(col.courseSet, e.value);
    } else {
      e.edited = false;
    }
    d.SetText(b + NdObs, Format("%5d ", e.edited ? e.value : reported));
    // Map and pointer boxes are set from their variables on every refresh, overriding any click
    // the variables do not bear out.
    for (size_t m = 0; m < NdMapItems.size(); ++m) d.SetChecked(b + NdMapItems[m], GetHubInt(col.map[m]) != 0);
    for (size_t p = 0; p < 2; ++p) {
      d.SetChecked(b + NdAdfItems[p], GetHubInt(col.adf[p]) != 0);
      d.SetChecked(b + NdVorItems[p], GetHubInt(col.vor[p]) != 0);
    }
  }
}

namespace {

// ---- Radios -------------------------------------------------------------------------------

struct Radio {
  const char* label;
  int item;
  int active, standby;
  int swap;  // -1: the frequencies are not buttons
  int coarseUp, coarseDown, fineUp, fineDown;
  bool adf;  // kHz in tenths; the arrows carry their step
};

// The ADF rows use one Up and one Down variable for both arrow pairs; ArrowValue's value sets the
// size of the step.
constexpr std::array<Radio, 6> Radios{{
    {"COM1", ItemCom1, VarCom1Frequency, VarCom1StandbyFrequency, VarCom1Swap, VarCom1CoarseUp, VarCom1CoarseDown,
     VarCom1FineUp, VarCom1FineDown, false},
    {"COM2", ItemCom2, VarCom2Frequency, VarCom2StandbyFrequency, VarCom2Swap, VarCom2CoarseUp, VarCom2CoarseDown,
     VarCom2FineUp, VarCom2FineDown, false},
    {"NAV1", ItemNav1, VarNav1Frequency, VarNav1StandbyFrequency, VarNav1Swap, VarNav1CoarseUp, VarNav1CoarseDown,
     VarNav1FineUp, VarNav1FineDown, false},
    {"NAV2", ItemNav2, VarNav2Frequency, VarNav2StandbyFrequency, VarNav2Swap, VarNav2CoarseUp, VarNav2CoarseDown,
     VarNav2FineUp, VarNav2FineDown, false},
    {"ADF1", ItemAdf1, VarAdf1Frequency, VarAdf1StandbyFrequency, -1, VarAdf1Up, VarAdf1Down, VarAdf1Up, VarAdf1Down,
     true},
    {"ADF2", ItemAdf2, VarAdf2Frequency, VarAdf2StandbyFrequency, -1, VarAdf2Up, VarAdf2Down, VarAdf2Up, VarAdf2Down,
     true},
}};

// What an arrow sends: COM and NAV commands ignore it; ADF steps by it, Shift for more.
int32_t ArrowValue(const Radio& r, bool coarse, bool shift) {
  // ADF frequencies are kept in tenths of a kHz, so coarse steps by 100 (10 kHz), or 1000 (100
  // kHz) with Shift, and fine steps by 1 (0.1 kHz), or 10 (1 kHz) with Shift. COM and NAV arrows
  // send 0.
  if (!r.adf) return 0;
  if (coarse) return shift ? 1000 : 100;
  return shift ? 10 : 1;
}

std::string Frequency(const Radio& r, int var) {
  // An ADF value of 3505 shows as "  350.5 "; COM and NAV show the reported double with three
  // decimals.
  return r.adf ? Format("%7.1f ", GetHubInt(var) / 10.0) : Format("%7.3f ", GetHubDouble(var));
}

DialogSpec RadiosSpec() {
  constexpr int Width = 310;
  DialogSpec spec{114, "Radios", Width, Height(7), {}, "radios"};
  auto& items = spec.items;
  for (size_t i = 0; i < Radios.size(); ++i) {
    const Radio& r = Radios[i];
    const int row = static_cast<int>(i);
    // Rows with a swap variable make their frequencies clickable buttons; the ADF rows get plain
    // text.
    const ItemKind kind = r.swap >= 0 ? ItemKind::Button : ItemKind::Text;
    Label(items, r.label, Margin, row, 50);
    items.push_back({r.item, kind, "", 65, RowY(row), 85, RowHeight});
    Arrows(items, r.item + LeftUp, r.item + LeftDown, 155, row);
    Arrows(items, r.item + RightUp, r.item + RightDown, 155 + ArrowWidth + 4, row);
    items.push_back({r.item + RadioStandby, kind, "", 210, RowY(row), 85, RowHeight});
  }
  CloseButton(items, ItemRadiosClose, Width, 6);
  return spec;
}

void RadioSend(int var, int32_t value) {
  std::lock_guard lock(HubStateMutex);
  SetHubIntAndSend(var, value);
}

void WireRadios(Dialog& d) {
  for (const Radio& r : Radios) {
    if (r.swap >= 0) {
      // Clicking either frequency sends the swap with value 0.
      d.OnButton(r.item, [&r] { RadioSend(r.swap, 0); });
      d.OnButton(r.item + RadioStandby, [&r] { RadioSend(r.swap, 0); });
    }
    // The handler receives whether Shift was held, which ArrowValue turns into the step.
    d.OnButtonShift(r.item + LeftUp, [&r](bool shift) { RadioSend(r.coarseUp, ArrowValue(r, true, shift)); });
    d.OnButtonShift(r.item + LeftDown, [&r](bool shift) { RadioSend(r.coarseDown, ArrowValue(r, true, shift)); });
    d.OnButtonShift(r.item + RightUp, [&r](bool shift) { RadioSend(r.fineUp, ArrowValue(r, false, shift)); });
    d.OnButtonShift(r.item + RightDown, [&r](bool shift) { RadioSend(r.fineDown, ArrowValue(r, false, shift)); });
  }
}

}  // namespace

// Runs on the radios' refresh thread under HubStateMutex and only sets texts.
void RefreshRadios() {
  Dialog& d = UtilityWindows().radios;
  std::lock_guard lock(HubStateMutex);
  for (const Radio& r : Radios) {
    d.SetText(r.item, Frequency(r, r.active));
    d.SetText(r.item + RadioStandby, Frequency(r, r.standby));
  }
}

namespace {

// ---- Status -------------------------------------------------------------------------------

struct StatusRow {
  const char* label;
  int item;
  int var;
  // Formats the row's variable; each function below reads it as int or double to suit.
  std::string (*show)(int var);
};

// Truncates without the 0.01 bias Whole adds; the speed row uses this same three-digit format.
std::string Degrees(int var) { return Format("%3d ", static_cast<int>(GetHubDouble(var))); }
std::string Feet(int var) { return Format("%5d ", static_cast<int>(GetHubDouble(var))); }
std::string Detent(int var) { return Format("detent %d ", GetHubInt(var)); }
// 0 shows UP and any other value DOWN.
std::string Gear(int var) { return GetHubInt(var) == 0 ? "UP" : "DOWN"; }
std::string Inches(int var) { return Format("%5.2f ", GetHubDouble(var)); }
std::string Pause(int var) { return GetHubInt(var) != 0 ? "OFF " : "ON "; }
std::string Count(int var) { return Format("%5d ", GetHubInt(var)); }

constexpr std::array<StatusRow, 11> StatusRows{{
    {"Heading", ItemStHeading, VarHeading, Degrees},
    {"Altitude", ItemStAltitude, VarAltitude, Feet},
    {"Speed", ItemStSpeed, VarIndicatedAirspeed, Degrees},
    {"Flaps", ItemStFlaps, VarFlapsDetent, Detent},
    {"Gear", ItemStGear, VarGearLever, Gear},
    {"Barometer", ItemStBarometer, VarAltimeterSetting, Inches},
    {"Pause", ItemStPause, VarPauseDisplay, Pause},
    {"Frame Rates", ItemStFrameRates, VarShowFrameStats, Count},
    {"Net Stats", ItemStNetStats, VarShowNetStats, Count},
    {"Tot C Msgs", ItemStTotalMsgs, VarTotalMessages, Count},
    {"Missed C Msgs", ItemStMissedMsgs, VarMissedMessages, Count},
}};

DialogSpec StatusSpec() {
  constexpr int Width = 240;
  const int rows = static_cast<int>(StatusRows.size());
  // Eleven rows plus the close button's row.
  DialogSpec spec{107, "Status", Width, Height(rows + 1), {}, "status"};
  auto& items = spec.items;
  for (int row = 0; row < rows; ++row) {
    const StatusRow& s = StatusRows[static_cast<size_t>(row)];
    Label(items, s.label, Margin, row, 110);
    items.push_back({s.item, ItemKind::Text, "", 125, RowY(row), 100, RowHeight});
  }
  CloseButton(items, ItemStatusClose, Width, rows);
  return spec;
}

}  // namespace

void RefreshStatus() {
  Dialog& d = UtilityWindows().status;
  std::lock_guard lock(HubStateMutex);
  for (const StatusRow& s : StatusRows) d.SetText(s.item, s.show(s.var));
}

// ---- The windows and their refresh threads -------------------------------------------------

namespace {

// A refresh thread waits 3 s before its first refresh, then refreshes about three times a second.
constexpr std::chrono::milliseconds FirstRefresh{3000};
constexpr std::chrono::milliseconds RefreshEvery{333};

// Guards Stopping and InjectedWait.
std::mutex WaitMutex;
std::condition_variable WaitWake;
// Once set, never cleared: after StopThreads, Wait returns false at once and Open starts no
// thread.
bool Stopping = false;
RefreshWait InjectedWait;

// Returns false to end the loop once stopping is set. An injected wait is copied and called with
// the lock released, so SetRefreshWait and StopThreads can take the lock meanwhile; a stop during
// that wait is seen on the next call. Otherwise it sleeps until the time is up or a stop is
// signalled.
bool Wait(std::chrono::milliseconds ms) {
  std::unique_lock lock(WaitMutex);
  if (Stopping) return false;
  if (InjectedWait) {
    RefreshWait wait = InjectedWait;
    lock.unlock();
    return wait(ms);
  }
  return !WaitWake.wait_for(lock, ms, [] { return Stopping; });
}

// One utility window: its dialog, its refresh function, a flag that starts its thread at most
// once, and that thread.
struct Window {
  Dialog& dialog;
  void (*refresh)();
  std::once_flag started;
  std::thread thread;
};

// Sets Stopping under the lock and wakes every waiter, then joins each thread that was started;
// windows never opened have no joinable thread and are skipped.
void StopThreads(std::array<Window, 4>& windows) {
  {
    std::lock_guard lock(WaitMutex);
    Stopping = true;
  }
  WaitWake.notify_all();
  for (Window& w : windows) {
    if (w.thread.joinable()) w.thread.join();
  }
}

struct Made {
  // Declared before windows, so the dialogs are built before the references to them below, since
  // members are built in declaration order.
  UtilityDialogs dialogs{Dialog(AutopilotSpec()), Dialog(NavDisplaySpec()), Dialog(RadiosSpec()), Dialog(StatusSpec())};
  std::array<Window, 4> windows{{{dialogs.autopilot, RefreshAutopilot, {}, {}},
                                 {dialogs.navDisplay, RefreshNavDisplay, {}, {}},
                                 {dialogs.radios, RefreshRadios, {}, {}},
                                 {dialogs.status, RefreshStatus, {}, {}}}};

  // Wires each window's controls, Status having none besides Close, then places the four windows.
  // Both the Close button and the window's own close only hide the dialog.
  Made() {
    WireAutopilot(dialogs.autopilot);
    WireNavDisplay(dialogs.navDisplay);
    WireRadios(dialogs.radios);
    constexpr std::array<int, 4> closeItems{ItemApClose, ItemNdClose, ItemRadiosClose, ItemStatusClose};
    constexpr std::array<WindowPlace, 4> places{AutopilotPlace, NavDisplayPlace, RadiosPlace, StatusPlace};
    for (size_t i = 0; i < windows.size(); ++i) {
      Dialog& d = windows[i].dialog;
      d.Move(places[i].x, places[i].y);
      d.OnButton(closeItems[i], [&d] { d.Show(false); });
      d.OnClose([&d] { d.Show(false); });
    }
  }
  // The body runs before the members are destroyed, so every refresh thread is joined while its
  // dialog still exists.
  ~Made() { StopThreads(windows); }
};

// Built on first use; a function-local static is initialised exactly once even if several threads
// call this together.
Made& Windows() {
  static Made made;
  return made;
}

void RefreshLoop(Window& w) {
  // Returns without a refresh if stopping begins during the first wait. A hidden window is not
  // refreshed, but its thread keeps waking until the stop.
  if (!Wait(FirstRefresh)) return;
  do {
    if (w.dialog.Visible()) w.refresh();
  } while (Wait(RefreshEvery));
}

void Open(Window& w) {
  // The thread is created while WaitMutex is held. A StopThreads that sets Stopping first means no
  // thread is made, and one that sets it afterwards finds the thread already stored and joins it.
  std::call_once(w.started, [&w] {
    std::lock_guard lock(WaitMutex);
    if (!Stopping) w.thread = std::thread(RefreshLoop, std::ref(w));
  });
  // Shows the window on every call, including the first and any after a stop.
  w.dialog.Show(true);
}

}  // namespace

// Builds the windows and their wiring on the first call.
UtilityDialogs& UtilityWindows() { return Windows().dialogs; }

std::vector<Dialog*> UtilityDialogList() {
  UtilityDialogs& d = UtilityWindows();
  return {&d.autopilot, &d.navDisplay, &d.radios, &d.status};
}

// The indexes follow the order of Made's windows array: autopilot, Nav Display, radios, status.
void OpenAutopilotWindow() { Open(Windows().windows[0]); }
void OpenNavDisplayWindow() { Open(Windows().windows[1]); }
void OpenRadiosWindow() { Open(Windows().windows[2]); }
void OpenStatusWindow() { Open(Windows().windows[3]); }

// Replaces the wait every refresh thread uses, taking effect on each thread's next wait; an empty
// function restores the timed wait.
void SetRefreshWait(RefreshWait wait) {
  std::lock_guard lock(WaitMutex);
  InjectedWait = std::move(wait);
}

// Stops for good: Stopping is never reset, so later opens show windows that are never refreshed.
void StopUtilityWindows() { StopThreads(Windows().windows); }

}  // namespace hub
