// The FLTK view of the dialog models. Only the thread in RunView touches FLTK; the models
// are polled (a version per dialog) after every event and at least every 100 ms, so program
// threads never call the toolkit. Widgets that show the program's state take no input:
// a check box is ticked by the program, never by a click (a tick box is the user's).
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Output.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog/dialog.h"

namespace platform::dialog {

namespace {

constexpr double PollSeconds = 0.1;

int NavigationKey(int flKey) {
  switch (flKey) {
    case FL_Tab:
      return KeyTab;
    case FL_Left:
      return KeyLeft;
    case FL_Up:
      return KeyUp;
    case FL_Right:
      return KeyRight;
    case FL_Down:
      return KeyDown;
    default:
      return 0;
  }
}

// A window that hands typed characters to its model; FLTK wants a subclass for that.
class DialogWindow final : public Fl_Double_Window {
 public:
  DialogWindow(Dialog& dialog, int x, int y)
      : Fl_Double_Window(x, y, dialog.Spec().width, dialog.Spec().height), dialog_(dialog) {}

  int handle(int event) override {
    // Without a focused widget FLTK offers the key as a shortcut instead.
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && Fl::event_length() == 1 &&
        (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) == 0) {
      const unsigned char c = static_cast<unsigned char>(Fl::event_text()[0]);
      if (c >= 0x20 && c < 0x7f) {
        dialog_.Key(c);
        return 1;
      }
    }
    if (dialog_.Spec().navigationKeys && (event == FL_KEYBOARD || event == FL_SHORTCUT)) {
      if (const int key = NavigationKey(Fl::event_key()); key != 0) {
        dialog_.Key(key);
        return 1;
      }
    }
    return Fl_Double_Window::handle(event);
  }

  Dialog& dialog() { return dialog_; }

 private:
  Dialog& dialog_;
};

bool Differs(const std::string& text, const char* shown) { return text != (shown ? shown : ""); }

struct Item {
  const ItemSpec* spec;
  Fl_Widget* widget;  // owned by the window
  Fl_Boxtype box;     // the toolkit's own, for a colour taken back
  Fl_Color colour;
};

struct Shown {
  Dialog* dialog = nullptr;
  std::unique_ptr<DialogWindow> window;
  std::vector<Item> items;       // those with an id: the program may change them
  uint64_t seen = ~uint64_t{0};  // no version yet: the first pass takes everything
  std::pair<int, int> placed;    // the model's last position; a window the user dragged stays
};

void OnWindow(Fl_Widget*, void* data) {
  // Only the window manager's close request; Escape must not close a status window.
  if (Fl::event() == FL_CLOSE) static_cast<Dialog*>(data)->Close();
}

void OnButton(Fl_Widget* widget, long item) {
  const bool shift = (Fl::event_state() & FL_SHIFT) != 0;
  static_cast<DialogWindow*>(widget->window())->dialog().Press(static_cast<int>(item), shift);
}

Fl_Widget* MakeWidget(const ItemSpec& item) {
  switch (item.kind) {
    case ItemKind::Label: {
      auto* box = new Fl_Box(item.x, item.y, item.w, item.h);
      box->copy_label(item.text.c_str());
      box->align(item.centred ? FL_ALIGN_TOP | FL_ALIGN_INSIDE : FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
      return box;
    }
    case ItemKind::Text: {
      // An output draws its value as it is (no label symbols); as an output-only widget
      // it takes no focus, so typed keys still reach the window.
      auto* out = new Fl_Output(item.x, item.y, item.w, item.h);
      out->box(FL_THIN_DOWN_BOX);
      out->color(FL_BACKGROUND2_COLOR);
      out->value(item.text.c_str());
      out->set_output();
      return out;
    }
    case ItemKind::Check: {
      auto* check = new Fl_Check_Button(item.x, item.y, item.w, item.h);
      check->copy_label(item.text.c_str());
      check->set_output();
      return check;
    }
    case ItemKind::Tick: {
      // The model flips the tick on the click; the next sync shows it.
      auto* tick = new Fl_Check_Button(item.x, item.y, item.w, item.h);
      tick->copy_label(item.text.c_str());
      tick->callback(OnButton, long{item.id});
      return tick;
    }
    case ItemKind::Button: {
      auto* button = new Fl_Button(item.x, item.y, item.w, item.h);
      button->copy_label(item.text.c_str());
      button->callback(OnButton, long{item.id});
      return button;
    }
  }
  return nullptr;
}

Shown Build(Dialog& dialog) {
  const DialogSpec& spec = dialog.Spec();
  Shown shown;
  shown.dialog = &dialog;
  shown.placed = dialog.Position();
  shown.window = std::make_unique<DialogWindow>(dialog, shown.placed.first, shown.placed.second);
  DialogWindow& window = *shown.window;
  window.copy_label(spec.title.c_str());
  if (!spec.windowClass.empty()) window.xclass(spec.windowClass.c_str());
  window.callback(OnWindow, &dialog);
  for (const ItemSpec& item : spec.items) {
    Fl_Widget* widget = MakeWidget(item);
    if (widget && item.id != 0) shown.items.push_back({&item, widget, widget->box(), widget->color()});
  }
  window.end();
  return shown;
}

void Sync(Shown& shown) {
  Dialog& dialog = *shown.dialog;
  const uint64_t version = dialog.Version();
  if (version == shown.seen) return;
  shown.seen = version;
  for (const Item& item : shown.items) {
    if (const uint32_t rgb = dialog.Colour(item.spec->id); rgb != Dialog::NoColour) {
      const Fl_Color colour = fl_rgb_color(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
      if (item.widget->box() == FL_NO_BOX) item.widget->box(FL_FLAT_BOX);  // a label shows its colour
      if (item.widget->color() != colour) item.widget->color(colour);
    } else {
      item.widget->box(item.box);  // colour taken back: the standard look again
      item.widget->color(item.colour);
    }
    if (dialog.Hidden(item.spec->id) != !item.widget->visible()) {
      if (dialog.Hidden(item.spec->id)) {
        item.widget->hide();
      } else {
        item.widget->show();
      }
    }
    const std::string text = dialog.Text(item.spec->id);
    switch (item.spec->kind) {
      case ItemKind::Text: {
        auto* out = static_cast<Fl_Output*>(item.widget);
        if (Differs(text, out->value())) out->value(text.c_str());
        break;
      }
      case ItemKind::Check:
      case ItemKind::Tick: {
        auto* check = static_cast<Fl_Check_Button*>(item.widget);
        // A box held down keeps the tick the press gave it: set back from the model, the
        // release would find no change and the click would be lost.
        if (Fl::pushed() != check) check->value(dialog.Checked(item.spec->id) ? 1 : 0);
        if (Differs(text, check->label())) check->copy_label(text.c_str());
        break;
      }
      case ItemKind::Label:
      case ItemKind::Button:
        if (Differs(text, item.widget->label())) item.widget->copy_label(text.c_str());
        break;
    }
  }
  DialogWindow& window = *shown.window;
  window.redraw();  // a changed label has no box of its own to clear its old text
  const std::pair<int, int> position = dialog.Position();
  if (position != shown.placed) {
    shown.placed = position;
    window.position(position.first, position.second);
  }
  if (dialog.Visible() != (window.shown() != 0)) {
    if (dialog.Visible()) {
      window.show();
    } else {
      window.hide();
    }
  }
}

// Opened here rather than by FLTK, which ends the program when it cannot connect.
Display* Connect() {
  const char* name = std::getenv("DISPLAY");
  return name == nullptr || *name == '\0' ? nullptr : XOpenDisplay(name);
}

// The connection a check opened stays open for the view: an X server that loses its last
// client resets, and for that moment refuses the next one.
std::mutex connection;
Display* checked = nullptr;

// The X server went away: the window library would end the process with exit(), whose
// static destructors meet threads still running and abort. End it plainly instead.
int DisplayLost(Display*) {
  static const char kText[] = "dialog: the display connection was lost; ending\n";
  (void)!write(2, kText, sizeof kText - 1);
  std::_Exit(1);
}

// Message boxes posted by other threads, shown by the view's thread on its next pass.
std::mutex g_BoxesMutex;
std::vector<std::pair<std::string, std::string>> g_PostedBoxes;

void CloseBox(Fl_Widget* widget, void*) {
  Fl_Window* box = widget->window() ? widget->window() : static_cast<Fl_Window*>(widget);
  box->hide();
  Fl::delete_widget(box);
}

// A modal window sized to its text, the OK button under it, in the middle of the screen.
void ShowBox(const std::string& caption, const std::string& text) {
  fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
  int w = 0, h = 0;
  fl_measure(text.c_str(), w, h, 0);
  w = std::clamp(w + 60, 240, 900);  // room to spare: the box wraps only what the screen cannot hold
  h = std::clamp(h + 30, 40, 700);
  const int width = w, height = h + 46;
  auto* box = new Fl_Double_Window(width, height);
  box->copy_label(caption.c_str());
  auto* body = new Fl_Box(20, 15, width - 40, h);
  body->copy_label(text.c_str());
  body->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  auto* ok = new Fl_Button((width - 90) / 2, height - 38, 90, 26, "OK");
  ok->callback(CloseBox);
  box->end();
  box->callback(CloseBox);
  box->xclass("MessageBox");
  box->set_modal();
  box->position((Fl::w() - width) / 2, (Fl::h() - height) / 2);
  box->show();
}

struct FileRequest {
  std::string title, pattern, folder;
  std::function<void(const std::string&)> chosen;
};
std::vector<FileRequest> g_FileRequests;  // under g_BoxesMutex
std::atomic<bool> g_ViewRunning{false};

// The chooser is modal: the view waits in it, as the user does, and the models' windows are
// brought up to date once it closes.
void AskNow(const FileRequest& request, const std::atomic<bool>& quit) {
  const char* plainClass = Fl_Window::default_xclass();
  const std::string kept = plainClass ? plainClass : "";
  Fl_Window::default_xclass("FileChooser");  // so that scripts and tests can find it
  Fl_File_Chooser chooser(request.folder.c_str(), request.pattern.c_str(), Fl_File_Chooser::SINGLE,
                          request.title.c_str());
  chooser.show();
  // The program may end meanwhile: its end is not held up by a chooser left open.
  while (chooser.shown() && !quit.load()) Fl::wait(PollSeconds);
  Fl_Window::default_xclass(kept.empty() ? nullptr : kept.c_str());
  if (quit.load()) {
    chooser.hide();
    return;
  }
  const char* path = chooser.count() > 0 ? chooser.value() : nullptr;
  request.chosen(path ? path : "");
}

void ShowPostedBoxes(const std::atomic<bool>& quit) {
  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<FileRequest> files;
  {
    std::lock_guard lock(g_BoxesMutex);
    boxes.swap(g_PostedBoxes);
    files.swap(g_FileRequests);
  }
  for (const auto& [caption, text] : boxes) ShowBox(caption, text);
  for (const FileRequest& request : files) AskNow(request, quit);
}

}  // namespace

void PostMessageBox(const std::string& caption, const std::string& text) {
  constexpr size_t kMostWaiting = 20;  // a fault repeating before the view runs shows a few
  std::lock_guard lock(g_BoxesMutex);
  if (g_PostedBoxes.size() < kMostWaiting) g_PostedBoxes.emplace_back(caption, text);
}

void AskForFile(const std::string& title, const std::string& pattern, const std::string& folder,
                std::function<void(const std::string&)> chosen) {
  std::lock_guard lock(g_BoxesMutex);
  g_FileRequests.push_back({title, pattern, folder, std::move(chosen)});
}

bool ViewRunning() { return g_ViewRunning.load(); }

bool DisplayAvailable() {
  std::lock_guard lock(connection);
  if (fl_display == nullptr && checked == nullptr) checked = Connect();
  return fl_display != nullptr || checked != nullptr;
}

bool RunView(const std::vector<Dialog*>& dialogs, const std::atomic<bool>& quit) {
  {
    std::lock_guard lock(connection);
    if (fl_display == nullptr) {
      Display* display = std::exchange(checked, nullptr);
      if (display == nullptr) display = Connect();
      if (display == nullptr) return false;
      fl_open_display(display);
      XSetIOErrorHandler(DisplayLost);
    }
  }
  Fl::scheme("gtk+");
  std::vector<Shown> shown;
  shown.reserve(dialogs.size());
  for (Dialog* dialog : dialogs) shown.push_back(Build(*dialog));
  g_ViewRunning = true;
  while (!quit.load()) {
    for (Shown& s : shown) Sync(s);
    ShowPostedBoxes(quit);
    Fl::wait(PollSeconds);
  }
  g_ViewRunning = false;
  for (Shown& s : shown) s.window->hide();
  Fl::flush();
  return true;
}

}  // namespace platform::dialog
