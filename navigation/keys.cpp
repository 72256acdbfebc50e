// The navigation display's keys.
#include "navigation/keys.h"

#include <algorithm>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/setup.h"

namespace navigation {

namespace {

// Mode keys wrap round the eight modes; a mode variable out of range still gives one of them.
int WrappedMode(int mode) { return ((mode % kModeCount) + kModeCount) % kModeCount; }

// The window's local mode and the shared mode variable take the same value.
void ChooseMode(const Side& side, LocalMode& local, int mode) {
  local.mode = mode;
  common::SetCRi(side.modeVar, mode);
}

// Clamped to 0..kMaxRangeCode (7): Up at 7 stays 7, and Down at 0 stays 0.
void StepRange(const Side& side, int step) {
  common::SetCRi(side.rangeVar, std::clamp(common::GetCRi(side.rangeVar) + step, 0, kMaxRangeCode));
}

// Any nonzero value counts as on, so 5 becomes 0.
void Toggle(int index) { common::SetCRi(index, common::GetCRi(index) != 0 ? 0 : 1); }

// Both pilots' bits of a label option go together: set either and a press clears both.
void ToggleBoth(int captainBit, int firstOfficerBit) {
  const int both = BitMask(captainBit) | BitMask(firstOfficerBit);
  if ((common::GetCRi(common::VarNdOptionBits) & both) != 0) {
    common::ClearLocalBit(common::VarNdOptionBits, captainBit);
    common::ClearLocalBit(common::VarNdOptionBits, firstOfficerBit);
  } else {
    common::SetLocalBit(common::VarNdOptionBits, captainBit);
    common::SetLocalBit(common::VarNdOptionBits, firstOfficerBit);
  }
}

}  // namespace

KeyAction HandleNavKey(int key, display::WindowRecord& w, const Side& side, LocalMode& mode, bool ctrl,
                       std::int64_t now) {
  switch (key) {
    case kKeyEscape:
      return KeyAction::Quit;
    case kKeyLeft:
    case kKeyRight:
      // Starts from the shared variable, not local.mode. Left adds 1 and Right subtracts 1,
      // wrapping: 7 plus Left gives 0, and 0 plus Right gives -1, which wraps to 7.
      ChooseMode(side, mode, WrappedMode(common::GetCRi(side.modeVar) + (key == kKeyLeft ? 1 : -1)));
      mode.overrideUntil = now + kModeHoldSeconds;
      break;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
      // '1' to '8' give modes 0 to 7 and set no hold time.
      ChooseMode(side, mode, key - '1');
      break;
    case kKeyUp:
      StepRange(side, 1);
      break;
    case kKeyDown:
      StepRange(side, -1);
      break;
    case 'R':
      // R steps the range down, and up when Ctrl is held.
      StepRange(side, ctrl ? 1 : -1);
      break;
    case 'A':
      Toggle(side.showAirports);
      break;
    case 'S':
      Toggle(side.showStations);
      break;
    case 'W':
      Toggle(side.showWaypoints);
      break;
    case 'D':
      ToggleBoth(kCaptain.declutterBit, kFirstOfficer.declutterBit);
      break;
    case 'E':
      ToggleBoth(kCaptain.farLabelBit, kFirstOfficer.farLabelBit);
      break;
    case 'F':
      ToggleBoth(kCaptain.frequencyBit, kFirstOfficer.frequencyBit);
      break;
    case 'Z':
      // Unlike D, E and F, Z flips only this side's thinning bit.
      if ((common::GetCRi(common::VarNdOptionBits) & BitMask(side.thinningBit)) != 0)
        common::ClearLocalBit(common::VarNdOptionBits, side.thinningBit);
      else
        common::SetLocalBit(common::VarNdOptionBits, side.thinningBit);
      break;
    case kKeyF2:
      // Sets up set-up mode; the next key goes to the framework's handler through NavKey.
      w.normalMode = 2;
      break;
    default:
      break;
  }
  // Every key except Escape gives None.
  return KeyAction::None;
}

KeyAction NavKey(NavWindow& window, const Side& side, LocalMode& mode, int key, bool down, std::int64_t now) {
  // Ctrl is tracked on press and release before the mode check, so the flag stays right in set-up
  // mode too.
  if (key == kKeyCtrl) {
    window.ctrl = down;
    return KeyAction::None;
  }
  if (!down) return KeyAction::None;
  display::WindowRecord& w = window.rec;
  // In set-up mode every key, F2 included, reaches SetupKeyHandler first.
  if (w.normalMode != 2) return HandleNavKey(key, w, side, mode, window.ctrl, now);
  display::SetupKeyHandler(w, key);
  if (key != kKeyF2) return KeyAction::None;
  window.firstFrameDone = false;
  // Even without a restart, firstFrameDone has already been cleared. Only the main window sends
  // the alarm text.
  if (!display::SetupModeState().restart) return KeyAction::None;
  if (window.kind == WindowKind::Main) common::SendAlarmText(common::AlarmNotice, "Restart()");
  return KeyAction::Restart;
}

}  // namespace navigation
