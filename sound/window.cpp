/*
 * Lays out the master window's dialog from the sound count and fills its slot rows from the
 * configuration. MasterDialogSpec places a heading row, one row of six controls per slot, and a
 * bottom line of status, trend, run-time and reset items. FillSlots then writes each configured
 * slot's texts and name colour into the dialog, reaching every control through SlotItem.
 */
#include "sound/window.h"

#include <string>

namespace sound {

namespace dlg = platform::dialog;

namespace {

constexpr int RowHeight = 26, Top = 34, Left = 10;
constexpr int Widths[ControlsPerSlot] = {172, 160, 64, 64, 54, 54};
constexpr const char* Headings[ControlsPerSlot] = {"Sound", "File", "Altitude", "Height", "Dir", "Time"};

// Rounds the count up to a template's row count: 3 sounds give 5 rows, 12 give 15, and anything
// above 15 gives 20.
int RowsFor(int sounds) { return sounds <= 5 ? 5 : sounds <= 10 ? 10 : sounds <= 15 ? 15 : 20; }
// Each column takes its width plus a 6-unit gap, so a row is 568 + 6*6 = 604 wide.
int WidthOfRow() {
  int w = 0;
  for (int c : Widths) w += c + 6;
  return w;
}

}  // namespace

int TemplateFor(int sounds) { return sounds <= 5 ? 102 : sounds <= 10 ? 103 : sounds <= 15 ? 105 : 104; }
int StatusItemFor(int sounds) { return sounds <= 10 ? 1066 : sounds <= 15 ? 1095 : 1125; }
int RunTimeItemFor(int sounds) { return sounds <= 5 ? 1034 : sounds <= 10 ? 1063 : sounds <= 15 ? 1093 : 1123; }
int ResetButtonFor(int sounds) { return sounds <= 5 ? 1126 : sounds <= 10 ? 1127 : sounds <= 15 ? 1128 : 1129; }
// Slot 2's height text (control 3) is 1001 + 12 + 3 = 1016.
int SlotItem(int slot, int control) { return FirstSlotItem + ControlsPerSlot * slot + control; }

dlg::DialogSpec MasterDialogSpec(int sounds) {
  dlg::DialogSpec spec;
  spec.id = TemplateFor(sounds);
  spec.title = "Qel Sound";
  spec.windowClass = "chimebox";
  const int rows = RowsFor(sounds);
  spec.width = Left * 2 + WidthOfRow();
  int x = Left;
  for (int c = 0; c < ControlsPerSlot; ++c) {
    spec.items.push_back({0, dlg::ItemKind::Label, Headings[c], x, 8, Widths[c], 22});
    x += Widths[c] + 6;
  }
  for (int row = 0; row < rows; ++row) {
    x = Left;
    const int y = Top + row * RowHeight;
    for (int c = 0; c < ControlsPerSlot; ++c) {
      const dlg::ItemKind kind = c == 0 ? dlg::ItemKind::Button : dlg::ItemKind::Text;
      spec.items.push_back({SlotItem(row, c), kind, "", x, y, Widths[c], RowHeight - 4});
      x += Widths[c] + 6;
    }
  }
  // The bottom line sits 10 units below the last row. With 5 rows that is 34 + 130 + 10 = 174, and
  // the dialog height becomes 174 + 24 + 10 = 208.
  const int y = Top + rows * RowHeight + 10;
  spec.items.push_back({StatusItemFor(sounds), dlg::ItemKind::Text, "Not Connected", Left, y, 150, 24});
  spec.items.push_back({TrendItem, dlg::ItemKind::Text, "", Left + 160, y, 110, 24});
  spec.items.push_back({0, dlg::ItemKind::Label, "Run time", Left + 280, y, 70, 24});
  spec.items.push_back({RunTimeItemFor(sounds), dlg::ItemKind::Text, "0", Left + 350, y, 70, 24});
  spec.items.push_back({ResetButtonFor(sounds), dlg::ItemKind::Button, "Reset", spec.width - Left - 90, y, 90, 24});
  spec.height = y + 24 + Left;
  return spec;
}

void FillSlots(dlg::Dialog& d, const Config& cfg) {
  // Negative values mark a value as unset and show as empty text.
  const auto number = [](int32_t v) { return v < 0 ? std::string() : std::to_string(v); };
  // Only the first Count rows are written; any further rows in the dialog are left as they are.
  for (int i = 0; i < cfg.Count; ++i) {
    const SoundSlot& s = cfg.Slots[static_cast<size_t>(i)];
    d.SetText(SlotItem(i, 0), " " + s.Name);
    d.SetText(SlotItem(i, 1), " " + s.File);
    d.SetText(SlotItem(i, 2), number(s.Altitude));
    d.SetText(SlotItem(i, 3), number(s.Height));
    d.SetText(SlotItem(i, 4), s.Armed ? (s.Direction > 0 ? "UP" : "Down") : "");
    d.SetText(SlotItem(i, 5), number(s.Time));
    // Playing takes precedence over a missing file; a slot that is neither has its colour cleared.
    d.SetColour(SlotItem(i, 0), s.Playing ? GreenBrush : !s.Present ? RedBrush : dlg::Dialog::NoColour);
  }
}

}  // namespace sound
