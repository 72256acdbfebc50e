// The control socket's named-variable commands, as the socket hands them lines.
#include "tools/simhost/control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/gauge/host.h"
#include "tools/simhost/aircraft.h"

using namespace simhost;

namespace {

// Each test gets a fresh offset store, a server over it and a variable table seeded with the B738
// switches; HandleCommand reaches the variables only through links.vars.
class SimhostControlTest : public testing::Test {
 protected:
  SimhostControlTest() {
    // Defines every B738 switch at its start value, so "EFIS Mode" begins at 2 and "Display Scale"
    // at 2, as the listing test expects.
    for (const CockpitSwitch& s : CockpitSwitchesFor("B738")) vars.Define(s.name, s.start);
  }
  std::string Ask(const std::string& line) { return HandleCommand(line, store, server, links); }

  platform::fsuipc::OffsetStore store;
  platform::fsuipc::Server server{store};
  std::atomic<bool> stop{false}, hold{false};
  std::atomic<int> factor{1};
  platform::gauge::NamedVars vars;
  // Members are built in declaration order, so the atomics and vars exist before links refers to
  // them; links must stay declared last.
  ControlLinks links{stop, hold, factor, {}, &vars};
};

TEST_F(SimhostControlTest, NamesWithBlanksAndTheValueAsTheLastWord) {
  struct Case {
    const char* line;
    const char* answer;
  };
  // The cases run in order on one table, so each set or define changes what later gets see. For
  // set and define the last word is the value and the words before it the name: "lvar set VOR 1
  // Switch 1" asks for "VOR 1 Switch", which no B738 switch has.
  const std::vector<Case> cases = {
      {"lvar get EFIS Mode", "2"},
      {"lvar set EFIS Mode 3", "ok"},
      {"lvar get EFIS Mode", "3"},
      {"  lvar   get \tEFIS Mode  ", "3"},
      {"lvar set MFD Centered 1", "ok"},
      {"lvar get MFD Centered", "1"},
      {"lvar set Display Scale 0x5", "ok"},
      {"lvar get Display Scale", "5"},
      {"lvar set Display Scale -2.5", "ok"},
      {"lvar get Display Scale", "-2.5"},
      {"lvar define qel-var-1 7", "ok"},
      {"lvar get qel-var-1", "7"},
      {"lvar define A Name With Many Words 1e3", "ok"},
      {"lvar get A Name With Many Words", "1000"},
      {"lvar define EFIS Mode 1", "ok"},  // a redefinition moves it
      {"lvar get EFIS Mode", "1"},
      // Exact names: a word too many, too few, or another case is another variable.
      {"lvar get EFIS", "error: no variable EFIS"},
      {"lvar get EFIS Mode 1", "error: no variable EFIS Mode 1"},
      {"lvar get efis mode", "error: no variable efis mode"},
      {"lvar set VOR 1 Switch 1", "error: no variable VOR 1 Switch"},
      {"lvar get VOR 1 Switch", "error: no variable VOR 1 Switch"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.line), c.answer) << c.line;
}

TEST_F(SimhostControlTest, BadLvarCommandsChangeNothing) {
  const std::vector<std::string> lines = {
      "lvar set EFIS Mode",
      "lvar set EFIS Mode three",
      "lvar set EFIS Mode 3x",
      "lvar set EFIS Mode nan",
      "lvar set EFIS Mode inf",
      "lvar set EFIS Mode 1e999",
      "lvar set 3",
      "lvar set",
      "lvar define EFIS Mode",
      "lvar define 4",
      "lvar define",
      "lvar get",
      "lvar get   ",
      "lvar",
      "lvar move EFIS Mode 3",
      "lvarset EFIS Mode 3",
  };
  // A snapshot taken before the bad lines; the table must compare equal afterwards, so no error
  // may leave a partial write.
  const auto before = vars.List();
  for (const std::string& line : lines) EXPECT_TRUE(Ask(line).starts_with("error: ")) << line;
  EXPECT_EQ(vars.List(), before);
}

TEST_F(SimhostControlTest, LvarsListsEveryVariableThenEnd) {
  ASSERT_EQ(Ask("lvar define qel-var-1 0.25"), "ok");
  // Variables come one to a line as name and value, the switches in the order they were defined
  // and then the new one, with "end" closing the list.
  EXPECT_EQ(Ask("lvars"),
            "EFIS Mode 2\nDisplay Scale 2\nEFIS VORADF1 1\nEFIS VORADF2 1\nMapItem Shown 0\nMFD Centered 0\n"
            "qel-var-1 0.25\nend");
  vars.Clear();
  EXPECT_EQ(Ask("lvars"), "end");
  // With no table linked, lvars still answers just "end" and a get reports the variable as
  // missing.
  links.vars = nullptr;
  EXPECT_EQ(Ask("lvars"), "end");
  EXPECT_EQ(Ask("lvar get EFIS Mode"), "error: no variable EFIS Mode");
}

// The socket hands the offset memory no empty range and no offset that wraps into it.
TEST_F(SimhostControlTest, EmptyOrWrappingOffsetRangesAreRefused) {
  // Covers a zero length, a set with no bytes, and an offset just past 32 bits (0x100000000).
  for (const char* line :
       {"get 0x100 0", "set 0x100", "set 0x100 ", "get 0x100000000 4", "set 0x100000000 01", "seti 0x100000000 1 1"}) {
    EXPECT_TRUE(Ask(line).starts_with("error: ")) << line;
  }
  // Offset 0 must still read zero, so a refused offset did not write at the start of the memory.
  EXPECT_EQ(store.Get<uint8_t>(0), 0);
}

// "conflict" asks the model, which owns the traffic, to restart the collision course.
TEST_F(SimhostControlTest, ConflictRaisesTheModelsRestartFlag) {
  // Until the model supplies a restart flag through links, the command is refused.
  EXPECT_EQ(Ask("conflict"), "error: no traffic here");
  std::atomic<bool> restart{false};
  links.restartConflict = &restart;
  EXPECT_EQ(Ask("conflict"), "ok");
  EXPECT_TRUE(restart.load());
}

TEST(SimhostAircraftTest, CockpitSwitchesByModel) {
  auto names = [](std::string_view model) {
    std::vector<std::string> out;
    for (const CockpitSwitch& s : CockpitSwitchesFor(model))
      out.push_back(std::string(s.name) + "=" + std::to_string(static_cast<int>(s.start)));
    return out;
  };
  const std::vector<std::string> boeing = {"EFIS Mode=2",    "Display Scale=2", "EFIS VORADF1=1",
                                           "EFIS VORADF2=1", "MapItem Shown=0", "MFD Centered=0"};
  EXPECT_EQ(names("B738"), boeing);
  EXPECT_EQ(names("B744"), boeing);
  EXPECT_EQ(names("A321"), (std::vector<std::string>{"Display Mode=2", "Display Scale=1", "VOR 1 Switch=1",
                                                     "VOR 2 Switch=1", "MapItem Shown=0"}));
  // Model names match exactly: another case ("b738"), an extra character ("B7380") or an empty
  // name yields no switches.
  for (const char* model : {"C172", "CRJ700", "", "b738", "B7380"}) EXPECT_TRUE(names(model).empty()) << model;
}

}  // namespace
