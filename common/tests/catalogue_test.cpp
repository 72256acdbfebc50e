/*
 * Checks the variable catalogue table row by row. Each row sits at its own index under a unique
 * name, and the counts per type are pinned. The definition order defines every typed row exactly
 * once. Simulator indices stay in range, and only one known pair shares an index. Defaults agree
 * with each row's type. The shared-index test replays CatalogueDefinitionOrder itself to show
 * which row ends up in the reverse map. Selected slot numbers, names and defaults are pinned
 * because programs exchange variables by index.
 */
#include "common/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace common;

namespace {

// Rows typed VarTypeNone, in ascending order. Rows are visited by index, so CountsByType can
// compare its collected list directly. The size of this list also gives the catalogue's entry
// count.
const std::vector<int> kRowsWithoutEntry = {221, 269, 277, 278, 294};

TEST(CatalogueTable, RowsSitAtTheirOwnIndexWithUniqueNames) {
  std::set<std::string> names;
  // Row i must describe slot i, so indexing CatalogueRows by a variable constant always lands on
  // that variable's row.
  for (int i = 0; i < STD_VAR_COUNT; ++i) {
    const CatalogueRow& row = CatalogueRows[i];
    EXPECT_EQ(row.index, i);
    ASSERT_NE(row.name, nullptr) << i;
    // set::insert reports false in its second member when the name was already present, which
    // flags a duplicate.
    EXPECT_TRUE(names.insert(row.name).second) << "duplicate name " << row.name;
  }
}

TEST(CatalogueTable, CountsByType) {
  std::map<int32_t, int> counts;
  std::vector<int> withoutEntry;
  for (const CatalogueRow& row : CatalogueRows) {
    // map::operator[] starts an unseen type's count at zero, so each distinct type adds a key.
    // Five keys means only the four counted types plus VarTypeNone occur.
    ++counts[row.type];
    if (row.type == VarTypeNone) {
      withoutEntry.push_back(row.index);
    }
  }
  EXPECT_EQ(counts[VarTypeInt], 179);
  EXPECT_EQ(counts[VarTypeDouble], 107);
  EXPECT_EQ(counts[VarTypeText], 4);
  EXPECT_EQ(counts[VarTypeBlock], 2);
  EXPECT_EQ(counts.size(), 5u) << "a row carries an unknown type";
  EXPECT_EQ(withoutEntry, kRowsWithoutEntry);
  // Each of the five rows without an entry is subtracted from STD_VAR_COUNT to give the entry
  // count.
  EXPECT_EQ(CATALOGUE_ENTRY_COUNT, STD_VAR_COUNT - static_cast<int>(kRowsWithoutEntry.size()));
}

TEST(CatalogueTable, DefinitionOrderDefinesEveryEntryOnce) {
  std::vector<int> defined;
  for (const CatalogueRow& row : CatalogueRows) {
    // Rows are visited in index order, so `defined` is already sorted. Sorting the definition
    // order lets one comparison catch both a missing entry and one defined twice.
    if (row.type != VarTypeNone) defined.push_back(row.index);
  }
  std::vector<int> order(CatalogueDefinitionOrder.begin(), CatalogueDefinitionOrder.end());
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, defined);
}

TEST(CatalogueTable, SimulatorSideStaysInRange) {
  int highest = -1;
  for (const CatalogueRow& row : CatalogueRows) {
    // -1 marks a row with no simulator side. Any other value must be a valid index below MAX_FSXS.
    if (row.simIndex != -1) {
      EXPECT_GE(row.simIndex, 0) << row.name;
      EXPECT_LT(row.simIndex, MAX_FSXS) << row.name;
    }
    EXPECT_TRUE(row.simKind == SimKindNone || row.simKind == SimKindDouble || row.simKind == SimKindInt)
        << row.name << " has sim kind " << row.simKind;
    if (row.type == VarTypeNone) {
      EXPECT_EQ(row.simIndex, -1) << row.name;
      EXPECT_EQ(row.simKind, SimKindNone) << row.name;
    }
    // A -1 never raises `highest`. The largest simulator index actually used is pinned at 216.
    highest = std::max<int>(highest, row.simIndex);
  }
  EXPECT_EQ(highest, 216);
}

// Sharing a simulator index is a hazard: the reverse map keeps whichever row
// InitDB defines last, so only the known pair may share, in a known order.
TEST(CatalogueTable, OnlyTheIlsHeadingsShareASimulatorIndexAndTheSecondWins) {
  std::map<int, std::vector<int>> users;
  for (const CatalogueRow& row : CatalogueRows) {
    if (row.simIndex != -1) users[row.simIndex].push_back(row.index);
  }
  // Index 56 must be used by exactly the two ILS heading rows, listed in index order. Every other
  // index must have a single user.
  for (const auto& [simIndex, rows] : users) {
    if (simIndex == 56) {
      EXPECT_EQ(rows, (std::vector<int>{VarNav1IlsHeading, VarNav2IlsHeading}));
    } else {
      EXPECT_EQ(rows.size(), 1u) << "simulator index " << simIndex << " is shared";
    }
  }

  // Replaying the definition order overwrites earlier writers, so the last row defined for a
  // shared index keeps the slot.
  std::vector<int> reverse(MAX_FSXS, -1);
  for (int16_t index : CatalogueDefinitionOrder) {
    int simIndex = CatalogueRows[index].simIndex;
    if (simIndex != -1) reverse[simIndex] = index;
  }
  EXPECT_EQ(reverse[56], VarNav2IlsHeading);
}

TEST(CatalogueTable, SimKindFollowsTheVariableType) {
  for (const CatalogueRow& row : CatalogueRows) {
    // VarMinimums is exempt here and checked on its own below.
    if (row.simKind == SimKindDouble && row.index != VarMinimums) {
      EXPECT_EQ(row.type, VarTypeDouble) << row.name;
    }
    if (row.simKind == SimKindInt) {
      EXPECT_EQ(row.type, VarTypeInt) << row.name;
    }
  }
  // The one row the simulator carries as a double although we keep an int.
  EXPECT_EQ(CatalogueRows[VarMinimums].type, VarTypeInt);
  EXPECT_EQ(CatalogueRows[VarMinimums].simKind, SimKindDouble);
}

TEST(CatalogueTable, DefaultsMatchTheirRowType) {
  for (const CatalogueRow& row : CatalogueRows) {
    if (row.type != VarTypeText) {
      EXPECT_EQ(row.defaultText, nullptr) << row.name;
    }
    if (row.type != VarTypeInt && row.type != VarTypeDouble) {
      EXPECT_EQ(row.defaultNumber, 0.0) << row.name;
    }
    if (row.type == VarTypeInt) {
      // An int row's default must survive a round trip through int32_t. For example, 3.0 passes
      // while 3.5 would come back as 3.0 and fail.
      EXPECT_EQ(row.defaultNumber, static_cast<double>(static_cast<int32_t>(row.defaultNumber))) << row.name;
    }
    if (row.defaultText != nullptr) {
      // Text defaults are at most nine characters long.
      EXPECT_LE(std::string(row.defaultText).size(), 9u) << row.name;
    }
  }
}

// One expected row. A null text means the row must have no text default at all, while "" means a
// default that exists but is empty.
struct SpotCheck {
  int index;
  const char* name;
  int32_t type;
  double number;
  const char* text;  // nullptr: no text default
};

TEST(CatalogueTable, SpotChecksOfNamesAndDefaults) {
  const SpotCheck checks[] = {
      {VarBank, "VarBank", VarTypeDouble, 0.0, nullptr},
      {VarPitch, "VarPitch", VarTypeDouble, 0.0, nullptr},
      {VarAltimeterSetting, "VarAltimeterSetting", VarTypeDouble, 29.92, nullptr},
      {VarLatitude, "VarLatitude", VarTypeDouble, 38.8339, nullptr},
      {VarLongitude, "VarLongitude", VarTypeDouble, -104.8214, nullptr},
      {VarNdOptionBits, "VarNdOptionBits", VarTypeInt, 0.0, nullptr},
      {VarEngineType, "VarEngineType", VarTypeInt, 2.0, nullptr},
      {VarClockModeBits, "VarClockModeBits", VarTypeInt, 0.0, nullptr},
      {VarBaroHpaBits, "VarBaroHpaBits", VarTypeInt, 0.0, nullptr},
      {VarDirectToLeg, "VarDirectToLeg", VarTypeInt, -1.0, nullptr},
      {VarMapScale, "VarMapScale", VarTypeInt, 3.0, nullptr},
      {VarActiveLeg, "VarActiveLeg", VarTypeInt, -1.0, nullptr},
      {VarSystemErrorCode, "VarSystemErrorCode", VarTypeInt, 0.0, nullptr},
      {VarAircraftType, "VarAircraftType", VarTypeText, 0.0, "EMPTY"},
      {VarProfileModel, "VarProfileModel", VarTypeText, 0.0, "VOID"},
      {VarNav1Ident, "VarNav1Ident", VarTypeText, 0.0, ""},
      {VarNav2Ident, "VarNav2Ident", VarTypeText, 0.0, ""},
      {VarTrafficAirborne, "VarTrafficAirborne", VarTypeBlock, 0.0, nullptr},
      {Var221, "Var221", VarTypeNone, 0.0, nullptr},
  };
  // The table spans every type, including a VarTypeNone row, so each shape of row is checked at
  // least once.
  for (const SpotCheck& c : checks) {
    // Failures inside the loop are labelled with the expected name, so a wrong row is easy to
    // find.
    SCOPED_TRACE(c.name);
    const CatalogueRow& row = CatalogueRows[c.index];
    EXPECT_STREQ(row.name, c.name);
    EXPECT_EQ(row.type, c.type);
    EXPECT_EQ(row.defaultNumber, c.number);
    if (c.text == nullptr) {
      EXPECT_EQ(row.defaultText, nullptr);
    } else {
      ASSERT_NE(row.defaultText, nullptr);
      EXPECT_STREQ(row.defaultText, c.text);
    }
  }

  // Slot numbers are fixed: programs and the hub exchange variables by index.
  EXPECT_EQ(VarBank, 0);
  EXPECT_EQ(VarPitch, 1);
  EXPECT_EQ(VarNdOptionBits, 56);
  EXPECT_EQ(VarClockModeBits, 202);
  EXPECT_EQ(VarBaroHpaBits, 203);
  EXPECT_EQ(VarMapScale, 242);
  EXPECT_EQ(VarSystemErrorCode, 285);
}

}  // namespace
