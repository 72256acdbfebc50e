// Set-up mode, status lines, splash and move hint, and the parameter-file writer.
#include "display/setup.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>
#include <string>

#include "common/log.h"
#include "common/parmfile.h"
#include "display/text.h"
#include "platform/instance/instance.h"

namespace display {

namespace {

constexpr int kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
constexpr int kKeyF2 = 113, kKeyF3 = 114, kKeyPlus = 187, kKeyMinus = 189;

// ---------------------------------------------------------------- status lines

// 5x7 glyphs by column, bit 0 the top row: enough for the start-up lines.
struct StatusGlyph {
  char c;
  std::array<std::uint8_t, 5> columns;
};
constexpr StatusGlyph kStatusFont[] = {
    {'-', {0x08, 0x08, 0x08, 0x08, 0x08}}, {'.', {0x00, 0x60, 0x60, 0x00, 0x00}}, {':', {0x00, 0x36, 0x36, 0x00, 0x00}},
    {'(', {0x00, 0x1C, 0x22, 0x41, 0x00}}, {')', {0x00, 0x41, 0x22, 0x1C, 0x00}}, {'0', {0x3E, 0x51, 0x49, 0x45, 0x3E}},
    {'1', {0x00, 0x42, 0x7F, 0x40, 0x00}}, {'2', {0x42, 0x61, 0x51, 0x49, 0x46}}, {'3', {0x21, 0x41, 0x45, 0x4B, 0x31}},
    {'4', {0x18, 0x14, 0x12, 0x7F, 0x10}}, {'5', {0x27, 0x45, 0x45, 0x45, 0x39}}, {'6', {0x3C, 0x4A, 0x49, 0x49, 0x30}},
    {'7', {0x01, 0x71, 0x09, 0x05, 0x03}}, {'8', {0x36, 0x49, 0x49, 0x49, 0x36}}, {'9', {0x06, 0x49, 0x49, 0x29, 0x1E}},
    {'A', {0x7E, 0x11, 0x11, 0x11, 0x7E}}, {'B', {0x7F, 0x49, 0x49, 0x49, 0x36}}, {'C', {0x3E, 0x41, 0x41, 0x41, 0x22}},
    {'D', {0x7F, 0x41, 0x41, 0x22, 0x1C}}, {'E', {0x7F, 0x49, 0x49, 0x49, 0x41}}, {'F', {0x7F, 0x09, 0x09, 0x01, 0x01}},
    {'G', {0x3E, 0x41, 0x41, 0x51, 0x32}}, {'H', {0x7F, 0x08, 0x08, 0x08, 0x7F}}, {'I', {0x00, 0x41, 0x7F, 0x41, 0x00}},
    {'J', {0x20, 0x40, 0x41, 0x3F, 0x01}}, {'K', {0x7F, 0x08, 0x14, 0x22, 0x41}}, {'L', {0x7F, 0x40, 0x40, 0x40, 0x40}},
    {'M', {0x7F, 0x02, 0x04, 0x02, 0x7F}}, {'N', {0x7F, 0x04, 0x08, 0x10, 0x7F}}, {'O', {0x3E, 0x41, 0x41, 0x41, 0x3E}},
    {'P', {0x7F, 0x09, 0x09, 0x09, 0x06}}, {'Q', {0x3E, 0x41, 0x51, 0x21, 0x5E}}, {'R', {0x7F, 0x09, 0x19, 0x29, 0x46}},
    {'S', {0x46, 0x49, 0x49, 0x49, 0x31}}, {'T', {0x01, 0x01, 0x7F, 0x01, 0x01}}, {'U', {0x3F, 0x40, 0x40, 0x40, 0x3F}},
    {'V', {0x1F, 0x20, 0x40, 0x20, 0x1F}}, {'W', {0x7F, 0x20, 0x18, 0x20, 0x7F}}, {'X', {0x63, 0x14, 0x08, 0x14, 0x63}},
    {'Y', {0x03, 0x04, 0x78, 0x04, 0x03}}, {'Z', {0x61, 0x51, 0x49, 0x45, 0x43}},
};

const StatusGlyph* FindStatusGlyph(char c) {
  const char u = char(std::toupper(static_cast<unsigned char>(c)));
  for (const StatusGlyph& g : kStatusFont)
    if (g.c == u) return &g;
  return nullptr;  // blank
}

// Each window's start-up picture, kept so that later lines add to it.
std::map<platform::window::Window*, gfx::Target>& StatusScreens() {
  static std::map<platform::window::Window*, gfx::Target> screens;
  return screens;
}

// ---------------------------------------------------------------- splash timing

// True while a three-second notice is showing; the first call starts its clock.
bool StillShowing(bool& done, long& start) {
  if (done) return false;
  const long now = SetupClock()();
  if (start == 0) start = now;
  if (now - start > 2) {
    done = true;
    return false;
  }
  return true;
}

void MoveOnScreen(const WindowRecord& w) {
  if (w.window) platform::window::MoveWindow(*w.window, w.x, w.y, w.windowWidth, w.windowHeight);
}

}  // namespace

SetupState& SetupModeState() {
  static SetupState state;
  return state;
}

std::function<int(const WindowRecord&)>& ParmFileWriter() {
  static std::function<int(const WindowRecord&)> writer = [](const WindowRecord& w) { return WriteParmFile(w); };
  return writer;
}

std::function<long()>& SetupClock() {
  static std::function<long()> clock = [] { return long(std::time(nullptr)); };
  return clock;
}

void ShowStatusLine(platform::window::Window* window, int y, std::string_view text) {
  if (!window) return;
  const platform::window::Size size = platform::window::ClientSize(*window);
  if (size.width <= 0 || size.height <= 0) return;
  gfx::Target& t = StatusScreens()[window];
  if (t.width != size.width || t.height != size.height)
    t = {size.width, size.height,
         std::vector<std::uint32_t>(std::size_t(size.width) * std::size_t(size.height), gfx::Pack({0, 0, 0, 255}))};
  constexpr int kDot = 2;  // each font dot is 2x2 pixels
  const std::uint32_t ink = gfx::Pack({0, 0, 255, 255});
  int x = 20;
  for (char c : text) {
    if (const StatusGlyph* g = FindStatusGlyph(c)) {
      for (int col = 0; col < 5; ++col)
        for (int row = 0; row < 7; ++row) {
          if (!(g->columns[std::size_t(col)] >> row & 1)) continue;
          for (int dy = 0; dy < kDot; ++dy)
            for (int dx = 0; dx < kDot; ++dx) {
              const int px = x + col * kDot + dx, py = y + row * kDot + dy;
              if (px >= 0 && py >= 0 && px < t.width && py < t.height)
                t.pixels[std::size_t(py) * std::size_t(t.width) + std::size_t(px)] = ink;
            }
        }
    }
    x += 6 * kDot;
  }
  platform::window::Present(*window, t);
}

void DropStatusScreen(platform::window::Window* window) { StatusScreens().erase(window); }

void SetupKeyHandler(WindowRecord& w, int key) {
  SetupState& s = SetupModeState();
  if (s.keyDisplay) {
    char text[32];
    std::snprintf(text, sizeof text, "KEY: %d\n", key);
    common::ShowMessageBox("KEY", text);
  }
  switch (key) {
    case kKeyLeft:
    case 'A':
      w.x -= s.step;
      s.moved = true;
      MoveOnScreen(w);
      break;
    case kKeyUp:
    case 'W':
      w.y -= s.step;
      s.moved = true;
      MoveOnScreen(w);
      break;
    case kKeyRight:
    case 'D':
      w.x += s.step;
      s.moved = true;
      MoveOnScreen(w);
      break;
    case kKeyDown:
    case 'S':
      w.y += s.step;
      s.moved = true;
      MoveOnScreen(w);
      break;
    case 'B':
      w.bezel = w.bezel ? 0 : 1;
      s.moved = true;
      break;
    case 'Z':
      s.keyDisplay = !s.keyDisplay;
      break;
    case kKeyPlus:
    case kKeyMinus: {
      const int width = std::max(kMinWindowSize, w.windowWidth + (key == kKeyPlus ? s.step : -s.step));
      if (width == w.windowWidth) break;
      w.windowWidth = w.windowHeight = width;
      MoveOnScreen(w);
      s.resized = s.restart = true;
      SelectFontSizeByHeight(w.drawWidth);
      break;
    }
    case kKeyF2:
      w.normalMode = 1;
      if (s.resized) s.restart = true;
      break;
    case kKeyF3:
      if (ParmFileWriter()(w) != 0) {
        common::ShowMessageBox("Info", "Error Writing Parameter File");
        break;
      }
      if (s.resized) {
        s.restart = true;
        s.resized = false;
      }
      s.moved = false;
      break;
    default:
      if (key >= '1' && key <= '9') s.step = key - '0';
      break;
  }
}

void DrawSetupScreen(const WindowRecord& w) {
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  const bool narrow = w.windowWidth <= 300;
  const float scale = narrow ? 0.045f : 0.03f;
  const float pitch = float(int(fh * 0.067f));
  float y = narrow ? 0.77f * fh : 0.87f * fh;
  DrawString(w, "SETUP", scale, (0.63f * fw + 0.43f * fw) / 2, y, kGreen);
  y -= narrow ? 2 * pitch : pitch;
  const std::array<std::pair<const char*, int>, 4> rows = {
      {{"XLOC", w.x}, {"YLOC", w.y}, {"WIDTH", w.windowWidth}, {"HEIGHT", w.windowHeight}}};
  for (const auto& [label, value] : rows) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    DrawString(w, label, scale, 0.43f * fw, y, kGreen);
    DrawString(w, number, scale, 0.63f * fw, y, kGreen);
    y -= pitch;
  }
  if (!narrow) {
    y -= 0.6f * pitch;  // a gap of 1.6 lines after the last row
    for (const char* line : {"USE RIGHT, LEFT, UP, AND DOWN", "ARROWS TO MOVE WINDOW", "TO INCREASE WINDOW SIZE +",
                             "TO DECREASE WINDOW SIZE -"}) {
      DrawStringLeft(w, line, scale, 0.15f * fw, y, kGreen);
      y -= pitch;
    }
  }
  DrawStringLeft(w, "F2 - DONE", scale, 0.15f * fw, y, kGreen);
  if (SetupModeState().moved || SetupModeState().resized) {
    y -= pitch;
    DrawStringLeft(w, "F3 - SAVE", scale, 0.15f * fw, y, kGreen);
  }
  if (w.drawWidth >= 300) DrawStringLeft(w, "MORE INFO IN DOCS", scale, 0.15f * fw, y - pitch, kGreen);
}

namespace {
bool Splash(WindowRecord& w, int code) {
  if (!StillShowing(w.splashDone, w.splashStart)) return false;
  char text[32];
  std::snprintf(text, sizeof text, "VER. %d.%03d ", 1, common::GetBuildNumber());
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  DrawString(w, text, 0.035f, 0.69f * fw, 0.8f * fh - 2 * (0.09f * fh), code);
  return true;
}

void Hint(const WindowRecord& w, float scale, const std::array<float, 3>& xs, float pitch) {
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  DrawString(w, "TO MOVE WINDOW", scale, xs[0] * fw, 0.741f * fh, -kGreen);
  DrawString(w, "LEFT CLICK ON WINDOW", scale, xs[1] * fw, 0.741f * fh - 2 * pitch * fh, -kGreen);
  DrawString(w, "THEN PRESS F2", scale, xs[2] * fw, 0.741f * fh - 4 * pitch * fh, -kGreen);
}
}  // namespace

bool DrawSplash(WindowRecord& w) { return Splash(w, kGreen); }
bool DrawSplashBold(WindowRecord& w) { return Splash(w, -kGreen); }

bool DrawMoveHint(WindowRecord& w) {
  if (!StillShowing(w.hintDone, w.hintStart)) return false;
  Hint(w, 0.035f, {0.714f, 0.79f, 0.7f}, 0.07f);
  return true;
}

bool DrawMoveHintLarge(WindowRecord& w) {
  static bool done = false;
  static long start = 0;
  if (!StillShowing(done, start)) return false;
  Hint(w, 0.04f, {0.754f, 0.83f, 0.73f}, 0.08f);
  return true;
}

// ---------------------------------------------------------------- program start

void OpenDisplayLog(std::string_view windowClass, const char* logFile, bool reload, std::string_view startLine) {
  using namespace std::chrono_literals;
  if (!platform::instance::AcquireWaiting(windowClass, reload ? 5s : 0s)) {
    common::ContinueLog(logFile);
    common::ExitCode(777);
  }
  if (reload)
    common::ContinueLog(logFile);
  else
    common::OpenLog(logFile);
  if (!startLine.empty()) common::WriteLog(startLine);
  if (reload) common::WriteLog("This is a reload\n");
}

// ---------------------------------------------------------------- parameter file

int WriteParmFile(const WindowRecord& w) {
  std::ostringstream out;
  enum { kWinX, kWinY, kWidth, kHeight, kBezel, kKeys };
  constexpr std::array<const char*, kKeys> kNames = {"winx", "winy", "width", "height", "bezel"};
  std::array<bool, kKeys> written{};
  auto writeKey = [&](int k) {
    if (k == kBezel)
      out << (w.bezel ? "bezel yes\n" : "bezel no\n");
    else
      out << kNames[std::size_t(k)] << ' '
          << (k == kWinX    ? w.x
              : k == kWinY  ? w.y
              : k == kWidth ? w.windowWidth
                            : w.windowHeight)
          << '\n';
    written[std::size_t(k)] = true;
  };

  common::ParmStream in;
  if (common::OpenParmFile(in, w.parmFile)) {
    std::string word;
    while (in >> word) {
      if (word.rfind("//", 0) == 0) {
        // The comment goes back as it was written.
        std::string rest;
        std::getline(in, rest);
        if (rest.size() > 99) rest.resize(99);
        out << word << rest << '\n';
        continue;
      }
      std::string key = word;
      common::LowerCaseString(key);
      int known = -1;
      for (int k = 0; k < kKeys; ++k)
        if (key == kNames[std::size_t(k)]) known = k;
      std::string value;
      if (!(in >> value)) {
        // Known or not, a keyword without its value is a damaged file: say so either way.
        common::ShowMessageBox("Error", "Unable to save parameter file: " + w.parmFile);
        return -1;
      }
      if (known >= 0)
        writeKey(known);
      else
        out << word << ' ' << value << '\n';
    }
  }
  for (int k = 0; k < kKeys; ++k)
    if (!written[std::size_t(k)]) writeKey(k);

  if (!common::WriteParmScratch(w.parmFile, out.str())) return -1;
  return common::SaveParmFile(w.parmFile) ? 0 : -1;
}

}  // namespace display
