/*
 * Tests the radio-page logic over navaid records: station searches in a proximity list, deviation
 * and pointer filters, TO/FROM, which receiver feeds each display block, the block texts, and
 * UpdateRadios reading registry data. Linked builds a ProximityList over a vector of records made
 * from Station rows, with one spare default record past the counted ones. TunedTo builds
 * RadioInputs with one receiver tuned and its VOR pointer selected. Most tests call plain
 * functions on these; the last runs inside testkit::RunIsolated, with a database, registered locks
 * and the global NavData and NavAidList filled from a Linked set.
 */
#include "navigation/radios.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navmath.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "navigation/tests/nav_fill.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

namespace navigation {
namespace {

using testfill::LatLon;

// Fields are positional in the tests' brace lists: {"FAR", kHere, 350, 4, 25, 40.0} is kind 4,
// range 25 and stored distance 40.
struct Station {
  const char* ident;
  LatLon at;
  std::uint32_t frequency;
  std::uint32_t kind = 3;
  int range = 100;
  double distance = 10;  // as the list's last pass stored it
  std::int16_t stationClass = 0;
  int course = 0;
};

// The list holds indexes into records, so the two travel together.
struct Stations {
  ProximityList list;
  std::vector<common::NavAidRecord> records;
};

Stations Linked(const std::vector<Station>& stations) {
  Stations s;
  // One more record than stations: the last stays default and is never counted.
  s.records.resize(stations.size() + 1);
  for (std::size_t i = 0; i < stations.size(); ++i) {
    common::NavAidRecord& r = s.records[i];
    testfill::SetHead(r.Head, stations[i].ident, stations[i].at, std::uint32_t(i));
    r.Head.Distance = stations[i].distance;
    r.Head.StationClass = stations[i].stationClass;
    r.Frequency = stations[i].frequency;
    r.Kind = stations[i].kind;
    r.Range = stations[i].range;
    r.Course = stations[i].course;
  }
  // Only the first stations.size() records are linked, leaving the spare out.
  testfill::LinkAll(s.list, s.records, int(stations.size()));
  return s;
}

// Degrees; most stations sit here or are placed relative to it with testfill::Destination.
constexpr LatLon kHere{38.8, -104.7};

TEST(RadiosTest, AdfTakesTheFirstStationInListOrderWithinItsRange) {
  // Frequencies in kHz; the receiver's in kHz x 10.
  const Stations s = Linked({{"FAR", kHere, 350, 4, 25, 40.0},
                             {"ONE", kHere, 350, 4, 50, 30.0},
                             {"TWO", kHere, 350, 4, 50, 5.0},
                             {"OTH", kHere, 415, 4, 50, 5.0}});
  // 3500 finds ONE, not FAR, whose distance 40 exceeds its range 25, and not TWO, which is nearer
  // but later in the list; 350 fails because the receiver reads kHz x 10, and 3510 matches no
  // station.
  struct Case {
    int frequency;
    int expected;
  } cases[] = {{3500, 1}, {4150, 3}, {350, -1}, {3510, -1}, {0, -1}};
  for (const Case& c : cases) EXPECT_EQ(FindAdfStation(s.list, s.records, c.frequency), c.expected) << c.frequency;

  // At exactly its range a station is out of reach.
  const Stations edge = Linked({{"EDG", kHere, 350, 4, 30, 30.0}});
  // Distance 30 against range 30 gives -1, so a station is in reach only when its distance is
  // strictly below its range.
  EXPECT_EQ(FindAdfStation(edge.list, edge.records, 3500), -1);
}

TEST(RadiosTest, StationSearchByIdentifierOrFrequencyNearestToTheStationPosition) {
  // 5 NM and 80 NM east of kHere; both ABC records share a frequency, so only distance separates
  // them.
  const LatLon nearBy = testfill::Destination(kHere.latitude, kHere.longitude, 90, 5);
  const LatLon farAway = testfill::Destination(kHere.latitude, kHere.longitude, 90, 80);
  const Stations s = Linked({{"ABC", farAway, 11630},
                             {"ABC", nearBy, 11630},
                             {"XYZ", nearBy, 11250},
                             {"LOC", nearBy, 10990, 9, 100, 10, 4, 170}});
  // LOC has kind 9, station class 4 and course 170: heading 190 is 20 degrees off, 210 is 40 and
  // fails, 130.5 is 39.5 and passes, so the limit is strictly under 40.
  struct Case {
    const char* ident;
    double mhz;
    double heading;
    int expected;
  } cases[] = {
      {"ABC", 0, 0, 1},        // identifier wins, nearest of the two
      {"", 116.30, 0, 1},      // by frequency (x 100 rounds up), the nearest
      {"", 112.50, 0, 2},      // another frequency
      {"QQQ", 116.30, 0, -1},  // an identifier not in the list: none, whatever the frequency
      {"", 113.00, 0, -1},     // no such frequency
      {"LOC", 0, 190, 3},      // directional station within 40 degrees of its course
      {"LOC", 0, 210, -1},     // ... and outside
      {"LOC", 0, 130.5, 3},    // ... 39.5 degrees the other way
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindStation(s.list, s.records, c.ident, c.mhz, kHere.latitude, kHere.longitude, c.heading), c.expected)
        << c.ident << " " << c.mhz << " " << c.heading;

  // Nothing beyond the search radius counts.
  const LatLon antipode{-kHere.latitude, kHere.longitude + 180};
  // From the point opposite kHere every station lies half the globe away.
  EXPECT_EQ(FindStation(s.list, s.records, "XYZ", 0, antipode.latitude, antipode.longitude, 0), -1);
}

TEST(RadiosTest, VorDeviationFoldsTheReciprocalAndClamps) {
  // Targets are 0.155 per degree: 90/265 gives -5 x 0.155 = -0.775, and a radial within 90 degrees
  // of the course is folded through its reciprocal, so 90/95 gives the same -0.775.
  struct Case {
    double course, radial, target;
  } cases[] = {
      {90, 270, 0},                                 // on the radial, flying to the station
      {90, 265, -5 * 0.155},                        // 5 degrees off
      {90, 275, 5 * 0.155},  {90, 90, 0},           // on the reciprocal: folded, not 180 x scale
      {90, 95, -5 * 0.155},                         // the reciprocal side reads like the same side's TO course
      {90, 85, 5 * 0.155},   {0, 90, -90 * 0.155},  // abeam: 90 stays
      {0, 89, -89 * 0.155},                         // -91 folds to -89
      {350, 175, 5 * 0.155},                        // across north
  };
  for (const Case& c : cases)
    EXPECT_NEAR(VorDeviationTarget(c.course, c.radial), c.target, 1e-9) << c.course << " " << c.radial;

  // The expected values fit a step of 1/(1 + fps) of the gap: 1 fps goes half way, 9 fps a tenth,
  // 0 all the way; the result is then clamped to 1.0 either side expanded, 0.7 centred.
  struct Step {
    double filtered, target, fps;
    bool centred;
    double expected;
  } steps[] = {
      {0, 0.5, 1, false, 0.25},   // half the way at 1 frame a second
      {0, 5.0, 0, false, 1.0},    // clamped expanded
      {0, 5.0, 0, true, 0.7},     // clamped centred
      {0, -5.0, 0, true, -0.7},   //
      {0.9, 0.9, 30, true, 0.7},  // a value kept from the expanded page is clamped too
      {0, 1.0, -5, false, 1.0},   // a broken frame rate counts as 0
      {0, 1.0, 9, false, 0.1},
  };
  for (const Step& s : steps)
    EXPECT_NEAR(StepVorDeviation(s.filtered, s.target, s.fps, s.centred), s.expected, 1e-9) << s.target;

  // The bar two dots out at the page's limit, whatever the value kept.
  struct Dots {
    // Two dots at the limit: 0.35 against 0.7 gives 1, 0.9 against 0.7 is capped at 2, and NaN
    // gives 0.
    double deviation, limit, dots;
  } dots[] = {{0, 1, 0}, {0.5, 1, 1}, {-1, 1, -2}, {-3, 1, -2}, {0.35, 0.7, 1}, {0.9, 0.7, 2}, {-0.7, 0.7, -2}};
  for (const Dots& d : dots) EXPECT_NEAR(DeviationBarDots(d.deviation, d.limit), d.dots, 1e-9) << d.deviation;
  EXPECT_EQ(DeviationBarDots(std::nan(""), 1), 0);

  // The course pointer: the course relative to the heading, and its filter the short way.
  RadioInputs in;
  in.course = 20;
  in.heading = 350;
  // 20 - 350 = -330, normalized to 30.
  EXPECT_NEAR(VorCoursePointerTarget(in), 30, 1e-9);
  in.heading = 20;
  EXPECT_NEAR(VorCoursePointerTarget(in), 0, 1e-9);
  // From 350 toward 30 the short way is +40, and at 1 fps half of it lands on 10; at 0 fps the
  // step reaches the target outright, even across a 190-degree gap.
  EXPECT_NEAR(StepCoursePointer(350, 30, 1), 10, 1e-9);
  EXPECT_NEAR(StepCoursePointer(10, 200, 0), 200, 1e-9);
}

TEST(RadiosTest, ToFromByTheBearingFromTheStation) {
  // The cases fit FROM within 80 degrees of the course, ends included, TO within 80 of its
  // reciprocal, and nothing in the 20 degrees round each abeam point: course 90 gives FROM at 10
  // and 170, none at 9.5 and 170.5, TO at 190 and 350.
  struct Case {
    double bearing, course;
    ToFrom expected;
  } cases[] = {
      {90, 90, ToFrom::From},  {170, 90, ToFrom::From}, {170.5, 90, ToFrom::None}, {10, 90, ToFrom::From},
      {9.5, 90, ToFrom::None}, {180, 90, ToFrom::None}, {0, 90, ToFrom::None},     {270, 90, ToFrom::To},
      {350, 90, ToFrom::To},   {190, 90, ToFrom::To},   {189.5, 90, ToFrom::None}, {350.5, 90, ToFrom::None},
      {355, 10, ToFrom::From}, {185, 10, ToFrom::To},   {280, 0, ToFrom::From},    {100, 0, ToFrom::To},
  };
  for (const Case& c : cases) EXPECT_EQ(ToFromOf(c.bearing, c.course), c.expected) << c.bearing << " " << c.course;
  EXPECT_STREQ(ToFromText(ToFrom::To), "TO");
  EXPECT_STREQ(ToFromText(ToFrom::From), "FROM");
  EXPECT_STREQ(ToFromText(ToFrom::None), "");
}

// receiver is 1 or 2 and picks nav[0] or nav[1]; a localizer gets codeFlags 0x80, localizerValid
// and 109.9, a VOR 116.3.
RadioInputs TunedTo(int receiver, bool localizer) {
  RadioInputs in;
  NavReceiver& r = in.nav[std::size_t(receiver - 1)];
  r.receiving = true;
  r.codeFlags = localizer ? 0x80 : 0;
  r.localizerValid = localizer;
  r.frequencyMhz = localizer ? 109.9 : 116.3;
  r.stationLatitude = kHere.latitude;
  r.stationLongitude = kHere.longitude;
  (receiver == 1 ? in.pointer1Vor : in.pointer2Vor) = true;
  return in;
}

TEST(RadiosTest, AStationNotInTheListLeavesTheUpperBlocksEmpty) {
  const Stations none = Linked({{"ABC", kHere, 11630}});
  for (const bool localizer : {false, true}) {
    RadioInputs in = TunedTo(2, localizer);
    // 110.1 matches no record, so the search fails even though the block still picks receiver 2.
    in.nav[1].frequencyMhz = 110.1;
    const int found = FindReceiverStation(none.list, none.records, in, 2);
    EXPECT_EQ(found, -1);
    if (localizer) {
      EXPECT_EQ(UpperIlsReceiver(in), 2);
      // With no record the info is empty rather than built from the receiver alone.
      EXPECT_FALSE(UpperIlsInfo(in, 2, nullptr));
    } else {
      EXPECT_EQ(UpperVorReceiver(in), 2);
      EXPECT_FALSE(UpperVorInfo(in, 2, nullptr));
    }
  }
  // No receiver at all.
  RadioInputs idle;
  EXPECT_EQ(UpperVorReceiver(idle), -1);
  EXPECT_EQ(UpperIlsReceiver(idle), -1);
  // With no receiver chosen, -1, a record does not help.
  EXPECT_FALSE(UpperVorInfo(idle, -1, &none.records[0]));
}

// Where both receivers qualify each pilot's display shows his own first: the captain's
// NAV1 ("VOR L", "ILS L"), the first officer's NAV2; with one qualifying, that one on both.
TEST(RadiosTest, EachSideShowsItsOwnReceiverFirstWhereBothQualify) {
  // Nav1 and Nav2 equal 1 and 2, the receiver numbers, which the loop below relies on; Both tunes
  // each.
  enum Tuned { Neither, Nav1, Nav2, Both };
  struct Case {
    Tuned tuned;
    bool ils;
    bool nav1First;
    int expected;  // receiver shown, 0 none
  };
  const Case cases[] = {
      {Both, false, true, 1},    {Both, false, false, 2},   {Both, true, true, 1},  {Both, true, false, 2},
      {Nav1, false, false, 1},   {Nav2, false, true, 2},    {Nav1, true, false, 1}, {Nav2, true, true, 2},
      {Neither, false, true, 0}, {Neither, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tuned " << c.tuned << (c.ils ? " ILS" : " VOR") << " nav1First "
                                    << c.nav1First);
    RadioInputs in;
    for (const int receiver : {1, 2}) {
      if (c.tuned != Both && int(c.tuned) != receiver) continue;
      const RadioInputs one = TunedTo(receiver, c.ils);
      in.nav[std::size_t(receiver - 1)] = one.nav[std::size_t(receiver - 1)];
      // Only ILS cases get a valid glideslope, which GlideslopeReceiver is checked against.
      in.nav[std::size_t(receiver - 1)].glideslopeValid = c.ils;
      (receiver == 1 ? in.pointer1Vor : in.pointer2Vor) = true;
    }
    in.nav1First = c.nav1First;
    EXPECT_EQ(ReceiverOrder(in)[0], c.nav1First ? 1 : 2);
    if (c.ils) {
      EXPECT_EQ(IlsDeviationReceiver(in), c.expected);
      EXPECT_EQ(GlideslopeReceiver(in), c.expected);
      // The Upper functions answer -1 for none where the deviation and glideslope ones answer 0.
      EXPECT_EQ(UpperIlsReceiver(in), c.expected == 0 ? -1 : c.expected);
      EXPECT_EQ(UpperVorReceiver(in), -1);
    } else {
      EXPECT_EQ(UpperVorReceiver(in), c.expected == 0 ? -1 : c.expected);
      EXPECT_EQ(IlsDeviationReceiver(in), 0);
      EXPECT_EQ(UpperIlsReceiver(in), -1);
    }
  }
  // A receiver on VOR but not selected does not qualify for the VOR block: the other does.
  RadioInputs in = TunedTo(2, false);
  in.nav[0] = TunedTo(1, false).nav[0];
  in.nav1First = true;
  EXPECT_EQ(UpperVorReceiver(in), 2);
  in.pointer2Vor = false;
  in.pointer1Vor = true;
  in.nav1First = false;
  EXPECT_EQ(UpperVorReceiver(in), 1);
}

TEST(RadiosTest, BlockTexts) {
  // Width 6 with two decimals, padded with blanks on the left.
  EXPECT_EQ(FrequencyText(116.3), "116.30");
  EXPECT_EQ(FrequencyText(9.5), "  9.50");
  // Truncated, not rounded, and not zero-padded.
  EXPECT_EQ(CourseText(87.9), "CRS 87");
  // The course less the second argument, wrapped into 0 to 359 and zero-padded to three digits: 5
  // - 10 = -5 gives 355.
  EXPECT_EQ(IlsCourseText(5, 10), "CRS 355");
  EXPECT_EQ(IlsCourseText(15, 10), "CRS 005");
  EXPECT_EQ(IlsCourseText(10, 10), "CRS 000");
  // The upper text is unpadded; the lower pads below 10 to keep its width, so 9.94 shows " 9.9";
  // one decimal is kept above 100, and an invalid DME shows dashes.
  struct Dme {
    bool valid;
    double nm;
    const char *upper, *lower;
  } dmes[] = {
      {false, 12, "------", "------"},         {true, 9.94, "DME 9.9", "DME  9.9"},
      {true, 10, "DME 10.0", "DME 10.0"},      {true, 100, "DME 100.0", "DME 100.0"},
      {true, 100.2, "DME 100.2", "DME 100.2"}, {true, 123.4, "DME 123.4", "DME 123.4"},
      {true, 0.26, "DME 0.3", "DME  0.3"},
  };
  for (const Dme& d : dmes) {
    EXPECT_EQ(UpperDmeText(d.valid, d.nm), d.upper) << d.nm;
    EXPECT_EQ(LowerDmeText(d.valid, d.nm), d.lower) << d.nm;
  }
  // Rounded, then wrapped: 359.6 rounds to 360, shown as 000, and -0.2 rounds to 000 too.
  EXPECT_EQ(CourseLabelText(359.6), "000");
  EXPECT_EQ(CourseLabelText(4.4), "004");
  EXPECT_EQ(CourseLabelText(-0.2), "000");

  // Upper VOR block, station south of the aircraft on course 360: the aircraft is north
  // of it, so flying FROM.
  const LatLon south = testfill::Destination(kHere.latitude, kHere.longitude, 180, 20);
  // The aircraft lies due north of the station, bearing 0 from it, matching course 360 and so
  // FROM; course 180 turns it to TO.
  const Stations s = Linked({{"COS", south, 11630}});
  RadioInputs in = TunedTo(1, false);
  in.aircraft = {kHere.latitude, kHere.longitude};
  in.course = 360;
  in.nav[0].dmeValid = true;
  in.nav[0].dmeNm = 20.04;
  const auto vor = UpperVorInfo(in, UpperVorReceiver(in), &s.records[0]);
  ASSERT_TRUE(vor);
  EXPECT_EQ(vor->label, "VOR L");
  EXPECT_EQ(vor->station, "COS");
  EXPECT_EQ(vor->course, "CRS 360");
  EXPECT_EQ(vor->dme, "DME 20.0");
  EXPECT_EQ(vor->toFrom, ToFrom::From);
  in.course = 180;
  EXPECT_EQ(UpperVorInfo(in, 1, &s.records[0])->toFrom, ToFrom::To);

  // Upper ILS block: the record's course less the variation; frequency without identifier.
  const Stations loc = Linked({{"", kHere, 10990, 9, 25, 5, 0, 173}});
  RadioInputs ils = TunedTo(2, true);
  ils.magneticVariation = -8;
  const auto upper = UpperIlsInfo(ils, UpperIlsReceiver(ils), &loc.records[0]);
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->label, "ILS R");
  EXPECT_EQ(upper->station, "109.90");
  EXPECT_EQ(upper->course, "CRS 181");
  EXPECT_EQ(upper->dme, "------");

  // Lower blocks: the name's sources in order.
  RadioInputs low = TunedTo(1, false);
  EXPECT_TRUE(HasLowerBlock(low, 1));
  EXPECT_FALSE(HasLowerBlock(low, 2));
  EXPECT_EQ(LowerRadioInfo(low, 1, "", nullptr).name, "116.30");
  EXPECT_EQ(LowerRadioInfo(low, 1, "", &s.records[0]).name, "COS");
  low.nav[0].ident = "IDN";
  EXPECT_EQ(LowerRadioInfo(low, 1, "", &s.records[0]).name, "IDN");
  EXPECT_EQ(LowerRadioInfo(low, 1, "LEGSTA", &s.records[0]).name, "LEGSTA");
  EXPECT_EQ(LowerRadioInfo(low, 1, "", nullptr).label, "VOR L");
  EXPECT_EQ(LowerRadioInfo(ils, 2, "", nullptr).label, "ILS R");

  // ADF labels: only with the selector set and a station.
  RadioInputs adf;
  // Only pointer 2 is set to ADF, so side 1 gets no label even with a record, and side 2 none
  // without one.
  adf.pointer2Adf = true;
  EXPECT_FALSE(AdfLabelOf(adf, 1, &s.records[0]));
  EXPECT_FALSE(AdfLabelOf(adf, 2, nullptr));
  const auto label = AdfLabelOf(adf, 2, &s.records[0]);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->label, "ADF R");
  EXPECT_EQ(label->ident, "COS");
}

TEST(RadiosTest, PointersTakeTheShorterWayAndShowOnlyWhatIsInTheArc) {
  // A jump of 180 plus a little goes the short way round.
  EXPECT_NEAR(StepPointer(10, 200, 2), common::NormalizeAngle(10 - 170 * 0.5), 1e-9);
  EXPECT_NEAR(StepPointer(350, 20, 0), 20, 1e-9);  // never past the target
  RadioInputs in = TunedTo(1, false);
  in.nav[0].radial = 100;
  in.heading = 30;
  // Radial 100 less heading 30.
  EXPECT_NEAR(VorPointerTarget(in, 1), 70, 1e-9);
  in.nav[0].codeFlags = 0x80;
  in.nav[0].ilsHeading = 100;
  in.magneticVariation = 10;
  // With the localizer flag the ILS heading less the variation replaces the radial: 100 - 10 - 30
  // = 60.
  EXPECT_NEAR(VorPointerTarget(in, 1), 60, 1e-9);
  double filtered = 0;
  // Receiver 2 is not tuned, so no pointer.
  EXPECT_FALSE(CalcVorPointer(filtered, in, 2, 30));
  EXPECT_TRUE(CalcVorPointer(filtered, in, 1, 30));

  // Head covers less than 55 degrees either side of 0, tail more than 125 and less than 235; 55 to
  // 125 and 235 to 305, ends included, show nothing.
  struct Case {
    double angle;
    ArcPart part;
  } cases[] = {{0, ArcPart::Head},     {54.9, ArcPart::Head},  {55, ArcPart::None},    {125, ArcPart::None},
               {125.1, ArcPart::Tail}, {180, ArcPart::Tail},   {234.9, ArcPart::Tail}, {235, ArcPart::None},
               {305, ArcPart::None},   {305.1, ArcPart::Head}, {360, ArcPart::Head}};
  for (const Case& c : cases) EXPECT_EQ(ExpandedPointerPart(c.angle), c.part) << c.angle;

  // A VOR's angle is the radial's, from the station: its head points half a turn round.
  EXPECT_NEAR(PointerHeadAngle(PointerSource::Vor, 225), 45, 1e-9);
  EXPECT_NEAR(PointerHeadAngle(PointerSource::Vor, 180), 0, 1e-9);
  // An ADF angle is used as it stands, with 360 wrapped to 0.
  EXPECT_NEAR(PointerHeadAngle(PointerSource::Adf, 225), 225, 1e-9);
  EXPECT_NEAR(PointerHeadAngle(PointerSource::Adf, 360), 0, 1e-9);

  RadioInputs sel;
  sel.pointer1Vor = sel.pointer1Adf = true;
  sel.pointer2Vor = true;
  // With both VOR and ADF selected on side 1, ADF is the source.
  EXPECT_EQ(PointerSourceOf(sel, 1), PointerSource::Adf);
  EXPECT_EQ(PointerSourceOf(sel, 2), PointerSource::Vor);
  sel.pointer2Vor = false;
  EXPECT_EQ(PointerSourceOf(sel, 2), PointerSource::None);
}

TEST(RadiosTest, CourseLinesAlongTheSelectedCourseOrTheLocalizer) {
  const Stations s = Linked({{"VOR", kHere, 11630, 3}, {"LOC", kHere, 10990, 10, 25, 5, 0, 173}});
  RadioInputs in = TunedTo(1, false);
  in.course = 45;
  in.magneticVariation = -8;
  // A VOR record takes the selected course as it is; a localizer record gives none unless asked
  // for the localizer, then its course less the variation, 173 + 8 = 181.
  EXPECT_EQ(CourseLineCourse(in, s.records[0], false), 45);
  EXPECT_FALSE(CourseLineCourse(in, s.records[1], false));
  EXPECT_EQ(CourseLineCourse(in, s.records[1], true), 181);
  EXPECT_TRUE(HasCourseLine(in, 1));
  EXPECT_FALSE(HasCourseLine(in, 2));

  RadioFilters f;
  // 370 normalizes to 10, reached at once.
  EXPECT_NEAR(CalcOBS(f, 1, 370, 0), 10, 1e-9);
  // A fresh filter starts from 0, and the expected value takes half of the -10 gap.
  EXPECT_NEAR(CalcOBS(f, 2, 350, 1.6), common::NormalizeAngle(-10 * 0.5), 1e-9);
}

TEST(RadiosTest, UpdateRadiosChoosesTheAdfStationsFromTheRegistry) {
  // The body opens a log, a database and locks and fills the global NavData, all inside
  // testkit::RunIsolated.
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    ASSERT_TRUE(common::OpenLog("Radios.log"));
    ASSERT_EQ(common::InitDB(), 293);
    ASSERT_TRUE(common::CreateLibraryLocks());
    RegisterListLocks();
    const common::ResourceHandle database = common::RegisterResource("DBMutex");

    // TWO keeps the default kind, range and distance, so it is within reach on 415.
    Stations s = Linked({{"FAR", kHere, 350, 4, 25, 40.0}, {"ONE", kHere, 350, 4, 50, 30.0}, {"TWO", kHere, 415}});
    // The records are copied whole, spare included, with the count set to the three stations; the
    // list is copied too, its indexes matching because the order is kept.
    common::NavData.NavAids = s.records;
    common::NavData.NavAidCount = 3;
    NavAidList() = s.list;

    char ident[10] = "COS";
    const auto update = testkit::UpdateBuilder()
                            .Int(common::VarAdf1Frequency, 3500)
                            .Int(common::VarAdf2Frequency, 4150)
                            .Int(common::VarCaptPointer1Adf, 1)
                            .Int(common::VarNav1SignalValid, 1)
                            .Int(common::VarNav1CodeFlags, 0x80)
                            .Double(common::VarNav1Frequency, 109.9)
                            .Text(common::VarNav1Ident, ident)
                            .Double(common::VarCourse1, 123)
                            .Build();
    // Parses the built update into the registry that ReadRadioInputs then reads.
    common::ParseStdUpdate(update.data(), update.size());
    const RadioInputs in = ReadRadioInputs(kCaptain);
    EXPECT_TRUE(in.nav1First);
    EXPECT_FALSE(ReadRadioInputs(kFirstOfficer).nav1First);
    EXPECT_EQ(in.adfFrequency[0], 3500);
    EXPECT_TRUE(in.pointer1Adf);
    EXPECT_FALSE(in.pointer2Adf);
    EXPECT_TRUE(IsLocalizer(in.nav[0]));
    EXPECT_EQ(in.nav[0].ident, "COS");
    EXPECT_EQ(in.course, 123);
    EXPECT_EQ(GetNavFrequency(in, 1), 109.9);

    UpdateRadios(in, database);
    // ADF1 on 3500 gets ONE, index 1, since FAR at 40 is beyond its range 25; ADF2 on 4150 gets
    // TWO, index 2.
    EXPECT_EQ(GetADFGroundStation(1, database), 1);
    EXPECT_EQ(GetADFGroundStation(2, database), 2);

    // A side that is neither, and an index beyond the table: none, and said in the log.
    EXPECT_EQ(GetADFGroundStation(3, database), -1);
    // Index 7 lies past the three counted navaids, so the lookup fails and logs it.
    RadioAdfStations().adf2 = 7;
    EXPECT_EQ(GetADFGroundStation(2, database), -1);
    const std::string log = testkit::ReadFile(common::LogPath());
    EXPECT_NE(log.find("GetADFGroundStation() - Invalid CockpitSide: 3.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GetADFGroundStation() - Invalid ADF2Index: 7.\n"), std::string::npos) << log;
  });
}

}  // namespace
}  // namespace navigation
