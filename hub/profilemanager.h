// The Profile Manager: the user's own aircraft profile, read from a "*.qelpro" text file,
// cleared, and the current profile shown; and its window (dialog 112), a model the hub's
// window thread shows when there is a display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/records.h"
#include "platform/dialog/dialog.h"

namespace hub {

inline constexpr int ProfileManagerDialogId = 112;
inline constexpr int ItemLoadProfile = 1103;
inline constexpr int ItemClearProfile = 1104;
inline constexpr int ItemViewProfile = 1105;
inline constexpr int ItemProfileClose = 1106;
// The file "Load Profile" reads. Empty: the first "*.qelpro" by name in the hub's folder,
// which then shows here.
inline constexpr int ItemProfilePath = 1107;

// A profile file larger than this is refused as unreadable.
inline constexpr size_t MaxProfileFileBytes = 64 * 1024;
// Longest path "Load Profile" takes.
inline constexpr size_t MaxProfilePathChars = 300;

// ProfileId, speeds, limits and FlapCount -1, ModelName "---", every flap entry zeroed.
void ResetProfile(common::AircraftProfile& profile);

// The outcome of reading a profile file's text: on failure the message box to show.
struct ProfileParse {
  bool ok = false;
  std::string caption;
  std::string text;
};
// Reads profile-file text into `profile` (reset first). On failure `profile` holds what was
// read so far; callers read into a scratch record and keep it only on success.
ProfileParse ParseProfileText(std::string_view text, common::AircraftProfile& profile);

// 0 at start; each load or clear takes the next number, 199 followed by 0.
int32_t UserProfileSerialNow();
void ResetUserProfileSerial();

// Reads the file into the user profile with the next serial as its ProfileId, under
// "StartProfile()". On failure shows why (nothing for a file that cannot be opened) and
// leaves the user profile as it was.
bool LoadProfile(const std::string& path);
// "Load Profile" without a screen: the file named in the window (see ItemProfilePath), or
// the first in the hub's folder, then laid over the current profile. On screen the button
// opens a file chooser and the chosen file goes to OpenProfilePath.
bool OpenProfileFile();
// Loads `path`, shows it in the window and lays it over the current profile; "Profile Loaded"
// or the reason it failed is shown.
bool OpenProfilePath(const std::string& path);
// "Clear Profile".
void ClearProfile();
// The "Current Profile" message text of the current profile, at most 500 characters.
std::string CurrentProfileText();
// "View Profile".
void ShowCurrentProfile();

// The window's model, built on first use (hidden, every button wired).
platform::dialog::Dialog& ProfileManagerDialog();
// Places the window at 0,0, hidden.
void CreateProfileManager();
// "Profile Manager" in the main menu.
void OpenProfileManager();

}  // namespace hub
