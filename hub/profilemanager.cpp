/*
 * Loads, clears and shows the user aircraft profile, and builds the Profile Manager dialog that
 * drives these steps. Profile text is split into words by WordReader and parsed by
 * ParseProfileText into a scratch AircraftProfile. Only a fully accepted text reaches UserProfile,
 * copied under StartProfileLock with the next serial from a counter that runs 0 to 199.
 * OpenProfilePath then applies it. ClearProfile resets UserProfile and sends "RESET" to the
 * simulator, and CurrentProfileText formats CurrentProfile for display. The serial counter,
 * UserProfile and CurrentProfile are only touched with StartProfileLock held.
 */
#include "hub/profilemanager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/resource.h"
#include "hub/placement.h"
#include "hub/profiles.h"
#include "hub/server.h"
#include "hub/store.h"
#include "hub/ui.h"

namespace hub {

namespace dlg = platform::dialog;
using common::AircraftProfile;
using common::FlapEntry;
using common::MAX_FLAPS;

namespace {

// Serials cycle from 0 to this value, then start again at 0.
constexpr int32_t LastSerial = 199;
// Guarded by StartProfileLock, like the user profile it numbers.
int32_t UserProfileSerial = 0;

// The View Profile text is cut to this many characters before it is shown.
constexpr size_t MaxShownText = 500;
// A key quoted in a message is cut here; the rest adds nothing for the reader.
constexpr size_t MaxQuotedKey = 64;

// Lowers byte by byte in the C locale sense, so keys are matched without regard to case.
std::string Lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Zero-fills the whole field, then copies at most N - 1 characters, so the field always ends in a
// NUL. With N = 4, "abcdef" is stored as "abc".
template <size_t N>
void CopyText(char (&field)[N], std::string_view text) {
  std::fill(std::begin(field), std::end(field), '\0');
  std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

// Stops at the first NUL or at N characters, whichever comes first, so a full field with no NUL
// still has a bounded length.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

// Blank- or newline-separated words, with a way to drop the rest of the current line.
class WordReader {
 public:
  explicit WordReader(std::string_view text) : text_(text) {}
  // Records where the word starts in last_, so Line can report the line of the word just read.
  std::optional<std::string_view> Next() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    const size_t start = pos_;
    last_ = start;
    while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // The line (from 1) the last word read is on.
  int Line() const { return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + last_, '\n')); }
  // pos_ stands just past the last word, so the rest of that word's line is dropped. In "// note
  // v1 5\nv2 6", after "//" reading resumes at "v2".
  void SkipRestOfLine() {
    const size_t end = text_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
  }

 private:
  static bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
  std::string_view text_;
  size_t pos_ = 0;
  size_t last_ = 0;
};

// Leading sign and digits, as a decimal; no number gives 0. Saturates rather than wraps.
int32_t ReadInteger(std::string_view word) {
  size_t i = 0;
  bool negative = false;
  // Only one leading sign is taken. "-" or "+" alone gives 0, as does "abc", while "12abc" gives
  // 12.
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  int64_t value = 0;
  // Capping at INT32_MAX + 1 keeps value * 10 well inside int64 however many digits follow, and
  // lets "-2147483648" come out exact. "99999999999" clamps to 2147483647.
  constexpr int64_t Cap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) value = std::min(Cap, value * 10 + (word[i] - '0'));
  if (negative) value = -value;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A decimal fraction from the word's start; no number, or no finite one, gives 0.
double ReadFraction(std::string_view word) {
  // from_chars accepts a leading '-' but not '+', so a plus sign is dropped first.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  (void)end;
  // "0.5x" gives 0.5. "1e999" fails with out of range and "nan" is not finite, so both give 0.
  if (ec != std::errc{} || !std::isfinite(value)) return 0.0;
  return value;
}

// No aircraft flies faster than this (knots) or climbs or descends faster (feet a minute);
// -1 is "not given", as the profiles leave it.
constexpr int32_t MaxSpeedKnots = 600;
constexpr int32_t MaxRateFpm = 10000;

// The member pointer lets one table drive both parsing and ResetProfile's -1 defaults.
struct IntKey {
  std::string_view key;
  int32_t AircraftProfile::*field;
  int32_t most;  // values run from -1 to this
};
// Keys are written in lower case because ParseProfileText lowers each key before searching this
// table.
constexpr std::array<IntKey, 11> IntKeys{{
    {"v1", &AircraftProfile::V1, MaxSpeedKnots},
    {"v2", &AircraftProfile::V2, MaxSpeedKnots},
    {"vr", &AircraftProfile::Vr, MaxSpeedKnots},
    {"vref", &AircraftProfile::Vref, MaxSpeedKnots},
    {"vfup", &AircraftProfile::Vfup, MaxSpeedKnots},
    {"fuhi", &AircraftProfile::FlapsUpHigh, MaxSpeedKnots},
    {"fulo", &AircraftProfile::FlapsUpLow, MaxSpeedKnots},
    {"fdhi", &AircraftProfile::FlapsDownHigh, MaxSpeedKnots},
    {"fdlo", &AircraftProfile::FlapsDownLow, MaxSpeedKnots},
    {"maxclimb", &AircraftProfile::MaxClimb, MaxRateFpm},
    {"maxdescend", &AircraftProfile::MaxDescend, MaxRateFpm},
}};

ProfileParse Failure(std::string caption, std::string text) { return {false, std::move(caption), std::move(text)}; }

// A number no aircraft has: the whole file is refused, so the last good profile stays.
ProfileParse OutOfRange(std::string_view key, std::string_view value, int line, int32_t most) {
  return Failure("Error", "LoadProfile() - " + std::string(key.substr(0, MaxQuotedKey)) + " " +
                              common::Printable(value, 20) + " on line " + std::to_string(line) +
                              " is out of range: -1 to " + std::to_string(most));
}

ProfileParse CannotRecognize(std::string_view key) {
  return Failure("Error", "LoadProfile() - Can't recognize: " + std::string(key.substr(0, MaxQuotedKey)));
}

// The flap block after "flapsinfo start": label, position and speed limit per entry until
// "flapsinfo end". A block that is not closed, or a 16th entry, fails the whole file.
ProfileParse ReadFlapsInfo(WordReader& words, AircraftProfile& profile) {
  // Entries are counted from 0 on each call, so a second flapsinfo block in a file overwrites the
  // first block's entries.
  int count = 0;
  for (;;) {
    const auto label = words.Next();
    if (!label) return CannotRecognize("flapsinfo");
    const std::string lowered = Lower(*label);
    // A label of "flapsinfo", in any case, always closes the block, so no flap entry can carry
    // that label.
    if (lowered == "flapsinfo") {
      const auto value = words.Next();
      if (!value || Lower(*value) != "end") return CannotRecognize("flapsinfo");
      // FlapCount is set only when the block closes properly; until then it keeps ResetProfile's
      // -1.
      profile.FlapCount = count;
      return {true, {}, {}};
    }
    // Checked before the next entry is read: MAX_FLAPS entries fit, and only a further label
    // fails.
    if (count == MAX_FLAPS) return Failure("Error", "Too many flap positions");
    const auto position = words.Next();
    const auto speed = position ? words.Next() : std::nullopt;
    if (!speed) return CannotRecognize("flapsinfo");
    const int32_t limit = ReadInteger(*speed);
    // For example, "up 0.0 700" gives an out-of-range error naming flapsinfo and the range -1 to
    // 600.
    if (limit < -1 || limit > MaxSpeedKnots) return OutOfRange("flapsinfo", *speed, words.Line(), MaxSpeedKnots);
    FlapEntry& entry = profile.Flaps[count++];
    // The label is stored lowered, so "UP" and "up" read the same.
    CopyText(entry.Label, lowered);
    // The position is not range-checked; a word that is not a number gives 0.0.
    entry.Position = ReadFraction(*position);
    entry.SpeedLimit = limit;
  }
}

}  // namespace

// Every integer key and FlapCount start at -1, the "not given" value, and the model name at "---".
void ResetProfile(AircraftProfile& profile) {
  profile = AircraftProfile{};
  profile.ProfileId = -1;
  for (const IntKey& k : IntKeys) profile.*(k.field) = -1;
  profile.FlapCount = -1;
  CopyText(profile.ModelName, "---");
}

// Reads key and value pairs until the text runs out, stopping at the first failure. A key given
// twice keeps its later value. profile is reset first, so on failure it holds only part of the
// file.
ProfileParse ParseProfileText(std::string_view text, AircraftProfile& profile) {
  ResetProfile(profile);
  WordReader words(text);
  bool haveModel = false;
  while (const auto word = words.Next()) {
    // A comment runs to the end of its own line, however many words it has.
    if (word->substr(0, 2) == "//") {
      words.SkipRestOfLine();
      continue;
    }
    const std::string key = Lower(*word);
    const auto value = words.Next();
    // A key on the last line with no value after it fails the whole file.
    if (!value) return CannotRecognize(key);
    if (key == "modelname") {
      CopyText(profile.ModelName, *value);
      haveModel = true;
      continue;
    }
    if (key == "flapsinfo") {
      // "flapsinfo" must be followed by "start" in any case; ReadFlapsInfo then reads up to the
      // closing "flapsinfo end".
      if (Lower(*value) != "start") return CannotRecognize(key);
      ProfileParse flaps = ReadFlapsInfo(words, profile);
      if (!flaps.ok) return flaps;
      continue;
    }
    const auto k = std::find_if(IntKeys.begin(), IntKeys.end(), [&](const IntKey& i) { return i.key == key; });
    if (k == IntKeys.end()) return CannotRecognize(key);
    const int32_t number = ReadInteger(*value);
    // For example, "maxclimb 20000" fails because it is over 10000, while "v1 -1" is accepted as
    // "not given".
    if (number < -1 || number > k->most) return OutOfRange(key, *value, words.Line(), k->most);
    profile.*(k->field) = number;
  }
  // Checked only after the whole text is read, so "modelname" may appear anywhere in the file.
  if (!haveModel) return Failure("Error", "A model name is required\n");
  return {true, {}, {}};
}

int32_t UserProfileSerialNow() {
  common::ResourceLock lock(StartProfileLock, "UserProfileSerialNow");
  return UserProfileSerial;
}

void ResetUserProfileSerial() {
  common::ResourceLock lock(StartProfileLock, "ResetUserProfileSerial");
  UserProfileSerial = 0;
}

namespace {
// With StartProfileLock held.
int32_t NextUserProfileSerial() {
  // Goes 0, 1, … 199, then back to 0. The first serial handed out after a reset is 1.
  UserProfileSerial = UserProfileSerial >= LastSerial ? 0 : UserProfileSerial + 1;
  return UserProfileSerial;
}

// The whole file, or nothing when it cannot be read or is implausibly large.
std::optional<std::string> ReadProfileFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Reading one byte past the limit shows that a file is too large without reading the rest of it.
  std::string text(MaxProfileFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short read sets only eof and fail, so only bad, an I/O error, is treated as a failure here.
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > MaxProfileFileBytes) {
    // Shown, not only logged: the user chose the file and must learn why nothing happened.
    ShowMessage("Error", "LoadProfile() - " + common::Printable(path, 200) + " is larger than " +
                             std::to_string(MaxProfileFileBytes) + " bytes; no profile is");
    return std::nullopt;
  }
  return text;
}

// "Load Profile" without a path named: the first profile file by name in the hub's folder.
std::string FirstProfileFileHere() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    if (entry.path().extension() == ".qelpro" && entry.is_regular_file(ec)) names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}
}  // namespace

// Parses without the lock and takes StartProfileLock only for the copy. A failed parse or a lock
// that cannot be taken leaves UserProfile and the serial unchanged.
bool LoadProfile(const std::string& path) {
  const auto text = ReadProfileFile(path);
  if (!text) return false;
  // Read aside: a damaged file must leave nothing behind for the next Block20 to apply.
  AircraftProfile loaded{};
  const ProfileParse result = ParseProfileText(*text, loaded);
  if (!result.ok) {
    ShowMessage(result.caption, result.text);
    return false;
  }
  common::ResourceLock lock(StartProfileLock, "LoadProfile");
  if (!lock.held()) return false;
  // Each successful load gets a new serial, even when the same file is loaded again.
  loaded.ProfileId = NextUserProfileSerial();
  UserProfile = loaded;
  return true;
}

bool OpenProfileFile() {
  dlg::Dialog& d = ProfileManagerDialog();
  std::string path = d.Text(ItemProfilePath);
  if (path.empty()) path = FirstProfileFileHere();
  return OpenProfilePath(path);
}

// The path field is set before the load, so it names the chosen file even when the file's text is
// refused.
bool OpenProfilePath(const std::string& path) {
  dlg::Dialog& d = ProfileManagerDialog();
  std::error_code ec;
  if (path.empty() || path.size() > MaxProfilePathChars || !std::filesystem::is_regular_file(path, ec)) {
    ShowMessage("Error", "Open File failed or canceled");
    return false;
  }
  d.SetText(ItemProfilePath, path);
  if (!LoadProfile(path)) return false;
  {
    // A second lock, taken after LoadProfile released its own, so another thread may run between
    // the copy and ApplyProfile.
    common::ResourceLock lock(StartProfileLock, "OpenProfileFile");
    if (!lock.held()) return false;
    ApplyProfile(UserProfile);
  }
  ShowMessage("Info", "Profile Loaded");
  return true;
}

// StartProfileLock is released before HubStateMutex is taken, so the two locks are never held
// together here.
void ClearProfile() {
  {
    common::ResourceLock lock(StartProfileLock, "ClearProfile");
    if (!lock.held()) return;
    ResetProfile(UserProfile);
    // Clearing takes a new serial just as a load does.
    UserProfile.ProfileId = NextUserProfileSerial();
  }
  {
    std::lock_guard state(HubStateMutex);
    SetHubStringDirect(common::VarProfileModel, "RESET");
    SendVarToSim(common::VarProfileModel);
  }
  ShowMessage("Note", "User aircraft profile has been cleared");
}

// Copies CurrentProfile under the lock and formats the copy without it. Returns an empty text when
// the lock cannot be taken.
std::string CurrentProfileText() {
  AircraftProfile p{};
  {
    common::ResourceLock lock(StartProfileLock, "ShowCurrentProfile");
    if (!lock.held()) return {};
    p = CurrentProfile;
  }
  std::string text =
      "This is the profile loaded by Utilities\nIt is not necessarily the profile in use at\nthis time.\n\n";
  // snprintf cuts each formatted piece to 127 characters plus a NUL, so an overlong piece is
  // shortened rather than overrun.
  char line[128];
  const auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    text += line;
  };
  add("modelname:\t%s\n", std::string(FieldText(p.ModelName)).c_str());
  add("v1:\t\t%d\n", p.V1);
  add("vr:\t\t%d\n", p.Vr);
  add("v2:\t\t%d\n", p.V2);
  add("vref:\t\t%d\n", p.Vref);
  add("vfup:\t\t%d\n", p.Vfup);
  add("fuhi:\t\t%d\n", p.FlapsUpHigh);
  add("fulo:\t\t%d\n", p.FlapsUpLow);
  add("fdhi:\t\t%d\n", p.FlapsDownHigh);
  add("fdlo:\t\t%d\n", p.FlapsDownLow);
  add("maxclimb:\t\t%d\n", p.MaxClimb);
  add("maxdescend:\t%d\n", p.MaxDescend);
  text += "flapsinfo start\n";
  // Clamped, so the -1 "not given" count prints no entries and an overlarge count prints no more
  // than MAX_FLAPS.
  for (int i = 0; i < std::clamp(p.FlapCount, 0, MAX_FLAPS); ++i) {
    const FlapEntry& f = p.Flaps[i];
    add("%s\t", std::string(FieldText(f.Label)).c_str());
    add("%5.3f\t", f.Position);
    add("%i\n", f.SpeedLimit);
  }
  text += "flapsinfo end\n";
  if (text.size() > MaxShownText) text.resize(MaxShownText);
  return text;
}

void ShowCurrentProfile() { ShowMessage("Current Profile", CurrentProfileText()); }

namespace {
dlg::DialogSpec ProfileManagerSpec() {
  using dlg::ItemKind;
  dlg::DialogSpec spec{ProfileManagerDialogId, "Profile Manager", 600, 440, {}, "Profilex"};
  auto& items = spec.items;
  items.push_back({0, ItemKind::Label, "Profile Manager", 20, 15, 560, 30});
  const char* about[] = {
      "An aircraft profile gives the displays an aircraft's V-speeds, flap detents",
      "and climb and descent rates. Known models have profiles of their own.",
      "Load a profile file (*.qelpro) to add a model or to change some values",
      "of a known one: it is used whenever the simulator reports its model name.",
      "Clear Profile drops the loaded profile; View Profile shows the one in use.",
      "Load Profile asks for the file, starting in the hub's folder; the file",
      "loaded last is named below.",
  };
  // After the 7 lines of text y is 228, so the path box sits at 244.
  int y = 60;
  for (const char* line : about) {
    items.push_back({0, ItemKind::Label, line, 20, y, 560, 22});
    y += 24;
  }
  items.push_back({ItemProfilePath, ItemKind::Text, "", 20, y + 16, 560, 26});
  const std::pair<int, const char*> buttons[] = {{ItemLoadProfile, "Load Profile"},
                                                 {ItemClearProfile, "Clear Profile"},
                                                 {ItemViewProfile, "View Profile"},
                                                 {ItemProfileClose, "Close"}};
  // Buttons 125 wide, 145 apart, start at x 20, 165, 310 and 455; the last ends at 580 inside the
  // 600-wide dialog.
  int x = 20;
  for (const auto& [id, text] : buttons) {
    items.push_back({id, ItemKind::Button, text, x, 380, 125, 32});
    x += 145;
  }
  return spec;
}
}  // namespace

dlg::Dialog& ProfileManagerDialog() {
  // The initializer runs once, so the position and all handlers are attached only on the first
  // call.
  static dlg::Dialog& d = []() -> dlg::Dialog& {
    static dlg::Dialog dialog(ProfileManagerSpec());
    dialog.Move(ProfileManagerPlace.x, ProfileManagerPlace.y);
    dialog.OnButton(ItemLoadProfile, [] {
      // On screen the user picks the file; without a screen, the named or first one is taken.
      if (!dlg::ViewRunning()) {
        OpenProfileFile();
        return;
      }
      std::error_code ec;
      const std::string here = std::filesystem::current_path(ec).string();
      dlg::AskForFile("Open Profile", "Profiles (*.qelpro)", here, [](const std::string& path) {
        // The picker reports a cancel as an empty path.
        if (path.empty()) {
          ShowMessage("Error", "Open File failed or canceled");
        } else {
          OpenProfilePath(path);
        }
      });
    });
    dialog.OnButton(ItemClearProfile, [] { ClearProfile(); });
    dialog.OnButton(ItemViewProfile, [] { ShowCurrentProfile(); });
    dialog.OnButton(ItemProfileClose, [] { ProfileManagerDialog().Show(false); });
    // Closing the window only hides it, so the same dialog object is shown again later.
    dialog.OnClose([] { ProfileManagerDialog().Show(false); });
    return dialog;
  }();
  return d;
}

// Builds the dialog if needed, places it and leaves it hidden; calling this again only repeats the
// move and the hide.
void CreateProfileManager() {
  dlg::Dialog& d = ProfileManagerDialog();
  d.Move(ProfileManagerPlace.x, ProfileManagerPlace.y);
  d.Show(false);
}

void OpenProfileManager() { ProfileManagerDialog().Show(true); }

}  // namespace hub
