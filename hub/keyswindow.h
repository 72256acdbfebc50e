// The keyboard window: the user picks an instrument with a letter key, then presses that
// instrument's option keys, which set the display options a pilot would otherwise set on
// the cockpit panels. Every key is also an on-screen button. The options are written to
// the hub store directly (no writer priority, nothing sent to the simulator); the relay
// carries them to the displays.
#pragma once

#include <chrono>
#include <functional>

#include "platform/dialog/dialog.h"

namespace hub {

// The selected instrument.
inline constexpr int InstrumentNone = 0, InstrumentNavLeft = 1, InstrumentNavRight = 2, InstrumentClock = 3,
                     InstrumentPfdLeft = 4, InstrumentPfdRight = 5, InstrumentEicas = 6, InstrumentMaps = 7;

// Key codes: upper-case letters and digits as characters (lower case is taken as upper),
// Tab and the arrows as the dialog's Key* codes.
using platform::dialog::KeyDown;
using platform::dialog::KeyLeft;
using platform::dialog::KeyRight;
using platform::dialog::KeyTab;
using platform::dialog::KeyUp;

// Item ids: the labels, then one button per key of KeysButtons() from ItemKeysButton.
inline constexpr int ItemKeysHeading = 3001;     // the prompt, or "Selected Instrument - ..."
inline constexpr int ItemKeysArrowLabel = 3002;  // "Arrow Keys" above the Nav arrow buttons
inline constexpr int ItemKeysNoOptions = 3003;   // "No Parameters to Set" (EICAS)
inline constexpr int ItemKeysButton = 3100;

// Which screen a button belongs to.
enum class KeysGroup { Selection, Selected, Nav, Clock, Pfd, Maps };

struct KeysButton {
  KeysGroup group;
  int key;
  const char* text;              // the PFD's "M" button shows the barometer unit instead
  int left, right, top, bottom;  // inclusive pixels in the window
};

// Every button of every screen, in item order.
const KeysButton* KeysButtons(int& count);

// The window's model, built on first use: class "QelKeys", title "Orvane", 460 x 700 at
// 354,100, hidden.
platform::dialog::Dialog& CreateKeysWindow();
// "Mode Select": shows the window as it was left, and starts the repaint thread unless it
// runs: 3 s after it starts, and every 505 ms from then on, it brings the shown window in
// line with the store (the barometer unit another panel may have changed).
void ShowKeysWindow();
void RepaintKeysWindow();

// How the repaint thread waits: false once the window is being shut down. Tests step the
// thread with their own instead of sleeping; {} puts the real one back.
using KeysRepaintWait = std::function<bool(std::chrono::milliseconds)>;
void SetKeysRepaintWait(KeysRepaintWait wait);
// Ends the repaint thread (at hub exit); a later showing would start it again.
void StopKeysWindow();

// A key pressed in the window (window thread).
void KeysKeyDown(int key);
// A left click at a window position: acts as the key of the button under it, if any.
void KeysClick(int x, int y);
// The key of the button at a position on the given instrument's screen; 0 for none (a gap,
// outside the window, or an instrument that is not one).
int KeyAtPoint(int instrument, int x, int y);

int SelectedInstrument();
int LastKey();  // the last key that did something, highlighted; 0 at first

}  // namespace hub
