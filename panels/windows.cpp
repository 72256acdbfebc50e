// The three windows share one grid: a column of labels, a column of values, rows 25 pixels
// apart and the button centred under them, so each window reads like the others.
#include "panels/windows.h"

#include <string>
#include <utility>
#include <vector>

namespace panels {

namespace {

using platform::dialog::Dialog;
using platform::dialog::DialogSpec;
using platform::dialog::ItemKind;
using platform::dialog::ItemSpec;

constexpr int Margin = 12;
constexpr int RowTop = 8, RowPitch = 25, RowHeight = 22;
constexpr int ValueX = 110;
constexpr int ButtonWidth = 80, ButtonHeight = 26;
constexpr int Rows = 7;  // every window has seven rows above its button
constexpr int WindowHeight = RowTop + Rows * RowPitch + 4 + ButtonHeight + 8;
constexpr int NarrowWidth = 244;  // the main window's width
constexpr int WideWidth = 288;    // room for two raw words side by side
constexpr int Gap = 16;           // between windows, room for the window manager's frames

int RowY(int row) { return RowTop + row * RowPitch; }

// A labelled value: the label on the left, the program's text in a box on the right.
void Value(std::vector<ItemSpec>& items, int row, const char* label, int id, int width, std::string text = "") {
  items.push_back({0, ItemKind::Label, label, Margin, RowY(row), ValueX - Margin - 4, RowHeight});
  items.push_back({id, ItemKind::Text, std::move(text), ValueX, RowY(row), width - Margin - ValueX, RowHeight});
}

// A line across the window: a heading or a check box.
void Line(std::vector<ItemSpec>& items, int row, ItemKind kind, int id, const char* text, int width) {
  items.push_back({id, kind, text, Margin, RowY(row), width - 2 * Margin, RowHeight});
}

void Button(std::vector<ItemSpec>& items, int id, const char* text, int width) {
  items.push_back({id, ItemKind::Button, text, (width - ButtonWidth) / 2, RowY(Rows) + 4, ButtonWidth, ButtonHeight});
}

DialogSpec Status() {
  DialogSpec spec{101, "Orvane", NarrowWidth, WindowHeight, {}, "Panelbridge"};
  auto& items = spec.items;
  Line(items, 0, ItemKind::Label, 0, "Orvane GoFlight Interface", NarrowWidth);
  Value(items, 1, "Version", ItemVersion, NarrowWidth, Version);
  Line(items, 2, ItemKind::Check, ItemComConnected, "Com Connected", NarrowWidth);
  Line(items, 3, ItemKind::Check, ItemSimConnected, "Sim Connected", NarrowWidth);
  Value(items, 4, "EFIS Count", ItemEfisCount, NarrowWidth);
  Value(items, 5, "MCP Count", ItemMcpCount, NarrowWidth);
  Value(items, 6, "Radio Count", ItemRadioCount, NarrowWidth);
  Button(items, ItemExit, "Exit", NarrowWidth);
  return spec;
}

DialogSpec EfisDetails() {
  DialogSpec spec{102, "EFIS Details", WideWidth, WindowHeight, {}, "Panelbridge"};
  auto& items = spec.items;
  const std::pair<const char*, int> rows[Rows] = {
      {"Unit", ItemEfisUnit},     {"Pointer 1", ItemEfisPointer1}, {"Pointer 2", ItemEfisPointer2},
      {"Button", ItemEfisButton}, {"Mode", ItemEfisMode},          {"Range", ItemEfisRange},
      {"Raw", ItemEfisRaw},
  };
  for (int row = 0; row < Rows; ++row) Value(items, row, rows[row].first, rows[row].second, WideWidth);
  Button(items, ItemEfisClose, "CLOSE", WideWidth);
  return spec;
}

DialogSpec McpDetails() {
  DialogSpec spec{103, "MCP Details", NarrowWidth, WindowHeight, {}, "Panelbridge"};
  auto& items = spec.items;
  Value(items, 0, "Switches", ItemMcpSwitches, NarrowWidth);
  static constexpr const char* Displays[6] = {"A", "B", "C", "D", "E", "F"};
  for (int i = 0; i < 6; ++i) Value(items, i + 1, Displays[i], ItemMcpRaw0 + i, NarrowWidth);
  Button(items, ItemMcpClose, "CLOSE", NarrowWidth);
  return spec;
}

// The detail windows open beside the main window, wherever that stands now.
void PlaceDetails(Windows& w) {
  const auto [x, y] = w.status.Position();
  const int efisX = x + w.status.Spec().width + Gap;
  w.efis.Move(efisX, y);
  w.mcp.Move(efisX + w.efis.Spec().width + Gap, y);
}

}  // namespace

Windows& Dialogs() {
  struct Made {
    Windows w{Dialog(Status()), Dialog(EfisDetails()), Dialog(McpDetails())};
    Made() { PlaceDetails(w); }
  };
  static Made made;
  return made.w;
}

void WireWindows(std::function<void()> onExit, std::function<void()> onClose) {
  Windows& w = Dialogs();
  w.status.OnButton(ItemExit, [onExit = std::move(onExit)] {
    if (onExit) onExit();
  });
  w.status.OnKey([&w](int key) {
    Dialog* detail = nullptr;
    if (key == 'E' || key == 'e') detail = &w.efis;
    if (key == 'M' || key == 'm') detail = &w.mcp;
    if (!detail) return;
    PlaceDetails(w);
    detail->Show(true);
  });
  // The main window is the program: closing it is the program's to decide.
  w.status.OnClose([onClose = std::move(onClose)] {
    if (onClose) onClose();
  });
  w.efis.OnButton(ItemEfisClose, [&w] { w.efis.Show(false); });
  w.mcp.OnButton(ItemMcpClose, [&w] { w.mcp.Show(false); });
}

}  // namespace panels
