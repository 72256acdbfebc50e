// The panel bridge's parameter file.
#include <gtest/gtest.h>

#include <string>

#include "common/log.h"
#include "panels/program.h"
#include "testkit/testkit.h"

namespace {

struct Row {
  int unit, kind, radio;
};

// One parameter-file text and what reading it must leave; the "defaults" case shows an empty text
// keeps speedRate 10, xloc 10 and yloc 15.
struct ParmCase {
  const char* name;
  const char* text;
  bool ok;
  int efisLeft, efisRight, speedRate, xloc, yloc;
  bool console, syslog;
  std::vector<Row> radios;  // the rows set; all others stay empty
};

TEST(PanelbridgeParmFile, ReadsEveryKeyAndRefusesAnUnknownOne) {
  // Reading stops at an unknown word, so in "unknown word" efisleft 1 is kept but efisright 1
  // after it is never read. A key with no value, such as a trailing "speedrate", keeps its
  // default. Text from "//" to the line's end is skipped.
  const ParmCase cases[] = {
      {"defaults", "", true, 0, 0, 10, 10, 15, false, false, {}},
      {"a last key without its value", "efisleft 1\nspeedrate", true, 1, 0, 10, 10, 15, false, false, {}},
      {"sides, rate and place",
       "EfisLeft 0\nefisright 1\nspeedrate 5\nxloc 300\nyloc 40\n",
       true,
       0,
       1,
       5,
       300,
       40,
       false,
       false,
       {}},
      {"radios",
       "com1 0\nnav2 1\n",
       true,
       0,
       0,
       10,
       10,
       15,
       false,
       false,
       {{0, panels::RadioKindCom, panels::RadioCom1}, {1, panels::RadioKindNav, panels::RadioNav2}}},
      {"a radio unit that is not there", "com1 3\nnav1 -1\nnav2 99999\n", true, 0, 0, 10, 10, 15, false, false, {}},
      {"debug options", "debug console\ndebug syslog\ndebug verbose\n", true, 0, 0, 10, 10, 15, true, true, {}},
      {"comments", "// efisleft 1\nefisleft 0 //efisright 1\nspeedrate 2\n", true, 0, 0, 2, 10, 15, false, false, {}},
      {"unknown word", "efisleft 1\nvolume 3\nefisright 1\n", false, 1, 0, 10, 10, 15, false, false, {}},
      {"unknown last word", "efisleft 1\nvolume", false, 1, 0, 10, 10, 15, false, false, {}},
  };
  for (const ParmCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is opened in each case's scratch directory, so the check at the end reads only that
    // case's messages.
    testkit::ScratchDir dir;
    common::OpenLog("parm.log");
    panels::Settings settings;
    std::array<panels::RadioRow, panels::MaxRadioUnits> radios{};
    // Only two radio units exist here, so units 3, -1 and 99999 are ignored while units 0 and 1
    // are taken.
    EXPECT_EQ(panels::ReadParmText(c.text, 2, settings, radios), c.ok);
    EXPECT_EQ(settings.efisLeft, c.efisLeft);
    EXPECT_EQ(settings.efisRight, c.efisRight);
    EXPECT_EQ(settings.speedRate, c.speedRate);
    EXPECT_EQ(settings.xloc, c.xloc);
    EXPECT_EQ(settings.yloc, c.yloc);
    EXPECT_EQ(settings.console, c.console);
    EXPECT_EQ(settings.syslog, c.syslog);
    std::array<panels::RadioRow, panels::MaxRadioUnits> want{};
    // Frequencies stay 0 in the expected rows; only kind and radio are compared below.
    for (const Row& r : c.radios) want[static_cast<size_t>(r.unit)] = {r.kind, r.radio, 0, 0};
    for (size_t unit = 0; unit < want.size(); ++unit) {
      EXPECT_EQ(radios[unit].kind, want[unit].kind) << unit;
      EXPECT_EQ(radios[unit].radio, want[unit].radio) << unit;
    }
    if (!c.ok) {
      // The refused word's message box is written to the log, which is how the test sees it.
      const std::string log = testkit::ReadFile(dir / "parm.log");
      EXPECT_NE(log.find("MessageBox [Input Error] Unknown symbol in paramter file: volume"), std::string::npos) << log;
    }
  }
}

TEST(PanelbridgeParmFile, TheNetworkKeysGiveTheNodeItsAddress) {
  panels::Settings settings;
  std::array<panels::RadioRow, panels::MaxRadioUnits> radios{};
  // No radio units are needed: the address keys are kept as the text given.
  ASSERT_TRUE(panels::ReadParmText("ip 127.0.0.1\nmask 255.0.0.0\n", 0, settings, radios));
  EXPECT_EQ(settings.ip, "127.0.0.1");
  EXPECT_EQ(settings.mask, "255.0.0.0");
}

}  // namespace
