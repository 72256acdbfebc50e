// The window models. Every change bumps the version under the lock after the change, so a
// view that reads the version before the state never misses the last change. Handlers are
// copied out and run without the lock: they may change this dialog or another one.
#include "platform/dialog/dialog.h"

#include <cstdio>
#include <utility>

namespace platform::dialog {

// Only items with a nonzero id get state, seeded from their spec text; for a repeated id,
// try_emplace keeps the first.
Dialog::Dialog(DialogSpec spec) : spec_(std::move(spec)) {
  for (const ItemSpec& item : spec_.items) {
    if (item.id != 0) items_.try_emplace(item.id, ItemState{item.text, false});
  }
}

void Dialog::SetText(int item, std::string text) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(item);
  // Unknown ids and unchanged text return without bumping the version, so views are not told of a
  // change that did not happen.
  if (it == items_.end() || it->second.text == text) return;
  it->second.text = std::move(text);
  ++version_;
}

std::string Dialog::Text(int item) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(item);
  return it == items_.end() ? std::string() : it->second.text;
}

void Dialog::SetChecked(int item, bool on) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(item);
  if (it == items_.end() || it->second.checked == on) return;
  it->second.checked = on;
  ++version_;
}

void Dialog::SetColour(int item, uint32_t rgb) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(item);
  if (it == items_.end() || it->second.colour == rgb) return;
  it->second.colour = rgb;
  ++version_;
}

uint32_t Dialog::Colour(int item) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(item);
  // NoColour both for an unknown item and for one never coloured.
  return it == items_.end() ? NoColour : it->second.colour;
}

bool Dialog::Checked(int item) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(item);
  return it != items_.end() && it->second.checked;
}

void Dialog::SetHidden(int item, bool hidden) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(item);
  if (it == items_.end() || it->second.hidden == hidden) return;
  it->second.hidden = hidden;
  ++version_;
}

bool Dialog::Hidden(int item) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(item);
  return it != items_.end() && it->second.hidden;
}

void Dialog::Show(bool visible) {
  std::lock_guard lock(mutex_);
  if (visible_ == visible) return;
  visible_ = visible;
  ++version_;
}

bool Dialog::Visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

void Dialog::Move(int x, int y) {
  std::lock_guard lock(mutex_);
  if (x_ == x && y_ == y) return;
  x_ = x;
  y_ = y;
  ++version_;
}

std::pair<int, int> Dialog::Position() const {
  std::lock_guard lock(mutex_);
  return {x_, y_};
}

void Dialog::OnButton(int item, std::function<void()> handler) {
  // Adapts a handler without Shift to the shift form; an empty handler stored this way does
  // nothing when pressed.
  OnButtonShift(item, [handler = std::move(handler)](bool) {
    if (handler) handler();
  });
}

void Dialog::OnButtonShift(int item, std::function<void(bool shift)> handler) {
  std::lock_guard lock(mutex_);
  // Replaces any handler registered earlier for this item.
  buttons_[item] = std::move(handler);
}

void Dialog::Press(int item, bool shift) {
  std::function<void(bool)> handler;
  {
    std::lock_guard lock(mutex_);
    // A Tick flips under the lock before the handler is fetched, so the handler reads the new tick
    // state.
    for (const ItemSpec& spec : spec_.items) {
      if (spec.id != item || spec.kind != ItemKind::Tick) continue;
      ItemState& state = items_.at(item);
      state.checked = !state.checked;
      ++version_;
      break;
    }
    auto it = buttons_.find(item);
    if (it != buttons_.end()) handler = it->second;
  }
  // Runs after the lock is released: the handler may call this dialog again, and std::mutex is not
  // recursive.
  if (handler) handler(shift);
}

void Dialog::OnKey(std::function<void(int key)> handler) {
  std::lock_guard lock(mutex_);
  keys_ = std::move(handler);
}

void Dialog::Key(int key) {
  std::function<void(int)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = keys_;
  }
  if (handler) handler(key);
}

void Dialog::OnClose(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  close_ = std::move(handler);
}

void Dialog::Close() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = close_;
  }
  if (handler) {
    // When a close handler is set it replaces hiding entirely, so it must hide the window itself
    // if it wants that.
    handler();
  } else {
    // Show takes the lock itself, so it is called only after the lock above is released.
    Show(false);
  }
}

std::string Dialog::Describe() const {
  std::lock_guard lock(mutex_);
  std::string out = spec_.title + " |";
  for (const ItemSpec& item : spec_.items) {
    // Labels without an id, and buttons, are left out of the description.
    if (item.id == 0 || item.kind == ItemKind::Button) continue;
    const ItemState& state = items_.at(item.id);
    if (state.hidden) continue;
    out += ' ' + std::to_string(item.id) + '=' + state.text;
    if (state.colour != NoColour) {
      char colour[12];
      // The 24-bit mask keeps six hex digits: 0xFF8800 gives "{#ff8800}", 10 bytes with the
      // terminator, inside the 12-byte buffer.
      std::snprintf(colour, sizeof colour, "{#%06x}", state.colour & 0xFFFFFFu);
      out += colour;
    }
    // Check and Tick both append their tick state.
    if (item.kind == ItemKind::Check || item.kind == ItemKind::Tick) out += state.checked ? " [x]" : " [ ]";
  }
  return out;
}

}  // namespace platform::dialog
