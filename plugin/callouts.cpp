#include "plugin/callouts.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <system_error>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "platform/audio/audio.h"
#include "platform/audio/probe.h"
#include "plugin/simtap.h"

namespace plugin {

namespace {

enum Sound : size_t {
  k80Knots,
  kV1,
  kRotate,
  kGearUp,
  kGearDown,
  kFlapsUp,
  kFlapsDown,
  k2500Ft,
  k1000Ft,
  k500Ft,
  k400Ft,
  k300Ft,
  k200Ft,
  k100Ft,
  k50Ft,
  k40Ft,
  k30Ft,
  k20Ft,
  k10Ft,
  kHorn,
  kAnnun,
  kMinimums,
  kAprchmins,
  kAutothrust,
  kAutothrustOff,
  kAutopilot,
  kSoundCount
};

constexpr std::array<std::string_view, kSoundCount> kFileNames = {
    "80kts.wav",         "v1.wav",       "rotate.wav", "gearup.wav",   "geardn.wav",    "flapsup.wav",
    "flapsdown.wav",     "2500ft.wav",   "1000ft.wav", "500ft.wav",    "400ft.wav",     "300ft.wav",
    "200ft.wav",         "100ft.wav",    "50ft.wav",   "40ft.wav",     "30ft.wav",      "20ft.wav",
    "10ft.wav",          "horn.wav",     "annun.wav",  "minimums.wav", "aprchmins.wav", "autothrust.wav",
    "autothrustoff.wav", "autopilot.wav"};

// The countdown below 2500 ft: each call-out plays on the way down through its height and
// arms again once the aircraft is above the arming height. 2500 ft arms above 2600 ft:
// without an arming height of its own it could never play.
struct HeightCallout {
  Sound sound;
  int below;
  int armAbove;
};
constexpr std::array<HeightCallout, 12> kHeights = {{{k2500Ft, 2500, 2600},
                                                     {k1000Ft, 1000, 1100},
                                                     {k500Ft, 500, 600},
                                                     {k400Ft, 400, 490},
                                                     {k300Ft, 300, 380},
                                                     {k200Ft, 200, 270},
                                                     {k100Ft, 100, 160},
                                                     {k50Ft, 50, 90},
                                                     {k40Ft, 40, 50},
                                                     {k30Ft, 30, 40},
                                                     {k20Ft, 20, 30},
                                                     {k10Ft, 10, 20}}};

// The two minimums call-outs are played under these names; the files are listed in lower case.
constexpr std::string_view kAprchminsPlayed = "Aprchmins.wav";
constexpr std::string_view kMinimumsPlayed = "Minimums.wav";

constexpr double kStartSilence = 15.0;
constexpr double kChangeSilence = 10.0;
// A height figure heard later than this after it came due tells a height long gone (the
// figures below 100 ft come about a second apart on an approach).
constexpr double kFigureWaitLimit = 1.0;

// A call-out due while another one still plays: it waits its turn rather than cut the
// other short, and is dropped when its turn comes if it is no longer true.
struct Waiting {
  Sound sound;
  std::string name;   // as it is played and logged
  double since = 0;   // when it came due
  int64_t dueAt = 0;  // the countdown's height then
};

// Worker-thread state: only the module's worker (or a test standing in for it) runs here.
struct State {
  std::array<std::string, kSoundCount> resolved;  // the name on disk; empty when absent or damaged
  std::array<bool, kSoundCount> damaged{};        // on disk, but no whole sound
  std::array<bool, kSoundCount> flag{};           // armed or played, per call-out
  std::deque<Waiting> waiting;
  // The height of the countdown call-out last lined up: one above it is passed already.
  int64_t lastCountdown = INT64_MAX;
  int32_t lastAnnun = 0;
  int32_t lastHorn = 0;
  int32_t lastChangeCounter = 0;
  double silenceStart = 0;
  double silenceLength = kStartSilence;
  bool silenced = false;
};

State& S() {
  static State state;
  return state;
}

void OpenSilence(double length) {
  S().silenceStart = NowSeconds();
  S().silenceLength = length;
  S().silenced = true;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The name of the readable file in the sound folder that matches `name` regardless of case,
// the exact spelling first; empty when there is none. The files arrive with any case, and
// the call-outs name some of them differently from how they are listed.
std::string ResolveName(std::string_view name) {
  const std::string folder = SoundFolder();
  const auto readable = [&](const std::string& leaf) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder + leaf, ec) && access((folder + leaf).c_str(), R_OK) == 0;
  };
  if (readable(std::string(name))) return std::string(name);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string leaf = it->path().filename().string();
    if (SameName(leaf, name) && readable(leaf)) return leaf;
  }
  return {};
}

size_t SoundIndex(std::string_view name) {
  for (size_t i = 0; i < kSoundCount; ++i)
    if (SameName(kFileNames[i], name)) return i;
  return kSoundCount;
}

// Catalogue values come from the network: truncated like a cast, but a value out of any
// sensible range (or not a number) cannot overflow the sums below.
int64_t Whole(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(std::clamp(value, -1e9, 1e9));
}

// Tests the file, logs whether it is there, and gives its name on disk (empty when absent).
// A file that is there but holds no whole sound (cut short, no samples, not a sound) counts
// as absent, with an error naming it and what is wrong: it would be played and logged as
// played while nothing, or only a part of it, is heard.
std::string Presence(std::string_view name, bool* damaged = nullptr) {
  std::string resolved = ResolveName(name);
  std::string problem;
  if (!resolved.empty()) {
    problem = platform::audio::CheckSoundFile(SoundFolder() + resolved).problem;
    if (!problem.empty()) {
      problem = SoundFolder() + resolved + " is damaged (" + problem + ")";
      resolved.clear();
    }
  }
  if (damaged) *damaged = !problem.empty();
  const std::string text(name);
  if (resolved.empty()) {
    common::WriteLogF("%17s  (false)\n", text.c_str());
  } else {
    common::WriteLogF("%17s  (true)\n", text.c_str());
  }
  if (!problem.empty()) common::WriteLogF("WavExists() - Error: %s and will not be played\n", problem.c_str());
  return resolved;
}

bool Present(Sound sound) { return !S().resolved[sound].empty(); }

bool IsCountdown(Sound sound) {
  return (sound >= k2500Ft && sound <= k10Ft) || sound == kMinimums || sound == kAprchmins;
}

// The height a countdown call-out is made below.
int64_t CountdownHeight(Sound sound, int64_t minimums) {
  if (sound == kAprchmins) return minimums + 30;
  if (sound == kMinimums) return minimums;
  for (const HeightCallout& c : kHeights)
    if (c.sound == sound) return c.below;
  return 0;
}

int64_t CountdownNow() { return Whole(common::GetCRd(common::VarHeightAboveGround)) - 9; }

bool IsHeightFigure(Sound sound) { return sound >= k2500Ft && sound <= k10Ft; }

// The highest countdown height below the one `sound` is made at and at or below `dueAt`,
// where the aircraft was when it came due; INT64_MIN when there is none.
int64_t NextLowerHeight(Sound sound, int64_t minimums, int64_t dueAt) {
  const int64_t own = CountdownHeight(sound, minimums);
  int64_t next = INT64_MIN;
  const auto consider = [&](int64_t height) {
    if (height < own && height <= dueAt) next = std::max(next, height);
  };
  consider(minimums + 30);
  consider(minimums);
  for (const HeightCallout& c : kHeights) consider(c.below);
  return next;
}

// Whether a call-out still says what is so, when its turn to play comes: the aircraft is
// below the height called (not climbing away again) and has not gone below the next lower
// one while it waited (a "forty" heard under thirty feet says a height long passed); the
// gear, flaps, autothrust and autopilot are still as called. Take-off speeds and the two
// tones stay true.
bool StillTrue(const Waiting& w) {
  const Sound sound = w.sound;
  if (IsCountdown(sound)) {
    const int64_t minimums = common::GetCRi(common::VarMinimums), now = CountdownNow();
    return now < CountdownHeight(sound, minimums) && now >= NextLowerHeight(sound, minimums, w.dueAt);
  }
  switch (sound) {
    case kGearUp:
      return common::GetCRd(common::VarGearPosition) < 2;
    case kGearDown:
      return common::GetCRd(common::VarGearPosition) > 98;
    case kFlapsUp:
      return common::GetCRd(common::VarFlapsPosition) < 0.05;
    case kFlapsDown:
      return common::GetCRd(common::VarFlapsPosition) > 0.9;
    case kAutothrust:
      return common::GetCRi(common::VarSpeedHold) != 0;
    case kAutothrustOff:
      return common::GetCRi(common::VarSpeedHold) == 0;
    case kAutopilot:
      return common::GetCRi(common::VarAutopilotEngaged) != 0;
    default:
      return true;
  }
}

// Whether a call-out just due makes a waiting one pointless: the same call-out again, or a
// countdown figure below a waiting one (that height is already passed).
bool Supersedes(Sound later, Sound earlier) {
  if (later == earlier) return true;
  if (!IsCountdown(later) || !IsCountdown(earlier)) return false;
  const int64_t minimums = common::GetCRi(common::VarMinimums);
  return CountdownHeight(later, minimums) < CountdownHeight(earlier, minimums);
}

void LogDropped(const Waiting& w, const char* why = "no longer true") {
  common::WriteLogF("Play() - %s dropped: %s\n", w.name.c_str(), why);
}

// Starts the first waiting call-out that is still true once nothing plays. The countdown
// goes before chimes and other call-outs: a height is only worth saying while the aircraft
// is there, a chime or "gear down" a moment later still says what is so.
void ServeWaiting() {
  State& s = S();
  while (!s.waiting.empty() && !platform::audio::SoundPlaying()) {
    const auto first =
        std::find_if(s.waiting.begin(), s.waiting.end(), [](const Waiting& w) { return IsCountdown(w.sound); });
    const Waiting w = first == s.waiting.end() ? s.waiting.front() : *first;
    s.waiting.erase(first == s.waiting.end() ? s.waiting.begin() : first);
    if (IsHeightFigure(w.sound) && NowSeconds() - w.since > kFigureWaitLimit) {
      LogDropped(w, "too late");
      continue;
    }
    if (!StillTrue(w)) {
      LogDropped(w);
      continue;
    }
    if (platform::audio::PlaySoundFile(SoundFolder() + s.resolved[w.sound], platform::audio::PlayMode::Async)) {
      common::WriteLogF("Play() - %s\n", w.name.c_str());
      return;
    }
    common::WriteLogF("Play() - File: %s failed to play\n", w.name.c_str());
  }
}

void PlaySound(Sound sound, std::string_view asName) { Play(asName, Present(sound)); }
void PlaySound(Sound sound) { PlaySound(sound, kFileNames[sound]); }

}  // namespace

std::string SoundFolder() { return Module().basePath + "/Simtap/"; }

bool WavExists(std::string_view name) { return !Presence(name).empty(); }

void InitCallouts() {
  State& s = S();
  s = State{};
  for (size_t i = 0; i < kSoundCount; ++i) s.resolved[i] = Presence(kFileNames[i], &s.damaged[i]);
  ResetCallouts();
  s.flag[kGearDown] = true;
  OpenSilence(kStartSilence);
}

void Play(std::string_view name, bool present) {
  State& s = S();
  const std::string text(name);
  const size_t index = SoundIndex(name);
  if (!present || index >= kSoundCount || s.resolved[index].empty()) {
    if (index < kSoundCount && s.damaged[index]) {
      common::WriteLogF("Play() - File: %s is damaged, not played\n", text.c_str());
    } else {
      common::WriteLogF("Play() - File: %s does not exist\n", text.c_str());
    }
    return;
  }
  if (s.silenced) {
    common::WriteLogF("Play() - File: %s received during silence\n", text.c_str());
    return;
  }
  const auto sound = static_cast<Sound>(index);
  // Approaching minimums and minimums go before a height due in the same step: that height
  // is passed by then.
  if (IsCountdown(sound)) {
    const int64_t height = CountdownHeight(sound, common::GetCRi(common::VarMinimums));
    if (height > s.lastCountdown) {
      LogDropped({sound, text});
      return;
    }
    s.lastCountdown = height;
  }
  std::erase_if(s.waiting, [&](const Waiting& w) {
    if (!Supersedes(sound, w.sound)) return false;
    LogDropped(w, w.sound == sound ? "a newer one waits" : "no longer true");
    return true;
  });
  s.waiting.push_back({sound, text, NowSeconds(), CountdownNow()});
}

void ResetCallouts() {
  S().flag.fill(false);
  S().waiting.clear();
  S().lastCountdown = INT64_MAX;
}

void RunCallouts() {
  State& s = S();
  const int32_t counter = common::GetCRi(common::VarSimResetCounter);
  if (counter != s.lastChangeCounter) {
    s.lastChangeCounter = counter;
    ResetCallouts();
    OpenSilence(kChangeSilence);
    return;
  }
  s.silenced = NowSeconds() - s.silenceStart < s.silenceLength;
  CheckCallouts();
  TakeOffCallouts();
  AltitudeCallouts();
  // Once everything due this step is in line (and has dropped what it makes pointless),
  // the first call-out waiting starts if the last one has ended.
  ServeWaiting();
}

void CheckCallouts() {
  State& s = S();
  const int32_t annun = common::GetCRi(common::VarFmaChangeCounter);
  if (annun != s.lastAnnun) {
    s.lastAnnun = annun;
    PlaySound(kAnnun);
  }
  const int32_t horn = common::GetCRi(common::VarTrafficAlertCounter);
  if (horn != s.lastHorn) {
    s.lastHorn = horn;
    PlaySound(kHorn);
  }

  if (common::GetCRi(common::VarSpeedHold) == 0) {
    if (!s.flag[kAutothrustOff]) {
      s.flag[kAutothrustOff] = true;
      s.flag[kAutothrust] = false;
      PlaySound(kAutothrustOff);
    }
  } else if (!s.flag[kAutothrust]) {
    s.flag[kAutothrust] = true;
    s.flag[kAutothrustOff] = false;
    PlaySound(kAutothrust);
  }

  if (common::GetCRi(common::VarAutopilotEngaged) != 0) {
    if (!s.flag[kAutopilot]) {
      s.flag[kAutopilot] = true;
      PlaySound(kAutopilot);
      common::WriteLog("CheckCallouts() - Autopilot\n");
    }
  } else {
    s.flag[kAutopilot] = false;
  }

  const double flaps = common::GetCRd(common::VarFlapsPosition);
  if (flaps < 0.05) {
    if (!s.flag[kFlapsUp]) {
      s.flag[kFlapsUp] = true;
      PlaySound(kFlapsUp);
      common::WriteLog("CheckCallouts() - Flaps Up\n");
    }
  } else {
    s.flag[kFlapsUp] = false;
  }
  if (flaps > 0.9) {
    if (!s.flag[kFlapsDown]) {
      s.flag[kFlapsDown] = true;
      PlaySound(kFlapsDown);
      common::WriteLog("CheckCallouts() - Flaps Down\n");
    }
  } else {
    s.flag[kFlapsDown] = false;
  }

  const double gear = common::GetCRd(common::VarGearPosition);
  if (gear < 2 && !s.flag[kGearUp]) {
    s.flag[kGearUp] = true;
    s.flag[kGearDown] = false;
    PlaySound(kGearUp);
    common::WriteLog("CheckCallouts() - Gear Up\n");
  } else if (gear > 98 && !s.flag[kGearDown]) {
    s.flag[kGearDown] = true;
    s.flag[kGearUp] = false;
    PlaySound(kGearDown);
    common::WriteLog("CheckCallouts() - Gear Down\n");
  }
}

void TakeOffCallouts() {
  State& s = S();
  const ModuleState& m = Module();
  const int64_t speed = Whole(common::GetCRd(common::VarIndicatedAirspeed));
  if (Present(k80Knots) && !s.flag[k80Knots] && speed >= 80 + int64_t{m.adjust.eightyKnotsAdjust}) {
    PlaySound(k80Knots);
    common::WriteLog("TakeOffCallouts() - 80 knots\n");
    s.flag[k80Knots] = true;
  } else if (Present(kV1) && m.profile.V1 > 1 && !s.flag[kV1] && speed >= int64_t{m.profile.V1} + m.adjust.v1Adjust) {
    PlaySound(kV1);
    common::WriteLog("TakeOffCallouts() - V1\n");
    s.flag[kV1] = true;
  } else if (Present(kRotate) && m.profile.Vr >= 2 && !s.flag[kRotate] &&
             speed >= int64_t{m.profile.Vr} + m.adjust.rotateAdjust) {
    PlaySound(kRotate);
    common::WriteLog("TakeOffCallouts() - Rotate\n");
    s.flag[kRotate] = true;
  }
}

void AltitudeCallouts() {
  State& s = S();
  const int64_t height = Whole(common::GetCRd(common::VarHeightAboveGround)) - 9;
  const int64_t minimums = common::GetCRi(common::VarMinimums);
  // Back above the last height called (a go-around): the countdown starts afresh.
  if (height >= s.lastCountdown) s.lastCountdown = INT64_MAX;

  // At most one call-out a step, the first due one in this order; the rest wait their turn.
  const auto due = [&](Sound sound, int64_t below) { return s.flag[sound] && height < below; };
  if (due(kAprchmins, minimums + 30)) {
    s.flag[kAprchmins] = false;
    PlaySound(kAprchmins, kAprchminsPlayed);
  } else if (due(kMinimums, minimums)) {
    s.flag[kMinimums] = false;
    PlaySound(kMinimums, kMinimumsPlayed);
  } else {
    for (const HeightCallout& c : kHeights) {
      if (!due(c.sound, c.below)) continue;
      s.flag[c.sound] = false;
      PlaySound(c.sound);
      break;
    }
  }

  if (height > minimums + 50) s.flag[kAprchmins] = true;
  if (height > minimums + 25) s.flag[kMinimums] = true;
  for (const HeightCallout& c : kHeights)
    if (height > c.armAbove) s.flag[c.sound] = true;
}

}  // namespace plugin
