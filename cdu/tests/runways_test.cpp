// "Runways.dat": lookups in a good file, and walks over damaged ones that must end as "not
// found" without reading past the buffer (the test build runs under AddressSanitizer).
#include "cdu/runways.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "tools/runwaysgen/runways_writer.h"

namespace {

using tools::runways::AirportRunways;
using tools::runways::EncodeRunways;

std::vector<AirportRunways> Airports() {
  return {{"KCOS", {{13501, 11070, "17L"}, {13501, 0, "35R"}, {8269, 0, "12"}}, 2},
          {"KAPA", {{10002, 10890, "35R"}}, 0},
          {"KFLY", {}, 3}};
}

// Copies the bytes into a buffer of exactly their size, so any read past it is caught.
void Use(const std::vector<uint8_t>& bytes) { cdu::SetRunwayData(std::vector<uint8_t>(bytes)); }

void SetU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(RunwaysTest, GoodFileGivesEachAirportsRunways) {
  Use(EncodeRunways(Airports()));
  ASSERT_TRUE(cdu::FindAirportRunways("KAPA"));
  EXPECT_EQ(cdu::RunwayCount("KCOS"), 3);
  EXPECT_EQ(cdu::GetRunwayLength("KCOS", 0), 13501);
  EXPECT_EQ(cdu::GetRunwayIlsFrequency("KCOS", 0), 11070);
  EXPECT_EQ(cdu::GetRunwayName("KCOS", 2), "12");
  EXPECT_EQ(cdu::GetRunwayName("KAPA", 0), "35R");  // after a block with other records
  EXPECT_EQ(cdu::GetRunwayIlsFrequency("KAPA", 0), 10890);
  EXPECT_TRUE(cdu::FindAirportRunways("KFLY"));
  EXPECT_EQ(cdu::RunwayCount("KFLY"), 0);
  // Missing airports and runways give nothing instead of ending the program.
  EXPECT_FALSE(cdu::FindAirportRunways("KXXX"));
  EXPECT_FALSE(cdu::FindAirportRunways("ENDXX"));
  EXPECT_FALSE(cdu::FindAirportRunways(""));
  EXPECT_EQ(cdu::RunwayCount("KXXX"), 0);
  for (int index : {-1, 3, 1000000}) {
    EXPECT_EQ(cdu::GetRunwayLength("KCOS", index), 0) << index;
    EXPECT_EQ(cdu::GetRunwayIlsFrequency("KCOS", index), 0) << index;
    EXPECT_EQ(cdu::GetRunwayName("KCOS", index), "") << index;
  }
  EXPECT_EQ(cdu::GetRunwayLength("KXXX", 0), 0);
  EXPECT_EQ(cdu::GetRunwayName("KXXX", 0), "");
}

// KCOS's two communication records follow its three runways: kind, then frequency.
std::vector<uint8_t> WithComs() {
  std::vector<uint8_t> bytes = EncodeRunways(Airports());
  const size_t at = 16 + 3 * 15;
  SetU32(bytes, at, 5);
  SetU32(bytes, at + 4, 11870);
  SetU32(bytes, at + 8, 4);
  SetU32(bytes, at + 12, 12190);
  return bytes;
}

TEST(RunwaysTest, CommunicationRecordsAndTheIlsRunway) {
  Use(WithComs());
  ASSERT_EQ(cdu::ComCount("KCOS"), 2);
  EXPECT_EQ(cdu::GetComKind("KCOS", 0), 5);
  EXPECT_EQ(cdu::GetComFrequency("KCOS", 0), 11870);
  EXPECT_EQ(cdu::GetComKind("KCOS", 1), 4);
  EXPECT_EQ(cdu::GetComFrequency("KCOS", 1), 12190);
  EXPECT_EQ(cdu::ComCount("KAPA"), 0);
  EXPECT_EQ(cdu::ComCount("KFLY"), 3);
  EXPECT_EQ(cdu::ComCount("KXXX"), 0);
  // Past the count, before it, or an airport not in the file: 0, never an end of the program.
  for (int index : {-1, 2, 1000000}) {
    EXPECT_EQ(cdu::GetComKind("KCOS", index), 0) << index;
    EXPECT_EQ(cdu::GetComFrequency("KCOS", index), 0) << index;
  }
  EXPECT_EQ(cdu::GetComKind("KXXX", 0), 0);
  // The localizer's runway is found without moving the cached airport.
  ASSERT_TRUE(cdu::FindAirportRunways("KAPA"));
  EXPECT_EQ(cdu::FindIlsRunwayName("KCOS", 11070), "17L");
  EXPECT_EQ(cdu::FindIlsRunwayName("KCOS", 0), "");
  EXPECT_EQ(cdu::FindIlsRunwayName("KCOS", 10890), "");
  EXPECT_EQ(cdu::FindIlsRunwayName("KXXX", 11070), "");
  EXPECT_EQ(cdu::GetRunwayName("KAPA", 0), "35R");
}

TEST(RunwaysTest, EveryCutOfTheFileFindsOnlyWholeBlocks) {
  const std::vector<uint8_t> good = EncodeRunways(Airports());
  const size_t kapaEnd = 16 + 3 * 15 + 2 * 8 + 16 + 15;
  for (size_t size = 0; size < good.size(); ++size) {
    Use(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_EQ(cdu::FindAirportRunways("KAPA"), size >= kapaEnd) << size;
    EXPECT_FALSE(cdu::FindAirportRunways("KXXX")) << size;
    EXPECT_EQ(cdu::GetRunwayName("KFLY", 0), "") << size;
    EXPECT_EQ(cdu::GetComKind("KFLY", 2), 0) << size;
  }
}

TEST(RunwaysTest, HugeCountsAndAMissingEndAreNotFound) {
  for (uint32_t n : {0xffffffffu, 0x80000000u, 0x11111112u}) {
    std::vector<uint8_t> bytes = EncodeRunways(Airports());
    SetU32(bytes, 8, n);  // KCOS's runway count
    Use(bytes);
    EXPECT_FALSE(cdu::FindAirportRunways("KCOS")) << n;
    EXPECT_FALSE(cdu::FindAirportRunways("KAPA")) << n;
    SetU32(bytes, 8, 3);
    SetU32(bytes, 12, n);  // KCOS's other records
    Use(bytes);
    EXPECT_FALSE(cdu::FindAirportRunways("KAPA")) << n;
  }
  Use(EncodeRunways(Airports(), false));
  EXPECT_TRUE(cdu::FindAirportRunways("KFLY"));
  EXPECT_FALSE(cdu::FindAirportRunways("KXXX"));
  Use({});
  EXPECT_FALSE(cdu::FindAirportRunways("KCOS"));
}

TEST(RunwaysTest, LoadsTheFileWholeAndTellsItsSize) {
  testkit::ScratchDir dir;
  EXPECT_FALSE(cdu::LoadRunways());  // missing: no runways known
  EXPECT_FALSE(cdu::FindAirportRunways("KCOS"));
  const std::vector<uint8_t> bytes = EncodeRunways(Airports());
  ASSERT_TRUE(tools::runways::WriteRunwaysFile(cdu::kRunwaysFile, bytes));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(cdu::LoadRunways());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Runway Filesize: " + std::to_string(bytes.size() + 10) + "\n");
  EXPECT_EQ(cdu::GetRunwayLength("KCOS", 1), 13501);
}

// The demo's runways: both ends of each database runway, parallels told apart, the demo
// localizers on the ends they serve.
TEST(RunwaysTest, DemoRunwaysNameBothEndsAndCarryTheLocalizers) {
  Use(EncodeRunways(tools::runways::DemoRunways()));
  ASSERT_EQ(cdu::RunwayCount("KCOS"), 6);
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back(cdu::GetRunwayName("KCOS", i));
  EXPECT_EQ(names, (std::vector<std::string>{"17L", "35R", "17R", "35L", "12", "30"}));
  EXPECT_EQ(cdu::GetRunwayLength("KCOS", 1), 13501);
  EXPECT_EQ(cdu::GetRunwayIlsFrequency("KCOS", 0), 11070);  // ICOS
  EXPECT_EQ(cdu::GetRunwayIlsFrequency("KCOS", 2), 0);
  ASSERT_EQ(cdu::RunwayCount("KAPA"), 4);
  EXPECT_EQ(cdu::GetRunwayName("KAPA", 1), "35");
  EXPECT_EQ(cdu::GetRunwayIlsFrequency("KAPA", 1), 10890);  // IAPA, course 355
  EXPECT_EQ(cdu::RunwayCount("KDEN"), 8);
  EXPECT_TRUE(cdu::FindAirportRunways("KABQ"));
}

}  // namespace
