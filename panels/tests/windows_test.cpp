/*
 * Checks the three windows that Dialogs() builds and WireWindows() wires: each item's kind, id and
 * text, that items keep an 8-pixel border and do not overlap, where the detail windows open, what
 * keys and buttons show or hide, which handlers Exit and closing reach, and the status window's
 * one-line description. Dialogs() hands back the same windows every time, so the fixture resets
 * only the details' visibility and the handlers before each test. Anything else, such as the main
 * window's position, carries over from earlier tests.
 */
#include "panels/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panels {
namespace {

using platform::dialog::Dialog;
using platform::dialog::ItemKind;
using platform::dialog::ItemSpec;

// One wanted item, compared by position in the list with the item at the same index in the
// window's spec.
struct Expected {
  ItemKind kind;
  int id;
  const char* text;  // nullptr: the status window's heading, checked on its own
};

constexpr ItemKind L = ItemKind::Label, T = ItemKind::Text, C = ItemKind::Check, B = ItemKind::Button;

// The size is asserted first, so a shorter or longer spec stops here before the loop could index
// past the expected list. The window title in each trace tells which window failed.
void ExpectItems(const Dialog& d, const std::vector<Expected>& expected) {
  const std::vector<ItemSpec>& items = d.Spec().items;
  ASSERT_EQ(items.size(), expected.size()) << d.Spec().title;
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(d.Spec().title + " item " + std::to_string(i));
    EXPECT_EQ(items[i].kind, expected[i].kind);
    EXPECT_EQ(items[i].id, expected[i].id);
    // Text is compared only when given. Kind and id are always compared.
    if (expected[i].text) {
      EXPECT_EQ(items[i].text, expected[i].text);
    }
  }
}

// Each test starts from the windows as the program builds them, freshly wired.
class PanelWindows : public ::testing::Test {
 protected:
  // Hides both detail windows and rewires with counting handlers, so each test starts with no
  // detail shown and zero exits and closes.
  void SetUp() override {
    Windows& w = Dialogs();
    w.efis.Show(false);
    w.mcp.Show(false);
    WireWindows([this] { ++exits_; }, [this] { ++closes_; });
  }
  // A reference to the one set of windows, the same object that SetUp reset.
  Windows& w_ = Dialogs();
  int exits_ = 0, closes_ = 0;
};

TEST_F(PanelWindows, EveryItemAndTextOfTheThreeWindows) {
  EXPECT_EQ(w_.status.Spec().id, 101);
  EXPECT_EQ(w_.status.Spec().title, "Orvane");
  EXPECT_EQ(w_.status.Spec().windowClass, "Panelbridge");
  EXPECT_EQ(w_.status.Spec().width, 244);
  EXPECT_EQ(w_.status.Spec().height, 221);
  ExpectItems(w_.status, {{L, 0, nullptr},
                          {L, 0, "Version"},
                          {T, ItemVersion, "0.11"},
                          {C, 1001, "Com Connected"},
                          {C, 1002, "Sim Connected"},
                          {L, 0, "EFIS Count"},
                          {T, 1003, ""},
                          {L, 0, "MCP Count"},
                          {T, 1004, ""},
                          {L, 0, "Radio Count"},
                          {T, 1006, ""},
                          {B, 1005, "Exit"}});
  // The heading is checked only by its start and end. " Interface" is 10 characters, so
  // substr(size - 10) takes exactly that ending.
  const std::string heading = w_.status.Spec().items[0].text;
  EXPECT_EQ(heading.rfind("Orvane ", 0), 0u) << heading;
  EXPECT_EQ(heading.substr(heading.size() - 10), " Interface") << heading;
  EXPECT_EQ(std::string(Version), "0.11");

  EXPECT_EQ(w_.efis.Spec().id, 102);
  EXPECT_EQ(w_.efis.Spec().title, "EFIS Details");
  ExpectItems(w_.efis, {{L, 0, "Unit"},
                        {T, 1010, ""},
                        {L, 0, "Pointer 1"},
                        {T, 1011, ""},
                        {L, 0, "Pointer 2"},
                        {T, 1012, ""},
                        {L, 0, "Button"},
                        {T, 1013, ""},
                        {L, 0, "Mode"},
                        {T, 1015, ""},
                        {L, 0, "Range"},
                        {T, 1016, ""},
                        {L, 0, "Raw"},
                        {T, 1019, ""},
                        {B, 1017, "CLOSE"}});

  EXPECT_EQ(w_.mcp.Spec().id, 103);
  EXPECT_EQ(w_.mcp.Spec().title, "MCP Details");
  ExpectItems(w_.mcp, {{L, 0, "Switches"},
                       {T, 1014, ""},
                       {L, 0, "A"},
                       {T, 1020, ""},
                       {L, 0, "B"},
                       {T, 1021, ""},
                       {L, 0, "C"},
                       {T, 1022, ""},
                       {L, 0, "D"},
                       {T, 1023, ""},
                       {L, 0, "E"},
                       {T, 1024, ""},
                       {L, 0, "F"},
                       {T, 1025, ""},
                       {B, 1018, "CLOSE"}});
}

TEST_F(PanelWindows, ItemsLieInsideTheirWindowAndApart) {
  for (const Dialog* d : {&w_.status, &w_.efis, &w_.mcp}) {
    const auto& spec = d->Spec();
    for (std::size_t i = 0; i < spec.items.size(); ++i) {
      const ItemSpec& a = spec.items[i];
      SCOPED_TRACE(spec.title + " item " + std::to_string(i) + " " + a.text);
      EXPECT_GE(a.x, 8);
      EXPECT_GE(a.y, 8);
      EXPECT_LE(a.x + a.w, spec.width - 8);
      EXPECT_LE(a.y + a.h, spec.height - 8);
      for (std::size_t j = i + 1; j < spec.items.size(); ++j) {
        const ItemSpec& b = spec.items[j];
        // Two boxes are apart when one ends at or before the other begins on either axis, so edges
        // that touch still count as apart. Example: a label at x 12, width 94, ends at 106, before
        // its value box at 110.
        const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
        EXPECT_TRUE(apart) << "overlaps item " << j << " " << b.text;
      }
    }
  }
}

TEST_F(PanelWindows, DetailsStartHiddenBesideTheMainWindow) {
  EXPECT_FALSE(w_.efis.Visible());
  EXPECT_FALSE(w_.mcp.Visible());
  const auto [x, y] = w_.status.Position();
  const auto [ex, ey] = w_.efis.Position();
  const auto [mx, my] = w_.mcp.Position();
  EXPECT_EQ(ey, y);
  EXPECT_EQ(my, y);
  // Strictly greater: PlaceDetails puts a gap between windows, not just their widths.
  EXPECT_GT(ex, x + w_.status.Spec().width);
  EXPECT_GT(mx, ex + w_.efis.Spec().width);
}

TEST_F(PanelWindows, KeysShowTheDetailsAndCloseHidesThem) {
  struct Case {
    int key;
    bool efis, mcp;
  };
  const Case cases[] = {{'E', true, false}, {'e', true, false},  {'M', false, true},
                        {'m', false, true}, {'X', false, false}, {'1', false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, char(c.key)));
    // Both details are hidden before each key, so only that key's window can be visible. Keys
    // other than E, e, M or m show neither.
    w_.efis.Show(false);
    w_.mcp.Show(false);
    w_.status.Key(c.key);
    EXPECT_EQ(w_.efis.Visible(), c.efis);
    EXPECT_EQ(w_.mcp.Visible(), c.mcp);
  }

  // Shown beside the main window where it stands now.
  w_.status.Move(400, 300);
  w_.status.Key('E');
  w_.status.Key('M');
  EXPECT_EQ(w_.efis.Position().second, 300);
  EXPECT_GT(w_.efis.Position().first, 400 + w_.status.Spec().width);
  EXPECT_GT(w_.mcp.Position().first, w_.efis.Position().first + w_.efis.Spec().width);

  // Each CLOSE button hides only its own window and never reaches the exit handler.
  w_.efis.Press(ItemEfisClose);
  EXPECT_FALSE(w_.efis.Visible());
  EXPECT_TRUE(w_.mcp.Visible());
  w_.mcp.Press(ItemMcpClose);
  EXPECT_FALSE(w_.mcp.Visible());
  EXPECT_EQ(exits_, 0);
}

TEST_F(PanelWindows, ExitAndClosingRunTheProgramsHandlers) {
  w_.status.Show(true);
  w_.status.Press(ItemExit);
  EXPECT_EQ(exits_, 1);
  // Closing the main window only calls the close handler. Unlike the detail windows, it stays
  // visible.
  w_.status.Close();  // the window manager closing the main window
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(w_.status.Visible()) << "the program decides what closing the main window does";
  w_.efis.Show(true);
  w_.efis.Close();
  EXPECT_FALSE(w_.efis.Visible());
  EXPECT_EQ(exits_, 1);

  // With the close handler left out as well, both stored functions are empty. They are checked
  // before being called, so the counters stay where they were.
  WireWindows(nullptr);  // without handlers nothing happens, and nothing breaks
  w_.status.Press(ItemExit);
  w_.status.Close();
  EXPECT_TRUE(w_.status.Visible());
  EXPECT_EQ(exits_, 1);
  EXPECT_EQ(closes_, 1);
}

TEST_F(PanelWindows, TheStatusWindowDescribesItselfForTheLog) {
  w_.status.SetChecked(ItemComConnected, true);
  w_.status.SetText(ItemEfisCount, "1");
  w_.status.SetText(ItemMcpCount, "2");
  w_.status.SetText(ItemRadioCount, "2");
  // The expected line names the title, then each value as id=text and each check box with [x] or [
  // ]. Labels and the Exit button are left out, and the version row's id reads 1007.
  EXPECT_EQ(w_.status.Describe(),
            "Orvane | 1007=0.11 1001=Com Connected [x] 1002=Sim Connected [ ] 1003=1 1004=2 1006=2");
}

}  // namespace
}  // namespace panels
