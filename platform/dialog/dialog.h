// Dialogs and tool windows: a headless model of each window (item id -> text and state,
// button and key handlers) that the program and its tests work on, and an FLTK view that
// shows the models when a display is there. Without a display the program runs headless
// and the window contents go to its log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform::dialog {

// Check: ticked by the program only. Tick: a box the user ticks; a click flips the tick
// in the model, then runs the item's button handler.
enum class ItemKind { Label, Text, Check, Button, Tick };

struct ItemSpec {
  int id = 0;  // 0 for a label nobody changes
  ItemKind kind = ItemKind::Label;
  std::string text;
  int x = 0, y = 0, w = 0, h = 0;  // pixels in the dialog
  bool centred = false;            // a label's lines centred from its top, not left-aligned
};

struct DialogSpec {
  int id = 0;
  std::string title;
  int width = 0, height = 0;
  std::vector<ItemSpec> items;
  std::string windowClass;  // the window system's class name; "" for the toolkit's own
  // Tab and the arrow keys go to the key handler (as the Key* codes below) instead of
  // moving the focus between buttons.
  bool navigationKeys = false;
};

// Key codes beyond the printable characters, for a dialog with navigationKeys.
inline constexpr int KeyTab = '\t';
inline constexpr int KeyLeft = 0x101, KeyUp = 0x102, KeyRight = 0x103, KeyDown = 0x104;

// One window's model. Thread-safe: program threads change it while the view reads it.
class Dialog {
 public:
  explicit Dialog(DialogSpec spec);

  const DialogSpec& Spec() const { return spec_; }
  void SetText(int item, std::string text);
  std::string Text(int item) const;  // "" for an unknown item
  void SetChecked(int item, bool on);
  // The item's background, 0xRRGGBB; NoColour leaves the toolkit's own.
  static constexpr uint32_t NoColour = 0xFFFFFFFFu;
  void SetColour(int item, uint32_t rgb);
  uint32_t Colour(int item) const;
  bool Checked(int item) const;
  // A hidden item is neither drawn nor clickable; every item starts shown.
  void SetHidden(int item, bool hidden);
  bool Hidden(int item) const;
  void Show(bool visible);
  bool Visible() const;
  void Move(int x, int y);  // screen position of the window
  std::pair<int, int> Position() const;

  // Buttons and keys: the view (or a test) calls Press/Key; the handler runs on that thread.
  void OnButton(int item, std::function<void()> handler);
  // A handler that also wants to know whether Shift was held during the click.
  void OnButtonShift(int item, std::function<void(bool shift)> handler);
  void Press(int item, bool shift = false);
  void OnKey(std::function<void(int key)> handler);  // key: the character, e.g. 'E'
  void Key(int key);
  // The window manager asks to close the window: the handler decides; without one the
  // window is hidden. Closing never ends the program by itself.
  void OnClose(std::function<void()> handler);
  void Close();

  // Counts changes, so a view redraws only what changed.
  uint64_t Version() const { return version_.load(); }
  // "title | id=text [x] ..." for the log; a coloured item's text is followed by
  // "{#rrggbb}".
  std::string Describe() const;

 private:
  struct ItemState {
    std::string text;
    bool checked = false;
    uint32_t colour = NoColour;
    bool hidden = false;
  };
  DialogSpec spec_;
  mutable std::mutex mutex_;
  std::map<int, ItemState> items_;
  std::map<int, std::function<void(bool)>> buttons_;
  std::function<void(int)> keys_;
  std::function<void()> close_;
  bool visible_ = false;
  int x_ = 0, y_ = 0;
  std::atomic<uint64_t> version_{0};
};

// True when a display can be opened (DISPLAY set and reachable). The connection it opens
// is kept for RunView.
bool DisplayAvailable();

// Shows the dialogs in FLTK windows and runs the window loop on the calling thread until
// `quit` is set; each window follows its model (texts, ticks, visibility, position), and
// clicks and keys go to the model's handlers. Returns false at once without a display.
bool RunView(const std::vector<Dialog*>& dialogs, const std::atomic<bool>& quit);

// A message box (title, text, OK), shown modal by the view on its next pass (or once it
// runs); the caller does not wait for it.
void PostMessageBox(const std::string& caption, const std::string& text);

// Asks the user for a file: the view shows a file chooser titled `title`, listing `pattern`
// ("Profiles (*.qelpro)") in `folder`, on its next pass. `chosen` is called on the view's
// thread with the path, or "" when the user cancels.
void AskForFile(const std::string& title, const std::string& pattern, const std::string& folder,
                std::function<void(const std::string&)> chosen);
// True while RunView runs: a file can be asked for.
bool ViewRunning();

}  // namespace platform::dialog
