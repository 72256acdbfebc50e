// The simulator plan-file reader on small texts and files written here.
#include "common/simplan_xml.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/tests/simplan_fixtures.h"
#include "testkit/logtail.h"
#include "testkit/testkit.h"

using namespace common;
using namespace simplan_fixtures;

namespace {

// Each test gets its own scratch folder for plan files and a log reader; the tests of free
// functions that check no log text use plain TEST instead.
class SimPlanXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::OpenLog("Orvane.log");
    // The log is opened before the mark is set, so Take in a test returns only lines written after
    // set-up.
    log_.Mark();
  }

  // Every call writes the same file name, so each case replaces the previous case's text.
  File Open(std::string_view text) { return OpenText(dir_, text); }

  testkit::ScratchDir dir_;
  testkit::LogTail log_;
};

// ---- Degrees, minutes, seconds and positions ------------------------------------------

TEST(SimPlanDms, ReadsDegreesMinutesSecondsOrNothing) {
  // end is the offset where reading stopped: just past the seconds number, which is the seconds
  // mark when one follows. With the one-byte degree mark, "47° 26' 56.00\"" is 14 bytes and its
  // mark sits at 13; the two-byte mark moves it to 14. The degrees are 47 + 26/60 + 56/3600 =
  // 47.448889, and "10 30.5 0" gives 10 + 30.5/60 = 10.508333.
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    double degrees;
    size_t end;
  };
  const std::vector<Case> cases = {
      {"UTF-8 degree mark", "47" + Deg + " 26' 56.00\",W", true, 47.448889, 14},
      {"single-byte degree mark", "47\xB0 26' 56.00\"", true, 47.448889, 13},
      {"plain blanks up to the end", "122 18 33", true, 122.309167, 9},
      {"decimal minutes", "10 30.5 0 rest", true, 10.508333, 9},
      {"empty", "", false, 0, 0},
      {"degrees only", "47", false, 0, 0},
      {"no minutes", "47" + Deg + " ", false, 0, 0},
      {"no seconds", "47" + Deg + " 26'", false, 0, 0},
      {"no seconds behind a mark", "47" + Deg + " 26' ", false, 0, 0},
      {"no degree digit", Deg + " 26' 56\"", false, 0, 0},
      {"blank before the degrees", " 47 26 56", false, 0, 0},
      {"letters", "abc", false, 0, 0},
      {"two decimal points", "47 1.2.3 4", false, 0, 0},
      {"a lone point", "47 1 .", false, 0, 0},
      {"degrees beyond any number", std::string(400, '9') + " 1 1", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -1 is a value no case expects, so any write by a failed read shows.
    double degrees = -1;
    const auto end = ParseDms(c.text, degrees);
    // An ASSERT here ends the whole test at the first mismatch, because reading *end after a
    // failed read would be invalid.
    ASSERT_EQ(end.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(degrees, -1) << "a failed read leaves the value alone";
      continue;
    }
    EXPECT_NEAR(degrees, c.degrees, Tolerance);
    EXPECT_EQ(*end, c.end);
  }
}

TEST(SimPlanPosition, ReadsBothHemispheresOrLeavesTheSlotAlone) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    double lat, lon;
  };
  // The Seattle latitude alone, cut at each point where a reader could stop. The cases show that
  // the hemisphere letters, the comma and both seconds marks are all required.
  const std::string seattleLat = "N47" + Deg + " 26' 56.00\"";
  const std::vector<Case> cases = {
      {"north and west, UTF-8 marks", SeattleText, true, SeattleLat, SeattleLon},
      {"north and west, single-byte marks", SeattleLatin1, true, SeattleLat, SeattleLon},
      {"south and east", SydneyText, true, SydneyLat, SydneyLon},
      {"empty", "", false, 0, 0},
      {"no hemisphere", "47" + Deg + " 26' 56.00\",W122" + Deg + " 18' 33.00\"", false, 0, 0},
      {"hemisphere only", "N", false, 0, 0},
      {"ends behind the latitude", seattleLat.substr(0, seattleLat.size() - 1), false, 0, 0},
      {"ends behind the seconds mark", seattleLat, false, 0, 0},
      {"ends behind the comma", seattleLat + ",", false, 0, 0},
      {"neither E nor W", seattleLat + ",Q122" + Deg + " 18' 33.00\"", false, 0, 0},
      {"longitude missing", seattleLat + ",W", false, 0, 0},
      {"longitude cut", seattleLat + ",W122" + Deg + " 18'", false, 0, 0},
      {"no seconds marks", "N47 26 56,W122 18 33", false, 0, 0},
      {"garbage", "somewhere over the sea", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimFlightPlanWaypoint slot{};
    // 99 is far from both cities, so a slot still holding it proves that a refused position wrote
    // neither coordinate, not even a latitude that was read in full.
    slot.Latitude = slot.Longitude = 99;
    ASSERT_EQ(ParseWorldPosition(slot, c.text), c.ok);
    EXPECT_NEAR(slot.Latitude, c.ok ? c.lat : 99, Tolerance);
    EXPECT_NEAR(slot.Longitude, c.ok ? c.lon : 99, Tolerance);
  }
}

// ---- The XML reader ------------------------------------------------------------------

TEST_F(SimPlanXmlTest, ReadsTagsWithinTheBuffer) {
  struct Case {
    const char* name;
    std::string text;
    size_t limit;
    XmlRead result;
    std::string tag;
    std::string log;
  };
  // limit is the buffer size, terminator included: "ABCDE" needs 6 bytes and fits a 6-byte buffer,
  // while "ABCDEF" needs 7 and fails. log is a piece that must appear in the log; an empty one
  // means nothing may be logged.
  const std::vector<Case> cases = {
      {"plain tag", "<Title>x", 80, XmlRead::Ok, "Title", ""},
      {"attributes kept", " \n<ATCWaypoint id=\"A B\">", 80, XmlRead::Ok, "ATCWaypoint id=\"A B\"", ""},
      {"closing tag", "text</ATCWaypoint>", 80, XmlRead::Ok, "/ATCWaypoint", ""},
      {"NUL skipped", std::string("<Ti\0tle>", 8), 80, XmlRead::Ok, "Title", ""},
      {"fills the buffer", "<ABCDE>", 6, XmlRead::Ok, "ABCDE", ""},
      {"no tag left", "no tag here", 80, XmlRead::EndOfFile, "", ""},
      {"empty file", "", 80, XmlRead::EndOfFile, "", ""},
      {"cut inside the tag", "<Title", 80, XmlRead::Failed, "", "GetXMLId(2) - Input EOF encountered\n"},
      {"longer than the buffer", "<ABCDEF>", 6, XmlRead::Failed, "", "GetXMLId() - Buffer limit exceeded: 6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const File file = Open(c.text);
    ASSERT_TRUE(file);
    // Filled with 'z' so that the memchr check below proves a terminator was written, on failure
    // as well.
    std::vector<char> buffer(c.limit, 'z');
    const XmlRead result = ReadXMLId(file.get(), buffer.data(), buffer.size());
    EXPECT_EQ(result, c.result);
    EXPECT_NE(std::memchr(buffer.data(), '\0', buffer.size()), nullptr) << "left unterminated";
    if (result == XmlRead::Ok) {
      EXPECT_EQ(std::string(buffer.data()), c.tag);
    }
    const std::string log = log_.Take();
    if (c.log.empty()) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  }
}

TEST_F(SimPlanXmlTest, ReadsValuesCutToTheBufferAndConsumesTheirEnd) {
  struct Case {
    const char* name;
    std::string text;
    size_t limit;
    bool ok;
    std::string value;
  };
  // With limit 4 only "ABC" and its terminator fit, yet the rest of the value and the closing tag
  // must still be read past. The GetXMLId call below checks this by expecting the following tag,
  // "Next". NUL bytes inside a value are dropped rather than ending it.
  const std::vector<Case> cases = {
      {"value and closing tag", "My plan</Title><Next>", 80, true, "My plan"},
      {"cut to the buffer", "ABCDEFGH</Title><Next>", 4, true, "ABC"},
      {"NUL skipped", std::string("A\0B</Title><Next>", 17), 80, true, "AB"},
      {"empty value", "</Title><Next>", 80, true, ""},
      {"no end", "no end", 80, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const File file = Open(c.text);
    ASSERT_TRUE(file);
    std::vector<char> buffer(c.limit, 'z');
    ASSERT_EQ(GetXMLValue(file.get(), buffer.data(), buffer.size()), c.ok);
    EXPECT_NE(std::memchr(buffer.data(), '\0', buffer.size()), nullptr) << "left unterminated";
    if (!c.ok) continue;
    EXPECT_EQ(std::string(buffer.data()), c.value);
    std::array<char, 80> tag{};
    ASSERT_TRUE(GetXMLId(file.get(), tag.data(), tag.size()));
    EXPECT_EQ(std::string(tag.data()), "Next") << "the rest of the value was not skipped";
  }
}

TEST(SimPlanIdent, BlanksBecomeDashesUpToTheTerminator) {
  // "MY POINT" fills bytes 0 to 7, the embedded terminator is byte 8 and "A B" starts at byte 9;
  // its blank must survive.
  char text[] = "MY POINT\0A B";
  SpacesToDashes(text);
  EXPECT_STREQ(text, "MY-POINT");
  EXPECT_STREQ(text + 9, "A B");
}

TEST_F(SimPlanXmlTest, ReadsOneWaypoint) {
  struct Case {
    const char* name;
    std::string tagRest;  // behind "ATCWaypoint"
    // The slot of the previous waypoint; the new one goes into lastIndex + 1. So -1 means the
    // first slot, 28 fills the 30th slot (the last the log text allows) and 29 is refused.
    int lastIndex;
    bool ok;
    std::string ident;
    std::string log;
  };
  // The rest of the element after the opening tag. Every accepted case must read its VOR type as
  // SimKindNavaid and its position as Seattle.
  const std::string body = "<ATCWaypointType>VOR</ATCWaypointType>\n<WorldPosition>" + SeattleText + "</WorldPosition>";
  // Idents keep 9 characters. An id of up to 199 characters is read and cut; one of 200 is refused
  // with the buffer message.
  const std::vector<Case> cases = {
      {"first slot", " id=\"SEA\"", -1, true, "SEA", ""},
      {"last slot", " id=\"SEA\"", 28, true, "SEA", ""},
      {"blanks around", " \n id=\"MY POINT\"", 3, true, "MY-POINT", ""},
      {"ident cut to 9", " id=\"ABCDEFGHIJKLMN\"", 0, true, "ABCDEFGHI", ""},
      {"199 characters", " id=\"" + std::string(199, 'Q') + "\"", 0, true, "QQQQQQQQQ", ""},
      {"200 characters", " id=\"" + std::string(200, 'Q') + "\"", 0, false, "",
       "ParseWaypoint() - Local buffer size exceeded: 200\n"},
      {"no id", " name=\"SEA\"", 0, false, "", "ParseWaypoint() - Failed to find ID\n"},
      {"id without its value", " id=", 0, false, "", "ParseWaypoint() - Unexpected end of string encountered\n"},
      {"id without its closing quote", " id=\"SEA", 0, false, "",
       "ParseWaypoint() - Unexpected end of string encountered\n"},
      {"past the last slot", " id=\"SEA\"", 29, false, "",
       "Maximum of 30 points exceeded. \nCannot import this flight plan."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const File file = Open(body);
    ASSERT_TRUE(file);
    SimFlightPlan plan{};
    ASSERT_EQ(ParseWaypoint(file.get(), c.lastIndex, c.tagRest, plan.Waypoints), c.ok);
    const std::string log = log_.Take();
    if (!c.log.empty()) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    if (!c.ok) {
      // memcmp against a value-initialised plan, so any byte written fails the case, not just a
      // filled slot.
      EXPECT_TRUE(SamePlan(plan, SimFlightPlan{})) << "a refused waypoint took a slot";
      continue;
    }
    const SimFlightPlanWaypoint& w = plan.Waypoints[c.lastIndex + 1];
    EXPECT_EQ(Ident(w), c.ident);
    EXPECT_EQ(w.Kind, SimKindNavaid);
    EXPECT_NEAR(w.Latitude, SeattleLat, Tolerance);
    EXPECT_NEAR(w.Longitude, SeattleLon, Tolerance);
  }
}

}  // namespace

namespace {

// The name ends at the first space or tab; a tag that starts with a blank has an empty name.
TEST(SimPlanElementName, IsTheTagUpToItsFirstBlank) {
  const struct {
    const char* tag;
    const char* name;
  } cases[] = {{"ATCWaypoint id=\"KSEA\"", "ATCWaypoint"},
               {"ATCWaypoint\tid=\"KSEA\"", "ATCWaypoint"},
               {"ATCWaypointType", "ATCWaypointType"},
               {"/ATCWaypoint", "/ATCWaypoint"},
               {"", ""},
               {" id=\"X\"", ""}};
  for (const auto& c : cases) EXPECT_EQ(ElementName(c.tag), c.name) << c.tag;
}

}  // namespace
