// The Profile Manager: profile files read into the user profile (and damaged ones refused
// whole), clearing, the text of the current profile, the window's buttons, and a loaded
// profile reaching a flight display through a real hub over loopback.
#include "hub/profilemanager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/messages.h"
#include "hub/hub.h"
#include "hub/placement.h"
#include "hub/profiles.h"
#include "hub/server.h"
#include "hub/store.h"
#include "hub/tests/hubpeers.h"
#include "hub/ui.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

using common::AircraftProfile;
using namespace std::chrono_literals;

namespace {

// One message box the hub asked to show. The defaulted == lets whole vectors of them be compared.
struct Shown {
  std::string caption, text;
  bool operator==(const Shown&) const = default;
};

class ProfileManagerTest : public ::testing::Test {
 protected:
  // Resetting the user profile and its serial makes every test's first load or clear take
  // ProfileId 1. The message hook appends under the mutex so that, if it is called from another
  // thread, those calls and TakeShown are serialised.
  void SetUp() override {
    ASSERT_TRUE(common::OpenLog("Hub.log"));
    hub::InitStore();
    hub::InitProfiles();
    hub::ResetProfile(hub::UserProfile);
    hub::ResetUserProfileSerial();
    hub::ProfileManagerDialog().SetText(hub::ItemProfilePath, "");
    hub::Ui.showMessage = [this](const std::string& caption, const std::string& text) {
      std::lock_guard lock(mutex_);
      shown_.push_back({caption, text});
    };
  }
  // Unhooks, so later code never calls into this destroyed fixture.
  void TearDown() override { hub::Ui.showMessage = nullptr; }

  // Returns the messages gathered so far and empties the list, so each check sees only what came
  // after the previous take.
  std::vector<Shown> TakeShown() {
    std::lock_guard lock(mutex_);
    return std::exchange(shown_, {});
  }
  // Writes a file under the scratch folder and returns its full path.
  std::string File(const std::string& name, std::string_view text) {
    const std::string path = dir_ / name;
    testkit::WriteFile(path, text);
    return path;
  }

  testkit::ScratchDir dir_;
  std::mutex mutex_;
  std::vector<Shown> shown_;
};

// A profile exactly as ResetProfile leaves it, used as the baseline for byte comparisons.
AircraftProfile Reset() {
  AircraftProfile p{};
  hub::ResetProfile(p);
  return p;
}

std::vector<Shown> One(std::string caption, std::string text) { return {{std::move(caption), std::move(text)}}; }

// Compares whole records byte by byte, padding and unused string bytes included, so any stray
// write shows up.
bool SameRecord(const AircraftProfile& a, const AircraftProfile& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- The reader ---------------------------------------------------------------------------

TEST(ProfileRecord, ResetMarksEveryFieldNotSet) {
  AircraftProfile p{};
  // Filling with 0x5a first means any field that ResetProfile fails to write keeps that pattern
  // and fails a check below.
  std::memset(&p, 0x5a, sizeof p);
  hub::ResetProfile(p);
  EXPECT_EQ(p.ProfileId, -1);
  for (int32_t v : {p.V1, p.V2, p.Vr, p.Vfup, p.Vref, p.FlapsUpHigh, p.FlapsUpLow, p.FlapsDownHigh, p.FlapsDownLow,
                    p.MaxClimb, p.MaxDescend, p.FlapCount})
    EXPECT_EQ(v, -1);
  EXPECT_STREQ(p.ModelName, "---");
  for (const auto& f : p.Flaps) {
    EXPECT_EQ(f.Position, 0.0);
    EXPECT_EQ(f.SpeedLimit, 0);
    EXPECT_STREQ(f.Label, "");
  }
}

TEST(ProfileReader, EveryKeyFillsItsField) {
  struct Case {
    const char* text;
    // A pointer to member, so one loop can check a different int field in each case.
    int32_t AircraftProfile::*field;
    int32_t expected;
  };
  // The later cases cover: key names in any case, values where only the leading digits count
  // ("140kt" gives 140), no digits giving 0, and -1 and the top of each range accepted.
  const Case cases[] = {
      {"v1 140", &AircraftProfile::V1, 140},
      {"v2 155", &AircraftProfile::V2, 155},
      {"vr 148", &AircraftProfile::Vr, 148},
      {"vref 150", &AircraftProfile::Vref, 150},
      {"vfup 245", &AircraftProfile::Vfup, 245},
      {"fuhi 400", &AircraftProfile::FlapsUpHigh, 400},
      {"fulo 140", &AircraftProfile::FlapsUpLow, 140},
      {"fdhi 200", &AircraftProfile::FlapsDownHigh, 200},
      {"fdlo 125", &AircraftProfile::FlapsDownLow, 125},
      {"maxclimb 2500", &AircraftProfile::MaxClimb, 2500},
      {"maxdescend 1800", &AircraftProfile::MaxDescend, 1800},
      // Capitals, leading digits only, no number, "not given" and the largest values.
      {"V1 140", &AircraftProfile::V1, 140},
      {"MaxClimb 2500", &AircraftProfile::MaxClimb, 2500},
      {"v1 140kt", &AircraftProfile::V1, 140},
      {"v1 fast", &AircraftProfile::V1, 0},
      {"v1 -1", &AircraftProfile::V1, -1},
      {"v1 600", &AircraftProfile::V1, 600},
      {"maxdescend 10000", &AircraftProfile::MaxDescend, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AircraftProfile p{};
    // A model name line is prepended because a file without one is refused.
    const auto result = hub::ParseProfileText(std::string("modelname B738\n") + c.text + "\n", p);
    ASSERT_TRUE(result.ok) << result.text;
    EXPECT_EQ(p.*(c.field), c.expected);
    EXPECT_STREQ(p.ModelName, "B738");
    // Setting the tested field back to -1 and comparing with a reset record that has the model
    // name proves no other field was written.
    AircraftProfile rest = p;  // every other field stays as reset
    rest.*(c.field) = -1;
    AircraftProfile expected = Reset();
    std::strcpy(expected.ModelName, "B738");
    EXPECT_TRUE(SameRecord(rest, expected));
  }
}

TEST(ProfileReader, ModelNameKeptAsWrittenAndCutToNineCharacters) {
  // Case is kept, the name is cut to nine characters, and a later modelname overrides an earlier
  // one, even on the same line.
  const std::pair<const char*, const char*> cases[] = {
      {"MODELNAME My_Plane", "My_Plane"},
      {"modelname ABCDEFGHIJKLMNOP", "ABCDEFGHI"},
      {"modelname a modelname b", "b"},
  };
  for (const auto& [text, model] : cases) {
    SCOPED_TRACE(text);
    AircraftProfile p{};
    ASSERT_TRUE(hub::ParseProfileText(text, p).ok);
    EXPECT_STREQ(p.ModelName, model);
  }
}

TEST(ProfileReader, FlapBlockInFileOrder) {
  AircraftProfile p{};
  // Labels are stored in lower case ("UP" becomes "up"), entries keep file order, and keys after
  // the block are still read.
  const auto result = hub::ParseProfileText(
      "modelname X\nFLAPSINFO START\n UP 0 250\n 1 0.125 230\n 5 0.375 210\nflapsinfo END\nvref 120\n", p);
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(p.FlapCount, 3);
  const std::tuple<const char*, double, int32_t> expected[] = {{"up", 0, 250}, {"1", 0.125, 230}, {"5", 0.375, 210}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(p.Flaps[i].Label, std::get<0>(expected[i]));
    EXPECT_EQ(p.Flaps[i].Position, std::get<1>(expected[i]));
    EXPECT_EQ(p.Flaps[i].SpeedLimit, std::get<2>(expected[i]));
  }
  EXPECT_STREQ(p.Flaps[3].Label, "");
  EXPECT_EQ(p.Vref, 120);
}

TEST(ProfileReader, FlapValuesAreBounded) {
  const struct {
    const char* entry;
    const char* label;
    double position;
    int32_t speed;
  } cases[] = {
      {"LONGLABEL 0.5 200", "lon", 0.5, 200}, {"a nan 200", "a", 0.0, 200},  {"a inf 200", "a", 0.0, 200},
      {"a 1e999 200", "a", 0.0, 200},         {"a .5x 200x", "a", 0.5, 200}, {"a +0.25 x", "a", 0.25, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    AircraftProfile p{};
    // The whole profile sits on one line, so words are split on any blank, not on line ends.
    ASSERT_TRUE(hub::ParseProfileText(std::string("modelname X flapsinfo start ") + c.entry + " flapsinfo end", p).ok);
    EXPECT_EQ(p.FlapCount, 1);
    EXPECT_STREQ(p.Flaps[0].Label, c.label);
    EXPECT_EQ(p.Flaps[0].Position, c.position);
    EXPECT_EQ(p.Flaps[0].SpeedLimit, c.speed);
  }
}

TEST(ProfileReader, CommentsSkipTheRestOfTheirOwnLineOnly) {
  struct Case {
    const char* text;
    int32_t v1, vr;
  };
  // "//" drops only the rest of its own line, including a value after a key ("v1 140 // vr 148"
  // leaves vr unset). It works with CRLF line ends and at the very end of the text.
  const Case cases[] = {
      {"// v1 is the decision speed\nv1 140\nvr 148\nmodelname X", 140, 148},
      {"//one-word\nv1 140\nvr 148\nmodelname X", 140, 148},
      {"//\nv1 140\nvr 148\nmodelname X", 140, 148},
      {"v1 140 // vr 148\nmodelname X", 140, -1},
      {"//Comment at the end without a line end\nmodelname X\nv1 140\r\n// last", 140, -1},
      {"v1 140\r\n//x\r\nvr 148\r\nmodelname X\r\n", 140, 148},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AircraftProfile p{};
    const auto result = hub::ParseProfileText(c.text, p);
    ASSERT_TRUE(result.ok) << result.text;
    EXPECT_EQ(p.V1, c.v1);
    EXPECT_EQ(p.Vr, c.vr);
  }
}

// Builds "i 0.i 200" flap lines; for i = 3 that is "3 0.3 200".
std::string FlapLines(int entries) {
  std::string text;
  for (int i = 0; i < entries; ++i) text += std::to_string(i) + " 0." + std::to_string(i) + " 200\n";
  return text;
}

TEST(ProfileReader, DamagedFilesFailWithTheirMessage) {
  const std::string cantRecognize = "LoadProfile() - Can't recognize: ";
  // The unknown word is echoed in lower case and cut to 64 characters. A missing value, a
  // flapsinfo not followed by start, a short entry, a missing end and a stop instead of end all
  // name the word being read. Range errors give the value, its line and the bounds.
  const std::pair<std::string, std::string> cases[] = {
      {"modelname X\nwingspan 30\n", cantRecognize + "wingspan"},
      {"modelname X\nSPEED 30\n", cantRecognize + "speed"},
      {"modelname X\nv1", cantRecognize + "v1"},
      {"modelname", cantRecognize + "modelname"},
      {"modelname X\nflapsinfo begin\n", cantRecognize + "flapsinfo"},
      {"modelname X\nflapsinfo start\n0 0 0\n", cantRecognize + "flapsinfo"},
      {"modelname X\nflapsinfo start\n0 0\n", cantRecognize + "flapsinfo"},
      {"modelname X\nflapsinfo start\n0 0 0\nflapsinfo stop\n", cantRecognize + "flapsinfo"},
      {"modelname X\nflapsinfo start\n" + FlapLines(16) + "flapsinfo end\n", "Too many flap positions"},
      {"v1 140\nvr 148\n", "A model name is required\n"},
      {"", "A model name is required\n"},
      {"// modelname X\n", "A model name is required\n"},
      {"modelname X\n" + std::string(300, 'k') + " 1\n", cantRecognize + std::string(64, 'k')},
      // Values no aircraft has: named with their line.
      {"modelname X\nvr 99999999999999\n", "LoadProfile() - vr 99999999999999 on line 2 is out of range: -1 to 600"},
      {"modelname X\nv1 140\nmaxclimb 20000\n",
       "LoadProfile() - maxclimb 20000 on line 3 is out of range: -1 to 10000"},
      {"modelname X\nVREF -2\n", "LoadProfile() - vref -2 on line 2 is out of range: -1 to 600"},
      {"modelname X\nflapsinfo start\n1 0.1 9000\nflapsinfo end\n",
       "LoadProfile() - flapsinfo 9000 on line 3 is out of range: -1 to 600"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    AircraftProfile p{};
    const auto result = hub::ParseProfileText(text, p);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.caption, "Error");
    EXPECT_EQ(result.text, message);
  }
  // Fifteen entries are the most a profile holds.
  AircraftProfile p{};
  // Fifteen flap lines pass where sixteen fail above.
  EXPECT_TRUE(hub::ParseProfileText("modelname X\nflapsinfo start\n" + FlapLines(15) + "flapsinfo end\n", p).ok);
  EXPECT_EQ(p.FlapCount, 15);
}

// ---- Loading and clearing -----------------------------------------------------------------

TEST_F(ProfileManagerTest, LoadTakesTheNextSerialAndKeepsTheFileValues) {
  // Each successful load takes the next serial (1, then 2). Keys the file leaves out stay at -1.
  const std::string path = File("a.qelpro", "ModelName My738\nV1 140\nMaxClimb 2500\n");
  ASSERT_TRUE(hub::LoadProfile(path));
  EXPECT_EQ(hub::UserProfile.ProfileId, 1);
  EXPECT_STREQ(hub::UserProfile.ModelName, "My738");
  EXPECT_EQ(hub::UserProfile.V1, 140);
  EXPECT_EQ(hub::UserProfile.MaxClimb, 2500);
  EXPECT_EQ(hub::UserProfile.Vref, -1);
  ASSERT_TRUE(hub::LoadProfile(path));
  EXPECT_EQ(hub::UserProfile.ProfileId, 2);
  EXPECT_TRUE(TakeShown().empty());  // LoadProfile alone says nothing on success
}

TEST_F(ProfileManagerTest, AFailedLoadLeavesTheUserAndCurrentProfilesAsTheyWere) {
  ASSERT_TRUE(hub::LoadProfile(File("good.qelpro", "modelname B738\nvref 150\n")));
  const AircraftProfile user = hub::UserProfile;
  const AircraftProfile current = hub::CurrentProfile;
  // Each bad file shows exactly its own error, and neither the user nor the current profile
  // changes by a single byte.
  const std::pair<std::string, Shown> cases[] = {
      {"modelname C172\nvref 60\nwingspan 3\n", {"Error", "LoadProfile() - Can't recognize: wingspan"}},
      {"vref 60\n", {"Error", "A model name is required\n"}},
      {"modelname C172\nflapsinfo start\n" + FlapLines(16) + "flapsinfo end\n", {"Error", "Too many flap positions"}},
      {"modelname C172\nvr 99999999999999\n",
       {"Error", "LoadProfile() - vr 99999999999999 on line 2 is out of range: -1 to 600"}},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(message.text);
    EXPECT_FALSE(hub::LoadProfile(File("bad.qelpro", text)));
    EXPECT_EQ(TakeShown(), std::vector<Shown>{message});
    EXPECT_TRUE(SameRecord(hub::UserProfile, user));
    EXPECT_TRUE(SameRecord(hub::CurrentProfile, current));
  }
  // A file that cannot be read fails without a word (the file dialog has said it); one too
  // large to be a profile is named. The serial is not used up.
  EXPECT_FALSE(hub::LoadProfile(dir_ / "missing.qelpro"));
  EXPECT_TRUE(TakeShown().empty());
  // The model line plus MaxProfileFileBytes spaces goes 12 bytes over the limit.
  const std::string big = File("big.qelpro", "modelname X " + std::string(hub::MaxProfileFileBytes, ' '));
  EXPECT_FALSE(hub::LoadProfile(big));
  EXPECT_EQ(TakeShown(),
            (std::vector<Shown>{{"Error", "LoadProfile() - " + big + " is larger than " +
                                              std::to_string(hub::MaxProfileFileBytes) + " bytes; no profile is"}}));
  // Failed loads take no serial, so the serial is still the one from the good load.
  EXPECT_EQ(hub::UserProfileSerialNow(), 1);
  // The next Block20 for the loaded model still gets the good profile.
  hub::PlaneChangeTest("B738");
  EXPECT_EQ(hub::CurrentProfile.Vref, 150);
  EXPECT_EQ(hub::CurrentProfile.ProfileId, 1);
}

// Each clear takes the next serial, sets the hub's profile model string to "RESET" and shows a
// Note. After 199 the serial wraps to 0, and the next load then takes 1.
TEST_F(ProfileManagerTest, ClearResetsTheUserProfileWithSuccessiveNumbersWrappingAfter199) {
  hub::ClearProfile();
  EXPECT_EQ(hub::UserProfile.ProfileId, 1);
  hub::ClearProfile();
  EXPECT_EQ(hub::UserProfile.ProfileId, 2);
  EXPECT_STREQ(hub::UserProfile.ModelName, "---");
  EXPECT_EQ(hub::UserProfile.Vref, -1);
  EXPECT_EQ(hub::GetHubString(common::VarProfileModel), "RESET");
  EXPECT_EQ(TakeShown(), (std::vector<Shown>(2, {"Note", "User aircraft profile has been cleared"})));
  while (hub::UserProfileSerialNow() < 199) hub::ClearProfile();
  EXPECT_EQ(hub::UserProfile.ProfileId, 199);
  hub::ClearProfile();
  EXPECT_EQ(hub::UserProfile.ProfileId, 0);
  ASSERT_TRUE(hub::LoadProfile(File("a.qelpro", "modelname X")));
  EXPECT_EQ(hub::UserProfile.ProfileId, 1);
}

// ---- The current profile's text -----------------------------------------------------------

TEST_F(ProfileManagerTest, CurrentProfileTextOfTheBuiltInB738) {
  // A fixed header, then one tab-aligned line per key, then the flap entries with three decimal
  // places.
  const std::string expected =
      "This is the profile loaded by Utilities\nIt is not necessarily the profile in use at\nthis time.\n\n"
      "modelname:\tB738\nv1:\t\t140\nvr:\t\t148\nv2:\t\t155\nvref:\t\t165\nvfup:\t\t245\nfuhi:\t\t400\n"
      "fulo:\t\t140\nfdhi:\t\t200\nfdlo:\t\t125\nmaxclimb:\t\t1200\nmaxdescend:\t1200\nflapsinfo start\n"
      "0\t0.000\t0\n1\t0.025\t235\n2\t0.050\t0\n5\t0.125\t215\n10\t0.250\t0\n15\t0.375\t195\n25\t0.625\t0\n"
      "30\t0.750\t0\n40\t1.000\t0\nflapsinfo end\n";
  EXPECT_EQ(hub::CurrentProfileText(), expected);
  // The view button shows the same text, captioned "Current Profile".
  hub::ProfileManagerDialog().Press(hub::ItemViewProfile);
  EXPECT_EQ(TakeShown(), One("Current Profile", expected));
}

TEST_F(ProfileManagerTest, CurrentProfileTextStopsAt500Characters) {
  std::string flaps;
  // Fifteen entries with long positions push the text past 500 characters. It is cut to exactly
  // 500, so the block's end line never appears.
  for (int i = 0; i < 15; ++i) flaps += "L" + std::to_string(i + 10) + " 123456789.5 600\n";
  ASSERT_TRUE(hub::LoadProfile(
      File("long.qelpro", "modelname B738\nflapsinfo start\n" + flaps + "flapsinfo end\nmaxclimb -1\n")));
  hub::PlaneChangeTest("B738");
  const std::string text = hub::CurrentProfileText();
  EXPECT_EQ(text.size(), 500u);
  EXPECT_NE(text.find("maxclimb:\t\t1200\n"), std::string::npos);  // not set in the file: the built-in's
  // Labels are lower-cased here too: "L18" appears as "l18".
  EXPECT_NE(text.find("l18\t123456789.500\t600\n"), std::string::npos);
  EXPECT_EQ(text.find("flapsinfo end"), std::string::npos);
}

// ---- The window ---------------------------------------------------------------------------

TEST_F(ProfileManagerTest, WindowLoadsTheNamedFileOrTheFirstInTheHubFolderAndApplies) {
  auto& d = hub::ProfileManagerDialog();
  EXPECT_EQ(d.Spec().id, 112);
  EXPECT_EQ(d.Spec().title, "Profile Manager");
  EXPECT_EQ(d.Spec().windowClass, "Profilex");
  EXPECT_EQ(std::make_pair(d.Spec().width, d.Spec().height), std::make_pair(600, 440));

  // No file named and none in the folder; a path too long; a file that is not there.
  const std::string tooLong = dir_ / std::string(300, 'p');
  // An empty path with no profile in the folder, an overlong path and an absent file all show the
  // same open failure.
  for (const std::string& path : {std::string(), tooLong, dir_ / "none.qelpro"}) {
    d.SetText(hub::ItemProfilePath, path);
    d.Press(hub::ItemLoadProfile);
    EXPECT_EQ(TakeShown(), One("Error", "Open File failed or canceled"));
  }
  // A damaged file: its own message, nothing applied.
  d.SetText(hub::ItemProfilePath, File("bad.qelpro", "v1 1"));
  d.Press(hub::ItemLoadProfile);
  EXPECT_EQ(TakeShown(), One("Error", "A model name is required\n"));
  // A damaged file leaves the current profile's ProfileId as it was before the press.
  EXPECT_EQ(hub::CurrentProfile.ProfileId, 101);

  d.SetText(hub::ItemProfilePath, "");
  std::remove((dir_ / "bad.qelpro").c_str());
  // a.qelpro is written after b.qelpro yet is the one chosen. The path box is then filled with the
  // file it picked.
  File("b.qelpro", "modelname C172\nv1 99\n");
  File("a.qelpro", "modelname B738\nvref 150\n");
  d.Press(hub::ItemLoadProfile);
  EXPECT_EQ(TakeShown(), One("Info", "Profile Loaded"));
  EXPECT_EQ(d.Text(hub::ItemProfilePath), "./a.qelpro");
  EXPECT_EQ(hub::CurrentProfile.ProfileId, 1);
  EXPECT_EQ(hub::CurrentProfile.Vref, 150);
  // Vref comes from the file. V1 is left unset by the file, so the built-in value is used.
  EXPECT_EQ(hub::CurrentProfile.V1, 140);

  d.Press(hub::ItemClearProfile);
  EXPECT_EQ(TakeShown(), One("Note", "User aircraft profile has been cleared"));
  EXPECT_EQ(hub::UserProfile.ProfileId, 2);
}

TEST_F(ProfileManagerTest, WindowOpensFromTheMenuAndCloseOrClosingHidesIt) {
  auto& d = hub::ProfileManagerDialog();
  // Creating the window leaves it hidden at ProfileManagerPlace.
  hub::CreateProfileManager();
  EXPECT_FALSE(d.Visible());
  EXPECT_EQ(d.Position(), std::make_pair(hub::ProfileManagerPlace.x, hub::ProfileManagerPlace.y));  // beside the menu
  // Both the Close button and closing the window hide it, and each pass reopens it from the menu.
  for (const bool byButton : {true, false}) {
    hub::OpenProfileManager();
    EXPECT_TRUE(d.Visible());
    if (byButton) {
      d.Press(hub::ItemProfileClose);
    } else {
      d.Close();
    }
    EXPECT_FALSE(d.Visible());
  }
}

// ---- End to end ---------------------------------------------------------------------------

// A hub in this process, serving on loopback in a namespace of the test's own, with a fake
// simulator interface and a fake right flight display.
TEST_F(ProfileManagerTest, ALoadedProfileReachesAFlightDisplayAfterTheNextBlock20) {
  // Skips where no private network namespace can be made. The configuration points the hub at
  // loopback.
  if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
  testkit::WriteFile(dir_ / "QelCom.cfg", "// loopback test hub\nipaddress 127.0.0.1\nipmask 255.0.0.0\n");
  ASSERT_TRUE(common::OpenLog("QelMgr.log"));
  hub::InitProfiles();
  ASSERT_TRUE(hub::InitHub());
  // The guard stops the hub's threads on every exit from the test, including a failed ASSERT.
  struct Stop {
    ~Stop() { hub::StopHubThreads(); }
  } stop;
  auto pfd = hubtest::RegisteredPeer(common::NodePfdRight, 9022);
  auto sim = hubtest::RegisteredPeer(common::NodeSimInterface, 9030);

  auto& d = hub::ProfileManagerDialog();
  d.SetText(hub::ItemProfilePath, File("c172.qelpro", "// mine\nmodelname C172\nvref 150\n"));
  d.Press(hub::ItemLoadProfile);
  ASSERT_EQ(TakeShown(), One("Info", "Profile Loaded"));

  // Sending the model's blocks from the fake simulator interface is what makes the hub apply the
  // loaded profile.
  hubtest::SendModelBlocks(*sim, "C172");

  // Waits for a message of class 1, type 11 and 348 bytes; the profile record is copied from byte
  // 36 of it.
  const auto sent = pfd->WaitFor([](const testkit::Datagram& m) { return m.Is(1, 11) && m.bytes.size() == 348; }, 10s);
  ASSERT_TRUE(sent);
  AircraftProfile got{};
  std::memcpy(&got, sent->bytes.data() + 36, sizeof got);
  EXPECT_STREQ(got.ModelName, "C172");
  EXPECT_EQ(got.ProfileId, 1);
  EXPECT_EQ(got.Vref, 150);
  EXPECT_EQ(got.V1, 45);  // the built-in's, which the file leaves alone
  // The file has no flap block, so this count does not come from the file.
  EXPECT_EQ(got.FlapCount, 4);
}

}  // namespace
