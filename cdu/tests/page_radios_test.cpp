// The per-leg RADIOS page driven as the window drives it: opened from LEGS, entries typed
// into the Scratchpad and pressed on their line keys, the page read back as text.
#include "cdu/page_radios.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cdu/pages.h"
#include "cdu/plan.h"
#include "cdu/planfile.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/registry.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

namespace {

using cdu::PageGrid;
using cdu::PageState;
using cdu::TheUnit;
using Field = std::int16_t common::FlightPlanLeg::*;

class RadiosPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::OpenLog("radios_test.log");
    common::InitDB();
    cdu::RegisterCduLock();
    common::NavData = tools::navdb::DemoDatabase();
    TheUnit() = cdu::Unit{};
    cdu::ResetFlightPlan(true);
    // KCOS PUB KDEN, built on the RTE and LEGS pages.
    Type("KCOS");
    Key(1);
    Type("KDEN");
    Key(7);
    s.PageId = cdu::kPageLegs;
    Type("PUB");
    Key(2);
    ASSERT_EQ(TheUnit().plan.Header.LegCount, 3);
  }

  static void Type(const std::string& text) { TheUnit().Scratchpad = text; }
  void Key(int key) {
    if (s.PageId == cdu::kPageNone) s.PageId = cdu::kPageRte;
    cdu::PageKey(s, key);
    cdu::DrawPage(s);
  }
  static const common::FlightPlanLeg& Leg(int i) { return TheUnit().plan.Legs[i]; }
  // Opens leg 1 (PUB) from LEGS: right key 2 is the second row.
  PageGrid OpenPub() {
    s.PageId = cdu::kPageLegs;
    s.legsPage = 0;
    Key(8);
    return cdu::DrawPage(s);
  }

  testkit::ScratchDir dir;
  PageState s;
};

TEST_F(RadiosPageTest, ShowsTheLegsRadiosAndReturnsToLegs) {
  const PageGrid g = OpenPub();
  EXPECT_EQ(s.PageId, cdu::kPageRadios);
  EXPECT_EQ(s.radiosLeg, 1);
  EXPECT_EQ(g.title, "PUB RADIOS");
  EXPECT_NEAR(g.titleX, 0.5f - 0.009f * 10, 1e-6);
  const std::string page = cdu::Describe(g);
  // A new leg has no radios set.
  EXPECT_EQ(page,
            "PUB RADIOS|\n"
            "1L |\n1R |\n"
            "2L COM 1|eee.ee\n2R ADF 1|eeeee\n"
            "3L COM 2|eee.ee\n3R ADF 2|eeeee\n"
            "4L NAV 1|eee.ee\n4R OBS 1|eee\n"
            "5L NAV 2|eee.ee\n5R OBS 2|eee\n"
            "6L |<RETURN\n6R |\n");
  for (int key : {1, 7, 12}) {
    Type("121.5");
    Key(key);
    EXPECT_EQ(s.PageId, cdu::kPageRadios) << key;
    EXPECT_EQ(TheUnit().Scratchpad, "121.5") << key;
  }
  Key(6);
  EXPECT_EQ(s.PageId, cdu::kPageLegs);

  // The second LEGS page's first row is leg 5: that plan has no such leg, so LEGS stays.
  s.legsPage = 1;
  Key(7);
  EXPECT_EQ(s.PageId, cdu::kPageLegs);
}

// Entries in sequence on one leg; a refused entry changes nothing and keeps the Scratchpad.
TEST_F(RadiosPageTest, Entries) {
  struct Case {
    const char* text;
    int key;
    Field field;
    std::int16_t stored;  // the field after the key
    const char* cell;     // the data line of the key
    const char* shown;
    const char* scratchAfter;
  };
  using L = common::FlightPlanLeg;
  const Case cases[] = {
      {"121.5", 2, &L::Com1, 12150, "2L", "121.50", ""},
      {"117.8", 2, &L::Com1, 12150, "2L", "121.50", "117.8"},
      {"117.9", 2, &L::Com1, 11790, "2L", "117.90", ""},
      {"118.7", 3, &L::Com2, 11870, "3L", "118.70", ""},
      {"136.796", 3, &L::Com2, 13679, "3L", "136.79", ""},
      {"136.8", 3, &L::Com2, 13679, "3L", "136.79", "136.8"},
      {"ABC", 2, &L::Com1, 11790, "2L", "117.90", "ABC"},
      {"110.35", 4, &L::Nav1, 11035, "4L", "110.35", ""},
      {"110.37", 4, &L::Nav1, 11035, "4L", "110.35", ""},
      {"110.38", 4, &L::Nav1, 11040, "4L", "110.40", ""},
      {"108", 4, &L::Nav1, 10800, "4L", "108.00", ""},
      {"107.95", 4, &L::Nav1, 10800, "4L", "108.00", "107.95"},
      {"107.95", 5, &L::Nav2, -1, "5L", "eee.ee", "107.95"},
      {"108.00", 5, &L::Nav2, 10800, "5L", "108.00", ""},
      {"117.95", 5, &L::Nav2, 11795, "5L", "117.95", ""},
      {"117.96", 5, &L::Nav2, 11795, "5L", "117.95", "117.96"},
      {"1750", 8, &L::Adf1, 17500, "2R", " 1750", ""},
      {"1751", 8, &L::Adf1, 17500, "2R", " 1750", "1751"},
      {"190", 9, &L::Adf2, 1900, "3R", "  190", ""},
      {"189", 9, &L::Adf2, 1900, "3R", "  190", "189"},
      {"0", 10, &L::Obs1, 0, "4R", "  0", ""},
      {"360", 10, &L::Obs1, 360, "4R", "360", ""},
      {"361", 10, &L::Obs1, 360, "4R", "360", "361"},
      {"45", 11, &L::Obs2, 45, "5R", " 45", ""},
      {"ABC", 11, &L::Obs2, 45, "5R", " 45", "ABC"},  // not a number: no course of 0
      {"361", 11, &L::Obs2, 45, "5R", " 45", "361"},
      {"-1", 11, &L::Obs2, 45, "5R", " 45", "-1"},
      {"0", 11, &L::Obs2, 0, "5R", "  0", ""},
      // A key pressed with nothing typed keeps every value, without a message; only DELETE
      // clears a field.
      {"", 2, &L::Com1, 11790, "2L", "117.90", ""},
      {"", 3, &L::Com2, 13679, "3L", "136.79", ""},
      {"", 4, &L::Nav1, 10800, "4L", "108.00", ""},
      {"", 5, &L::Nav2, 11795, "5L", "117.95", ""},
      {"", 8, &L::Adf1, 17500, "2R", " 1750", ""},
      {"", 9, &L::Adf2, 1900, "3R", "  190", ""},
      {"", 10, &L::Obs1, 360, "4R", "360", ""},
      {"", 11, &L::Obs2, 0, "5R", "  0", ""},
      {"DELETE", 2, &L::Com1, -1, "2L", "eee.ee", ""},
      {"DELETE", 3, &L::Com2, -1, "3L", "eee.ee", ""},
      {"DELETE", 4, &L::Nav1, -1, "4L", "eee.ee", ""},
      {"DELETE", 5, &L::Nav2, -1, "5L", "eee.ee", ""},
      {"DELETE", 8, &L::Adf1, -1, "2R", "eeeee", ""},
      {"DELETE", 9, &L::Adf2, -1, "3R", "eeeee", ""},
      {"DELETE", 10, &L::Obs1, -1, "4R", "eee", ""},
      {"DELETE", 11, &L::Obs2, -1, "5R", "eee", ""},
      {"", 2, &L::Com1, -1, "2L", "eee.ee", ""},  // a cleared field stays cleared
  };
  OpenPub();
  const common::FlightPlanLeg origin = Leg(0), destination = Leg(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" on key " + std::to_string(c.key));
    Type(c.text);
    Key(c.key);
    const PageGrid g = cdu::DrawPage(s);
    EXPECT_EQ(Leg(1).*c.field, c.stored);
    const auto line = static_cast<std::size_t>(c.cell[0] - '1');
    EXPECT_EQ((c.cell[1] == 'L' ? g.leftData : g.rightData)[line].text, c.shown);
    EXPECT_EQ(TheUnit().Scratchpad, c.scratchAfter);
    EXPECT_EQ(TheUnit().MessageLine, "");
    EXPECT_EQ(s.PageId, cdu::kPageRadios);
  }
  // Only the leg shown was written.
  for (Field f : {&L::Com1, &L::Com2, &L::Nav1, &L::Nav2, &L::Adf1, &L::Adf2, &L::Obs1, &L::Obs2}) {
    EXPECT_EQ(Leg(0).*f, origin.*f);
    EXPECT_EQ(Leg(2).*f, destination.*f);
  }
}

// The page takes kHz and the leg holds kHz x 10, as the plan file's writer expects.
TEST_F(RadiosPageTest, AdfEnteredHereIsSavedInKilohertz) {
  OpenPub();
  Type("415");
  Key(8);
  Type("1750");
  Key(9);
  const std::string file = cdu::FormatPlanFile(TheUnit().plan, "");
  EXPECT_NE(file.find("adf1 415\n"), std::string::npos) << file;
  EXPECT_NE(file.find("adf2 1750\n"), std::string::npos) << file;
}

// A leg the plan no longer has (the plan shrank, or a stale index): the page draws nothing,
// goes back to LEGS, and no key writes past the plan.
TEST_F(RadiosPageTest, LegOutsideThePlanReturnsToLegs) {
  const int legCount = TheUnit().plan.Header.LegCount;
  for (int leg : {legCount, legCount + 1, common::MAX_LEGS, 1000, -1}) {
    SCOPED_TRACE(leg);
    s.PageId = cdu::kPageRadios;
    s.radiosLeg = leg;
    const PageGrid g = cdu::DrawPage(s);
    EXPECT_TRUE(cdu::Layout(g).empty()) << cdu::Describe(g);
    EXPECT_EQ(s.PageId, cdu::kPageLegs);

    const common::FlightPlanRecord before = TheUnit().plan;
    s.PageId = cdu::kPageRadios;
    Type("121.5");
    cdu::PageKey(s, 2);
    EXPECT_EQ(s.PageId, cdu::kPageLegs);
    EXPECT_EQ(TheUnit().Scratchpad, "121.5");
    EXPECT_EQ(std::memcmp(&before, &TheUnit().plan, sizeof before), 0);
  }

  // Opened on the destination, which a cleared plan then loses.
  s.PageId = cdu::kPageLegs;
  Key(9);
  ASSERT_EQ(s.PageId, cdu::kPageRadios);
  ASSERT_EQ(s.radiosLeg, 2);
  Type("KCOS");
  s.PageId = cdu::kPageRte;
  Key(1);  // a new origin: one leg left
  s.PageId = cdu::kPageRadios;
  cdu::DrawPage(s);
  EXPECT_EQ(s.PageId, cdu::kPageLegs);
}

}  // namespace
