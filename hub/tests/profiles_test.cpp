/*
 * Tests the hub's aircraft profile handling: choosing a built-in profile by exact model name,
 * laying a user profile over a built-in or the empty profile, deciding when a plane change is
 * processed again, and building and sending the profile message. CurrentProfile and UserProfile
 * are shared globals, so tests write them directly and rely on ProfileTest::SetUp to reset them:
 * it opens the hub log, reruns InitProfiles (which selects B738) and sets UserProfile to id -1.
 * Expected flap entries are written as compact "label position limit; ..." text that ParseEntries
 * turns into records. MarkFlaps fills every entry with sentinels so a test can see which entries a
 * setter left alone.
 */
#include "hub/profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/messages.h"
#include "hub/server.h"
#include "testkit/testkit.h"

using common::AircraftProfile;
using common::MAX_FLAPS;
using hub::CurrentProfile;
using hub::UserProfile;

namespace {

// A zeroed profile whose ProfileId is -1, which the tests use for "no user profile loaded"; with
// it, a plane change falls back to the built-in or empty profile.
AircraftProfile NoUserProfile() {
  AircraftProfile p{};
  p.ProfileId = -1;
  return p;
}

// A user profile as the Profile Manager leaves it: everything "not set".
AircraftProfile UnsetUserProfile(int32_t id, const char* model) {
  AircraftProfile p{};
  // Every byte before Unused1 becomes 0xFF, so each 32-bit field there reads -1, the "not set"
  // value the apply logic skips.
  std::memset(&p, 0xFF, offsetof(AircraftProfile, Unused1));  // every i32 field -1
  p.ProfileId = id;
  // Flap entries are zeroed after the fill, so an entry only counts as set where a test writes it
  // (an all-zero entry changes nothing, as ApplyCopiesOnlyWhatIsSet shows).
  for (auto& f : p.Flaps) f = {};
  // At most one character fewer than ModelName holds is copied, so a longer model is cut short.
  std::memcpy(p.ModelName, model, std::min(std::strlen(model), sizeof p.ModelName - 1));
  return p;
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Log() later reads Hub.log from the scratch directory, so tests that check log text depend on
    // the log being opened here.
    ASSERT_TRUE(common::OpenLog("Hub.log"));
    // Resets CurrentProfile to B738 and the send timer, so each test starts from the same profile
    // and a first SendProfile goes out at once.
    hub::InitProfiles();
    UserProfile = NoUserProfile();
    // With console off, ProcessPlaneChange prints nothing; only
    // EmptyModelChangesNothingAndConsoleShowsTheModel turns it on and captures stdout.
    hub::Options.console = false;
  }
  void TearDown() override { UserProfile = NoUserProfile(); }
  std::string Log() const { return testkit::ReadFile(dir / "Hub.log"); }
  testkit::ScratchDir dir;
};

// ---- The built-in profiles -------------------------------------------------------------

struct BuiltInCase {
  const char* model;
  // Fields in the order ExpectValues compares them; the model name and flap entries are checked
  // separately.
  int32_t id, v1, v2, vr, vfup, vref, upHigh, upLow, downHigh, downLow, climb, descend, flaps;
  const char* entries;  // "label position limit; ..."
};

// Lets gtest print a failing parameter as its model name rather than raw bytes.
void PrintTo(const BuiltInCase& c, std::ostream* os) { *os << c.model; }

struct Entry {
  std::string label;
  double position;
  int32_t limit;
};

// Splits on ';' and reads each piece as whitespace-separated label, position and limit; a piece
// that fails to parse is skipped. For example "0 0 0; 1 0.025 235" gives two entries, the second
// labelled "1" at 0.025 with limit 235, and "" (trike) gives none. Labels therefore cannot contain
// spaces.
std::vector<Entry> ParseEntries(const char* text) {
  std::vector<Entry> out;
  std::istringstream all(text);
  std::string one;
  while (std::getline(all, one, ';')) {
    std::istringstream in(one);
    Entry e;
    if (in >> e.label >> e.position >> e.limit) out.push_back(e);
  }
  return out;
}

// Written out from the profile tables, independently of the hub's own table.
const BuiltInCase kBuiltIns[] = {
    {"B738", 101, 140, 155, 148, 245, 165, 400, 140, 200, 125, 1200, 1200, 9,
     "0 0 0; 1 0.025 235; 2 0.05 0; 5 0.125 215; 10 0.25 0; 15 0.375 195; 25 0.625 0; "
     "30 0.75 0; 40 1 0"},
    {"A321", 102, 143, 159, 152, 240, 134, 500, 175, 200, 125, 1200, 1200, 5,
     "0 0 0; 10 0.25 0; 15 0.375 195; 20 0.5 0; 35 1 0"},
    {"B744", 103, 152, 172, 162, 245, 174, 500, 145, 200, 130, 1200, 1200, 7,
     "0 0 0; 1 0.0333 235; 5 0.1666 215; 10 0.3333 195; 20 0.6667 0; 25 0.8333 0; 30 1 0"},
    {"C172", 104, 45, 65, 55, 80, 75, 180, 60, 95, 50, 200, 200, 4, "0 0 0; 10 0.333 0; 20 0.666 0; 30 1 0"},
    {"CRJ700", 105, 130, 150, 140, 220, 128, 335, 130, 180, 100, 1200, 1200, 6,
     "0 0 0; 1 0.05 200; 8 0.177 0; 20 0.444 180; 30 0.666 0; 45 1 160"},
    {"LJ45", 106, 110, 135, 125, 240, 110, 500, 180, 200, 100, 1200, 1200, 4, "0 0 0; 8 0.2 0; 20 0.5 0; 40 1 165"},
    {"BE58", 107, 60, 80, 70, 80, 75, 200, 90, 105, 60, 700, 700, 3, "0 0 0; APR 0.5 0; DN 1 0"},
    {"B350", 111, 60, 80, 70, 80, 75, 200, 90, 105, 65, 800, 800, 3, "0 0 0; APR 0.5 0; DWN 1 0"},
    {"DC3", 112, 0, 0, 97, 80, 110, 180, 120, 140, 78, 300, 300, 4, "0 0 0; 1/4 0.2444 154; 1/2 0.5111 0; DN 1 112"},
    {"trike", 113, 0, 0, 44, 0, 50, 200, 190, 40, 40, 20, 20, 0, ""},
    {"G21", 114, 0, 0, 97, 130, 100, 220, 95, 120, 75, 200, 200, 3, "0 0 0; 30 0.5 0; 60 1 0"},
};
// SetEmptyProfile's values: FlapCount is 0, yet entry 0 is still written.
const BuiltInCase kEmpty = {"EMPTY", 108, 0, 0, 0, 0, 0, 200, 120, 120, 70, 500, 300, 0, "0 0 0"};

void ExpectValues(const BuiltInCase& c, const AircraftProfile& p) {
  EXPECT_EQ(p.ProfileId, c.id);
  EXPECT_EQ(p.V1, c.v1);
  EXPECT_EQ(p.V2, c.v2);
  EXPECT_EQ(p.Vr, c.vr);
  EXPECT_EQ(p.Vfup, c.vfup);
  EXPECT_EQ(p.Vref, c.vref);
  EXPECT_EQ(p.FlapsUpHigh, c.upHigh);
  EXPECT_EQ(p.FlapsUpLow, c.upLow);
  EXPECT_EQ(p.FlapsDownHigh, c.downHigh);
  EXPECT_EQ(p.FlapsDownLow, c.downLow);
  EXPECT_EQ(p.MaxClimb, c.climb);
  EXPECT_EQ(p.MaxDescend, c.descend);
  EXPECT_EQ(p.FlapCount, c.flaps);
}

// Only as many entries as the text lists are checked; callers check the entries beyond.
void ExpectEntries(const char* entries, const AircraftProfile& p) {
  const auto expected = ParseEntries(entries);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("flap entry " + std::to_string(i));
    EXPECT_STREQ(p.Flaps[i].Label, expected[i].label.c_str());
    EXPECT_DOUBLE_EQ(p.Flaps[i].Position, expected[i].position);
    EXPECT_EQ(p.Flaps[i].SpeedLimit, expected[i].limit);
  }
}

// Marks every flap entry so that what a setter leaves alone can be seen.
void MarkFlaps(AircraftProfile& p) {
  // Aggregate order is position, speed limit, label; 0.99, 999 and "zz" appear in no table, so a
  // surviving value proves an entry was untouched.
  for (auto& f : p.Flaps) f = {0.99, 999, "zz"};
}

class ProfileBuiltInTest : public ProfileTest, public ::testing::WithParamInterface<BuiltInCase> {};

TEST_P(ProfileBuiltInTest, SelectedByNameWithItsValuesAndOnlyItsEntries) {
  const BuiltInCase& c = GetParam();
  MarkFlaps(CurrentProfile);
  ASSERT_TRUE(hub::SelectBuiltInProfile(c.model));
  ExpectValues(c, CurrentProfile);
  EXPECT_STREQ(CurrentProfile.ModelName, c.model);
  ExpectEntries(c.entries, CurrentProfile);
  // Built-in selection writes only its listed entries; everything from that count up to MAX_FLAPS
  // must still hold the sentinels.
  for (size_t i = ParseEntries(c.entries).size(); i < MAX_FLAPS; ++i) {
    EXPECT_STREQ(CurrentProfile.Flaps[i].Label, "zz") << "entry " << i << " was overwritten";
    EXPECT_EQ(CurrentProfile.Flaps[i].SpeedLimit, 999) << "entry " << i;
  }
}

// Test names come from the model names, so each must stay a valid test-name identifier.
INSTANTIATE_TEST_SUITE_P(ProfileModels, ProfileBuiltInTest, ::testing::ValuesIn(kBuiltIns),
                         [](const auto& info) { return std::string(info.param.model); });

TEST_F(ProfileTest, EmptyProfileWritesItsValuesAndOnlyItsListedEntry) {
  MarkFlaps(CurrentProfile);
  hub::SetEmptyProfile();
  ExpectValues(kEmpty, CurrentProfile);
  EXPECT_STREQ(CurrentProfile.ModelName, "EMPTY");
  ExpectEntries(kEmpty.entries, CurrentProfile);
  // Entry 1 keeps its sentinel: the empty profile writes entry 0 only.
  EXPECT_STREQ(CurrentProfile.Flaps[1].Label, "zz");
}

TEST_F(ProfileTest, OnlyTheExactModelNamesSelectABuiltIn) {
  // Refused are case changes, padding, prefixes, longer names, "EMPTY" (not selectable by name)
  // and the empty string.
  const char* const refused[] = {"EMPTY", "b738", "B738 ", " B738", "B73", "B7380", "TRIKE", "CRJ70", "", "XYZ"};
  hub::SelectBuiltInProfile("C172");
  const AircraftProfile before = CurrentProfile;
  for (const char* model : refused) {
    EXPECT_FALSE(hub::SelectBuiltInProfile(model)) << '"' << model << '"';
    // A raw byte comparison, padding included, so a refused name must write nothing at all.
    EXPECT_EQ(std::memcmp(&CurrentProfile, &before, sizeof before), 0) << '"' << model << '"';
  }
  // A caller's fixed buffer: the model ends at its NUL.
  EXPECT_TRUE(hub::SelectBuiltInProfile(std::string_view("A321\0\0\0\0\0", 9)));
  EXPECT_EQ(CurrentProfile.ProfileId, 102);
}

TEST_F(ProfileTest, StartsAfreshWithTheB738Profile) {
  hub::SelectBuiltInProfile("A321");
  MarkFlaps(CurrentProfile);
  hub::InitProfiles();
  ExpectValues(kBuiltIns[0], CurrentProfile);
  EXPECT_STREQ(CurrentProfile.ModelName, "B738");
  ExpectEntries(kBuiltIns[0].entries, CurrentProfile);
  // Unlike SelectBuiltInProfile, InitProfiles clears the sentinel in entry 9, beyond B738's nine
  // entries.
  EXPECT_EQ(CurrentProfile.Flaps[9].SpeedLimit, 0);  // nothing left over past the nine
  EXPECT_NE(Log().find("StartProfile() has been registered\n"), std::string::npos);
}

// ---- Choosing the profile for a model --------------------------------------------------

TEST_F(ProfileTest, B738WithoutAUserProfileIsTheBuiltIn) {
  // XYZ first, so B738 is a real change away from the empty profile.
  hub::ProcessPlaneChange("XYZ");
  hub::ProcessPlaneChange("B738");
  ExpectValues(kBuiltIns[0], CurrentProfile);
  ExpectEntries(kBuiltIns[0].entries, CurrentProfile);
}

TEST_F(ProfileTest, UserValuesOverrideTheBuiltInWhereSet) {
  UserProfile = UnsetUserProfile(42, "B738");
  UserProfile.Vref = 150;
  hub::ProcessPlaneChange("B738");
  BuiltInCase expected = kBuiltIns[0];
  // The user profile's id replaces the built-in id; of the values, only Vref was set, so only Vref
  // changes.
  expected.id = 42;
  expected.vref = 150;
  ExpectValues(expected, CurrentProfile);
  ExpectEntries(kBuiltIns[0].entries, CurrentProfile);
  EXPECT_STREQ(CurrentProfile.ModelName, "B738");
}

TEST_F(ProfileTest, UnknownModelGetsTheEmptyProfileUnderItsName) {
  // A user profile naming another model is ignored.
  UserProfile = UnsetUserProfile(42, "A321");  // a user profile for another model
  hub::ProcessPlaneChange("XYZ");
  ExpectValues(kEmpty, CurrentProfile);
  EXPECT_STREQ(CurrentProfile.ModelName, "XYZ");
}

TEST_F(ProfileTest, FewerFlapsLeaveTheOldEntriesBeyondTheCount) {
  hub::ProcessPlaneChange("B738");
  hub::ProcessPlaneChange("C172");
  EXPECT_EQ(CurrentProfile.FlapCount, 4);
  ExpectEntries(kBuiltIns[3].entries, CurrentProfile);
  const auto b738 = ParseEntries(kBuiltIns[0].entries);
  // Entries 4 to 8 still hold B738's values; only FlapCount marks them as beyond the profile.
  for (size_t i = 4; i < 9; ++i) {
    EXPECT_STREQ(CurrentProfile.Flaps[i].Label, b738[i].label.c_str());
    EXPECT_DOUBLE_EQ(CurrentProfile.Flaps[i].Position, b738[i].position);
  }
}

TEST_F(ProfileTest, UserOnlyModelIsLaidOverTheEmptyProfile) {
  UserProfile = UnsetUserProfile(7, "MYJET");
  UserProfile.Vref = 90;
  UserProfile.FlapCount = 2;
  UserProfile.Flaps[0] = {0.0, 0, "UP"};
  UserProfile.Flaps[1] = {1.0, 120, "DN"};
  // Set to show that a field outside those compared is not copied from the user profile.
  UserProfile.Unused1 = 1234;
  hub::ProcessPlaneChange("MYJET");

  BuiltInCase expected = kEmpty;  // every field the user left at -1 keeps the empty value
  expected.id = 7;
  expected.vref = 90;
  expected.flaps = 2;
  ExpectValues(expected, CurrentProfile);
  ExpectEntries("UP 0 0; DN 1 120", CurrentProfile);
  EXPECT_STREQ(CurrentProfile.ModelName, "MYJET");
  EXPECT_EQ(CurrentProfile.Unused1, 0);  // nothing outside the checked fields comes in
}

// A count of 99 is cut to MAX_FLAPS, 15 is kept, and -1 on B738 means "not set" and keeps the
// built-in nine. On MYJET, -7 yields 0, which is also the empty profile's count.
TEST_F(ProfileTest, UserFlapCountIsClampedToTheRecord) {
  struct Case {
    const char* model;  // built-in or user-only
    int32_t userCount;
    int32_t expectedCount;
  };
  const Case cases[] = {
      {"B738", 99, MAX_FLAPS}, {"MYJET", 99, MAX_FLAPS}, {"B738", 15, 15},
      {"B738", -1, 9},         {"MYJET", -7, 0},         {"B738", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " with FlapCount " + std::to_string(c.userCount));
    hub::InitProfiles();
    UserProfile = UnsetUserProfile(3, c.model);
    UserProfile.FlapCount = c.userCount;
    for (int i = 0; i < MAX_FLAPS; ++i) UserProfile.Flaps[i] = {0.5, 100 + i, "U"};
    hub::ProcessPlaneChange(c.model);
    EXPECT_EQ(CurrentProfile.FlapCount, c.expectedCount);
    // Entries below this bound are copied from the user profile (limit 100 + i); the rest are not.
    // For example, -1 gives 0 so no entry is copied, and 15 copies entries 0 to 14.
    const int read = std::max(0, std::min(c.userCount, MAX_FLAPS));
    for (int i = 0; i < MAX_FLAPS; ++i) {
      EXPECT_EQ(CurrentProfile.Flaps[i].SpeedLimit == 100 + i, i < read) << "entry " << i;
    }
  }
}

TEST_F(ProfileTest, ApplyCopiesOnlyWhatIsSet) {
  hub::SelectBuiltInProfile("B738");
  AircraftProfile user = UnsetUserProfile(9, "OTHER");
  user.FlapCount = 3;
  user.Flaps[0] = {0.0, 0, ""};                    // nothing set: entry 0 stays
  // A zero position counts as "not set", so entry 1 keeps B738's 0.025 while taking the label and
  // the 250 limit.
  user.Flaps[1] = {0.0, 250, "A"};                 // label and limit only
  // The label cut to three characters is what ExpectEntries compares below.
  user.Flaps[2] = {0.3, 0, {'W', 'X', 'Y', 'Z'}};  // unterminated label: cut to three
  user.Flaps[3] = {0.9, 99, "NO"};                 // beyond the count: never read
  user.V1 = 0;                                     // 0 is a value, -1 is "not set"
  user.MaxDescend = 2000;
  hub::ApplyProfile(user);

  BuiltInCase expected = kBuiltIns[0];
  expected.id = 9;
  expected.v1 = 0;
  expected.descend = 2000;
  expected.flaps = 3;
  ExpectValues(expected, CurrentProfile);
  // Entry 3 still holds B738's "5 0.125 215", because the count of 3 stops reading at entry 2.
  ExpectEntries("0 0 0; A 0.025 250; WXY 0.3 0; 5 0.125 215", CurrentProfile);
  EXPECT_STREQ(CurrentProfile.ModelName, "B738");  // the name is never taken over
}

TEST_F(ProfileTest, ModelNamesAreBoundedToNineCharacters) {
  struct Case {
    const char* model;
    const char* stored;
  };
  const Case cases[] = {{"XYZ", "XYZ"}, {"ABCDEFGHI", "ABCDEFGHI"}, {"ABCDEFGHIJKLMNOP", "ABCDEFGHI"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // Filling the name with 'q' shows a missing terminator, and filling Unused2 shows any write
    // past the name.
    std::memset(CurrentProfile.ModelName, 'q', sizeof CurrentProfile.ModelName);
    std::memset(CurrentProfile.Unused2, 0x5A, sizeof CurrentProfile.Unused2);
    hub::ProcessPlaneChange(c.model);
    EXPECT_STREQ(CurrentProfile.ModelName, c.stored);
    EXPECT_EQ(CurrentProfile.Unused2[0], 0x5A);  // nothing written past the field
  }
}

TEST_F(ProfileTest, LongModelMatchesItsStoredNameAndIsNotReprocessed) {
  // LONGMODELX200 is cut to these nine characters, so this user profile matches it.
  UserProfile = UnsetUserProfile(12, "LONGMODEL");  // the nine characters a long model keeps
  UserProfile.Vref = 88;
  hub::PlaneChangeTest("LONGMODELX200");
  EXPECT_EQ(CurrentProfile.ProfileId, 12);
  EXPECT_EQ(CurrentProfile.Vref, 88);
  CurrentProfile.V1 = 1;
  // The stored name is cut short, yet the same long model is still seen as unchanged and is not
  // processed again.
  hub::PlaneChangeTest("LONGMODELX200");  // the same aircraft: left alone
  EXPECT_EQ(CurrentProfile.V1, 1);
}

TEST_F(ProfileTest, UnterminatedUserModelNameMatchesNothing) {
  UserProfile = UnsetUserProfile(5, "");
  // Fills the whole field with no terminator, so the name matches neither the nine- nor the
  // ten-character model; both get the empty profile, id 108.
  std::memcpy(UserProfile.ModelName, "ABCDEFGHIJ", sizeof UserProfile.ModelName);
  UserProfile.Vref = 1;
  hub::ProcessPlaneChange("ABCDEFGHI");
  EXPECT_EQ(CurrentProfile.ProfileId, 108);
  hub::ProcessPlaneChange("ABCDEFGHIJ");
  EXPECT_EQ(CurrentProfile.ProfileId, 108);
}

TEST_F(ProfileTest, EmptyModelChangesNothingAndConsoleShowsTheModel) {
  const AircraftProfile before = CurrentProfile;
  hub::Options.console = true;
  testing::internal::CaptureStdout();
  // An empty model changes no byte and prints nothing; only the C172 line reaches stdout.
  hub::ProcessPlaneChange("");
  EXPECT_EQ(std::memcmp(&CurrentProfile, &before, sizeof before), 0);
  hub::ProcessPlaneChange("C172");
  const std::string out = testing::internal::GetCapturedStdout();
  hub::Options.console = false;
  EXPECT_EQ(out, "ProcessPlaneChange() - C172\n");
  EXPECT_EQ(CurrentProfile.ProfileId, 104);
}

// ---- The plane-change test -------------------------------------------------------------

TEST_F(ProfileTest, PlaneChangeSameModelSameUserIdDoesNothing) {
  hub::PlaneChangeTest("C172");
  ASSERT_EQ(CurrentProfile.ProfileId, 104);
  CurrentProfile.V1 = 1;  // would be rewritten by another ProcessPlaneChange
  hub::PlaneChangeTest("C172");
  EXPECT_EQ(CurrentProfile.V1, 1);
  // A different model is processed even though a same-model call was not.
  hub::PlaneChangeTest("B738");  // a new model always is processed
  EXPECT_EQ(CurrentProfile.ProfileId, 101);
}

TEST_F(ProfileTest, PlaneChangeAppliesAUserProfileRenamedToThisModel) {
  UserProfile = UnsetUserProfile(5, "C172");
  hub::PlaneChangeTest("B738");
  ASSERT_EQ(CurrentProfile.ProfileId, 101);
  // The same user profile (same id) now names this model.
  std::strcpy(UserProfile.ModelName, "B738");
  UserProfile.Vref = 150;
  // Processed again because the user profile now names this model and its id (5) differs from the
  // current id (101).
  hub::PlaneChangeTest("B738");
  EXPECT_EQ(CurrentProfile.ProfileId, 5);
  EXPECT_EQ(CurrentProfile.Vref, 150);
  CurrentProfile.Vref = 1;  // applied once: the ids now agree
  hub::PlaneChangeTest("B738");
  EXPECT_EQ(CurrentProfile.Vref, 1);
}

TEST_F(ProfileTest, PlaneChangeReprocessesWhenAUserProfileIsLoadedOrCleared) {
  hub::PlaneChangeTest("B738");
  UserProfile = UnsetUserProfile(7, "B738");
  UserProfile.Vref = 150;
  hub::PlaneChangeTest("B738");  // loaded since
  EXPECT_EQ(CurrentProfile.ProfileId, 7);
  EXPECT_EQ(CurrentProfile.Vref, 150);

  UserProfile = NoUserProfile();
  // Cleared: the user id -1 differs from the current 7, so the B738 built-in is restored.
  hub::PlaneChangeTest("B738");  // cleared since
  ExpectValues(kBuiltIns[0], CurrentProfile);

  UserProfile = UnsetUserProfile(8, "A321");  // loaded, but for another model
  CurrentProfile.V1 = 1;
  hub::PlaneChangeTest("B738");
  // An id difference alone causes processing, even for a user profile naming another model; the
  // built-in values come back.
  EXPECT_EQ(CurrentProfile.V1, 140);  // processed again, the built-in stays
  EXPECT_EQ(CurrentProfile.ProfileId, 101);
}

// ---- Sending ---------------------------------------------------------------------------

TEST_F(ProfileTest, MessageIsTheHeaderAndTheProfile) {
  hub::SelectBuiltInProfile("DC3");
  const auto msg = hub::BuildProfileMessage();
  common::MsgHeader h;
  std::memcpy(&h, msg.data(), sizeof h);
  EXPECT_EQ(h.MsgClass, 1);
  EXPECT_EQ(h.MsgType, common::MsgTypeProfile);
  EXPECT_EQ(h.Serial, 0);
  EXPECT_EQ(h.Count, 0);
  EXPECT_EQ(h.SenderStatus, 0);
  // The header holds fixed values, and the profile's 312 bytes follow at offset 36, the header
  // length.
  EXPECT_EQ(h.Capacity, 358);
  EXPECT_EQ(h.Length, 36);
  EXPECT_EQ(h.Version, 30116);
  EXPECT_EQ(h.From, 2);
  EXPECT_EQ(h.To, 0);
  EXPECT_EQ(std::memcmp(msg.data() + 36, &CurrentProfile, 312), 0);
}

class ProfileSendTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    saved_ = hub::ClientTable;
    // Saves the client table and restores it in TearDown; the default slots have no socket, so
    // sends fail and are logged while still counting.
    for (auto& c : hub::ClientTable) c = hub::ClientRecord{};  // no socket: sends fail, logged
  }
  void TearDown() override {
    hub::ClientTable = saved_;
    ProfileTest::TearDown();
  }
  // UDPSend advances a slot's serial once per message it is given.
  static int Sent(int node) { return hub::ClientTable[static_cast<size_t>(node)].NextSerial; }
  // Takes and releases StartProfileLock on a separate thread, then joins it; true means
  // SendProfile left the lock free.
  static bool LockIsFree() {
    bool taken = false;
    std::thread([&] {
      taken = common::GetResource(hub::StartProfileLock, "ProfileTest");
      if (taken) common::ReleaseResource(hub::StartProfileLock, "ProfileTest");
    }).join();
    return taken;
  }

 private:
  std::array<hub::ClientRecord, hub::CLIENT_SLOTS> saved_;
};

TEST_F(ProfileSendTest, SendsToConnectedProfileNodesAtMostEverySixSeconds) {
  // Nodes 5 and 23 are connected profile nodes, and 7 is connected but is not a profile node.
  for (int node : {5, 23, 7}) hub::ClientTable[static_cast<size_t>(node)].Connected = 1;
  hub::SendProfile();
  hub::SendProfile();  // well within 6 s
  EXPECT_EQ(Sent(5), 1);
  EXPECT_EQ(Sent(23), 1);
  EXPECT_EQ(Sent(6), 0);   // not connected
  EXPECT_EQ(Sent(16), 0);  // not connected
  EXPECT_EQ(Sent(7), 0);   // not a profile node
  EXPECT_TRUE(LockIsFree());

  // InitProfiles resets the six-second timer, so this send goes out at once.
  hub::InitProfiles();  // a fresh start sends at once
  hub::SendProfile();
  EXPECT_EQ(Sent(5), 2);
}

TEST_F(ProfileSendTest, WithNoNodeConnectedNothingIsSentAndTheLockIsReleased) {
  hub::SendProfile();
  hub::SendProfile();
  for (int node : {5, 6, 16, 23}) EXPECT_EQ(Sent(node), 0);
  EXPECT_TRUE(LockIsFree());
  // No error line may appear in the log, so the lock is released exactly once even when nothing is
  // sent.
  EXPECT_EQ(Log().find("ReleaseResource() - Error"), std::string::npos);
}

}  // namespace
