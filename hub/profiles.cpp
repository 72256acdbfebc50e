#include "hub/profiles.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "common/messages.h"
#include "hub/server.h"

namespace hub {

using common::AircraftProfile;
using common::FlapEntry;
using common::MAX_FLAPS;

AircraftProfile CurrentProfile{};
AircraftProfile UserProfile = [] {
  AircraftProfile none{};
  none.ProfileId = -1;
  return none;
}();
common::ResourceHandle StartProfileLock = nullptr;

namespace {

constexpr size_t ModelChars = sizeof(AircraftProfile::ModelName) - 1;  // 9 and the NUL
constexpr size_t LabelChars = sizeof(FlapEntry::Label) - 1;            // 3 and the NUL
constexpr int MaxBuiltInFlaps = 9;

struct BuiltInFlap {
  std::string_view label;
  double position;
  int32_t speedLimit;  // 0 none
};

struct BuiltInProfile {
  std::string_view model;
  bool byName;  // "EMPTY" is only ever set directly
  int32_t id, v1, v2, vr, vfup, vref;
  int32_t flapsUpHigh, flapsUpLow, flapsDownHigh, flapsDownLow, maxClimb, maxDescend;
  int32_t flapCount;
  std::array<BuiltInFlap, MaxBuiltInFlaps> flaps;  // the listed entries first, then empty ones
};

// In the order models are tried by name; the empty profile last.
constexpr std::array<BuiltInProfile, 12> BuiltIns{{
    // model  byName  id   V1   V2   Vr  Vfup Vref  UpHi UpLo DnHi DnLo Climb Desc Flaps
    {"B738",
     true,
     101,
     140,
     155,
     148,
     245,
     165,
     400,
     140,
     200,
     125,
     1200,
     1200,
     9,
     {{{"0", 0, 0},
       {"1", 0.025, 235},
       {"2", 0.05, 0},
       {"5", 0.125, 215},
       {"10", 0.25, 0},
       {"15", 0.375, 195},
       {"25", 0.625, 0},
       {"30", 0.75, 0},
       {"40", 1, 0}}}},
    {"A321",
     true,
     102,
     143,
     159,
     152,
     240,
     134,
     500,
     175,
     200,
     125,
     1200,
     1200,
     5,
     {{{"0", 0, 0}, {"10", 0.25, 0}, {"15", 0.375, 195}, {"20", 0.5, 0}, {"35", 1, 0}}}},
    {"B744",
     true,
     103,
     152,
     172,
     162,
     245,
     174,
     500,
     145,
     200,
     130,
     1200,
     1200,
     7,
     {{{"0", 0, 0},
       {"1", 0.0333, 235},
       {"5", 0.1666, 215},
       {"10", 0.3333, 195},
       {"20", 0.6667, 0},
       {"25", 0.8333, 0},
       {"30", 1, 0}}}},
    {"CRJ700",
     true,
     105,
     130,
     150,
     140,
     220,
     128,
     335,
     130,
     180,
     100,
     1200,
     1200,
     6,
     {{{"0", 0, 0}, {"1", 0.05, 200}, {"8", 0.177, 0}, {"20", 0.444, 180}, {"30", 0.666, 0}, {"45", 1, 160}}}},
    {"LJ45",
     true,
     106,
     110,
     135,
     125,
     240,
     110,
     500,
     180,
     200,
     100,
     1200,
     1200,
     4,
     {{{"0", 0, 0}, {"8", 0.2, 0}, {"20", 0.5, 0}, {"40", 1, 165}}}},
    {"B350",
     true,
     111,
     60,
     80,
     70,
     80,
     75,
     200,
     90,
     105,
     65,
     800,
     800,
     3,
     {{{"0", 0, 0}, {"APR", 0.5, 0}, {"DWN", 1, 0}}}},
    {"trike", true, 113, 0, 0, 44, 0, 50, 200, 190, 40, 40, 20, 20, 0, {}},
    {"DC3",
     true,
     112,
     0,
     0,
     97,
     80,
     110,
     180,
     120,
     140,
     78,
     300,
     300,
     4,
     {{{"0", 0, 0}, {"1/4", 0.2444, 154}, {"1/2", 0.5111, 0}, {"DN", 1, 112}}}},
    {"G21",
     true,
     114,
     0,
     0,
     97,
     130,
     100,
     220,
     95,
     120,
     75,
     200,
     200,
     3,
     {{{"0", 0, 0}, {"30", 0.5, 0}, {"60", 1, 0}}}},
    {"C172",
     true,
     104,
     45,
     65,
     55,
     80,
     75,
     180,
     60,
     95,
     50,
     200,
     200,
     4,
     {{{"0", 0, 0}, {"10", 0.333, 0}, {"20", 0.666, 0}, {"30", 1, 0}}}},
    {"BE58",
     true,
     107,
     60,
     80,
     70,
     80,
     75,
     200,
     90,
     105,
     60,
     700,
     700,
     3,
     {{{"0", 0, 0}, {"APR", 0.5, 0}, {"DN", 1, 0}}}},
    // Lists a "0" detent although it uses none: the entry is written, FlapCount stays 0.
    {"EMPTY", false, 108, 0, 0, 0, 0, 0, 200, 120, 120, 70, 500, 300, 0, {{{"0", 0, 0}}}},
}};

constexpr int ListedFlaps(const BuiltInProfile& p) {
  return static_cast<int>(
      std::count_if(p.flaps.begin(), p.flaps.end(), [](const BuiltInFlap& f) { return !f.label.empty(); }));
}

constexpr bool BuiltInsFitTheRecord() {
  int setDirectly = 0;
  for (const auto& p : BuiltIns) {
    if (p.model.empty() || p.model.size() > ModelChars) return false;
    if (p.flapCount < 0 || p.flapCount > MAX_FLAPS) return false;
    if (ListedFlaps(p) < p.flapCount) return false;
    for (int i = 0; i < MaxBuiltInFlaps; ++i) {
      const auto& f = p.flaps[static_cast<size_t>(i)];
      if (f.label.size() > LabelChars) return false;
      if (i >= ListedFlaps(p) && !f.label.empty()) return false;  // listed entries come first
    }
    if (!p.byName) ++setDirectly;
  }
  return setDirectly == 1;
}
static_assert(BuiltInsFitTheRecord());

const BuiltInProfile& EmptyBuiltIn() { return BuiltIns.back(); }

// The last user-profile id the plane-change test acted on, and the last send. Both only
// change on the receive thread; the send time only under StartProfileLock.
int32_t LastUserProfileId = -1;
std::optional<std::chrono::steady_clock::time_point> LastSend;

constexpr auto SendInterval = std::chrono::seconds(6);
constexpr std::array<int, 4> ProfileNodes{common::NodePfdRight, common::NodePfdLeft, common::NodeEngine,
                                          common::NodePlugin};

// A caller may hand us a whole fixed buffer; the model ends at its first NUL.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The model as the ModelName field holds it.
std::string_view StoredModel(std::string_view model) { return UpToNul(model).substr(0, ModelChars); }

// A received or loaded record may lack its NUL; never read past the field.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

bool ModelIs(const AircraftProfile& p, std::string_view model) { return FieldText(p.ModelName) == StoredModel(model); }

template <size_t N>
void CopyText(char (&field)[N], std::string_view text) {
  std::fill(std::begin(field), std::end(field), '\0');
  const size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.begin(), n, field);
}

void WriteBuiltIn(const BuiltInProfile& b, AircraftProfile& p) {
  p.ProfileId = b.id;
  p.V1 = b.v1;
  p.V2 = b.v2;
  p.Vr = b.vr;
  p.Vfup = b.vfup;
  p.Vref = b.vref;
  p.FlapsUpHigh = b.flapsUpHigh;
  p.FlapsUpLow = b.flapsUpLow;
  p.FlapsDownHigh = b.flapsDownHigh;
  p.FlapsDownLow = b.flapsDownLow;
  p.MaxClimb = b.maxClimb;
  p.MaxDescend = b.maxDescend;
  p.FlapCount = b.flapCount;
  // Entries past the listed ones keep whatever an earlier profile left there.
  for (int i = 0; i < ListedFlaps(b); ++i) {
    const auto& from = b.flaps[static_cast<size_t>(i)];
    auto& to = p.Flaps[i];
    to.Position = from.position;
    to.SpeedLimit = from.speedLimit;
    CopyText(to.Label, from.label);
  }
  CopyText(p.ModelName, b.model);
}

// The fields a user profile marks "not set" with -1.
constexpr std::array<int32_t AircraftProfile::*, 11> OptionalFields{
    &AircraftProfile::Vfup,         &AircraftProfile::V1,
    &AircraftProfile::Vr,           &AircraftProfile::V2,
    &AircraftProfile::Vref,         &AircraftProfile::FlapsUpHigh,
    &AircraftProfile::FlapsUpLow,   &AircraftProfile::FlapsDownHigh,
    &AircraftProfile::FlapsDownLow, &AircraftProfile::MaxClimb,
    &AircraftProfile::MaxDescend};

}  // namespace

void InitProfiles() {
  StartProfileLock = common::RegisterResource("StartProfile()");
  CurrentProfile = AircraftProfile{};
  SelectBuiltInProfile("B738");
  LastUserProfileId = -1;
  LastSend.reset();
}

bool SelectBuiltInProfile(std::string_view model) {
  const std::string_view name = UpToNul(model);
  for (const auto& b : BuiltIns) {
    if (b.byName && b.model == name) {
      WriteBuiltIn(b, CurrentProfile);
      return true;
    }
  }
  return false;
}

void SetEmptyProfile() { WriteBuiltIn(EmptyBuiltIn(), CurrentProfile); }

void ApplyProfile(const AircraftProfile& source) {
  CurrentProfile.ProfileId = source.ProfileId;
  // A loaded or received count is not trusted to stay inside the 15 entries.
  const int rows = std::clamp(source.FlapCount, 0, MAX_FLAPS);
  if (source.FlapCount >= 0) CurrentProfile.FlapCount = rows;
  for (int i = 0; i < rows; ++i) {
    const FlapEntry& from = source.Flaps[i];
    FlapEntry& to = CurrentProfile.Flaps[i];
    const std::string_view label = FieldText(from.Label);
    if (!label.empty()) CopyText(to.Label, label);
    if (from.Position != 0.0) to.Position = from.Position;
    if (from.SpeedLimit != 0) to.SpeedLimit = from.SpeedLimit;
  }
  for (auto field : OptionalFields) {
    if (source.*field >= 0) CurrentProfile.*field = source.*field;
  }
}

void ProcessPlaneChange(std::string_view model) {
  const std::string_view name = UpToNul(model);
  if (name.empty()) return;
  if (Options.console) ConsolePrint("ProcessPlaneChange() - %s\n", std::string(name).c_str());

  if (SelectBuiltInProfile(name)) {
    if (ModelIs(UserProfile, name)) ApplyProfile(UserProfile);
    return;
  }
  // The user's profile goes over the empty one rather than being copied whole, so its
  // "not set" fields and a bad flap count cannot reach the current profile.
  SetEmptyProfile();
  if (ModelIs(UserProfile, name)) ApplyProfile(UserProfile);
  CopyText(CurrentProfile.ModelName, StoredModel(name));
}

void PlaneChangeTest(std::string_view model) {
  // The Profile Manager changes the user profile and the current one from the window
  // thread. Without the lock nothing happens now; the next Block20 runs the test again.
  common::ResourceLock lock(StartProfileLock, "PlaneChangeTest");
  if (!lock.held()) return;
  if (ModelIs(CurrentProfile, model) && UserProfile.ProfileId == LastUserProfileId) {
    // Same aircraft, same user profile: only a user profile renamed to this model since.
    if (FieldText(UserProfile.ModelName) == FieldText(CurrentProfile.ModelName) &&
        UserProfile.ProfileId != CurrentProfile.ProfileId) {
      ApplyProfile(UserProfile);
    }
    return;
  }
  ProcessPlaneChange(model);
  LastUserProfileId = UserProfile.ProfileId;
}

std::array<uint8_t, 348> BuildProfileMessage() {
  common::MsgHeader header{};
  header.MsgClass = common::MsgClassData;
  header.MsgType = common::MsgTypeProfile;
  header.Serial = 0;
  header.Count = 0;
  header.Length = 36;
  header.Capacity = 358;
  header.Version = common::ProtocolVersion;
  header.From = common::NodeHub;

  std::array<uint8_t, 348> message{};
  static_assert(sizeof header + sizeof CurrentProfile == message.size());
  std::memcpy(message.data(), &header, sizeof header);
  std::memcpy(message.data() + sizeof header, &CurrentProfile, sizeof CurrentProfile);
  return message;
}

void SendProfile() {
  // Without the lock the copy could tear; the next Block30 tries again.
  if (!common::GetResource(StartProfileLock, "SendProfile(1)")) return;

  const auto now = std::chrono::steady_clock::now();
  if (LastSend && now - *LastSend < SendInterval) {
    common::ReleaseResource(StartProfileLock, "SendProfile(2)");
    return;
  }
  LastSend = now;
  auto message = BuildProfileMessage();
  for (int node : ProfileNodes) {
    if (IsConnected(node)) UDPSend(node, message.data(), message.size());
  }
  common::ReleaseResource(StartProfileLock, "SendProfile(3)");
}

}  // namespace hub
