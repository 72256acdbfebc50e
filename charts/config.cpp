// The charts program's parameter file and its set-up keys.
#include "charts/config.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "common/parmfile.h"

namespace charts {

namespace {

bool IsComment(std::string_view word) { return word.starts_with("//"); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A number word; `fallback` when the word is none or not finite.
double Real(const std::string& word, double fallback) {
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || !std::isfinite(v)) return fallback;
  return v;
}

int ClampSize(int pixels) { return std::clamp(pixels, MinWindowSize, MaxWindowSize); }

// A size from the file, held to what a chart window can be; a size that had to be moved is
// told with its key, so a wrong file is found from the log.
int HeldSize(const std::string& key, int pixels) {
  const int held = ClampSize(pixels);
  if (held != pixels) {
    common::WriteLogF("%.*s.cfg: %s %d held to %d (a chart window is %d to %d pixels)\n",
                      static_cast<int>(ParameterFileName.size()), ParameterFileName.data(), key.c_str(), pixels, held,
                      MinWindowSize, MaxWindowSize);
  }
  return held;
}

// Whole pixels of a margin; the basis is held to 0..1, so the product always fits.
int Margin(int size, double basis) { return int(std::trunc(size * basis)); }

void Refuse(ParmError& error, const char* title, const char* format, const std::string& word) {
  char text[400];
  std::snprintf(text, sizeof text, format, word.c_str());
  error.Title = title;
  error.Text = text;
}

bool Apply(const std::string& key, const std::string& value, Parameters& p, ParmError& error) {
  if (key == "winx") {
    p.WinX = common::WholeNumber(value, p.WinX);
  } else if (key == "winy") {
    p.WinY = common::WholeNumber(value, p.WinY);
  } else if (key == "width") {
    p.Width = HeldSize(key, common::WholeNumber(value, p.Width));
  } else if (key == "height") {
    p.Height = HeldSize(key, common::WholeNumber(value, p.Height));
  } else if (key == "rot") {
    constexpr std::array<std::string_view, 4> kRot = {"none", "ccw", "cw", "invert"};
    const auto it = std::find(kRot.begin(), kRot.end(), value);
    if (it == kRot.end()) {
      Refuse(error, "Note", "Invalid rot parameter: %s", value);
      return false;
    }
    p.Rot = int(it - kRot.begin());
  } else if (key == "brightness") {
    p.Brightness = std::clamp(Real(value, p.Brightness), 0.0, 2.0);
  } else if (key == "bezel") {
    if (value == "yes") p.Bezel = true;
    if (value == "no") p.Bezel = false;
  } else if (key == "hbasis") {
    p.HBasis = std::clamp(Real(value, p.HBasis), 0.0, 1.0);
  } else if (key == "wbasis") {
    p.WBasis = std::clamp(Real(value, p.WBasis), 0.0, 1.0);
  } else if (key == "ip") {
    p.Ip = value;
  } else if (key == "mask") {
    p.Mask = value;
  } else if (key == "debug") {
    if (value == "mapselection") p.LogSelection = true;
  } else {
    Refuse(error, "Input Error", "Unknown symbol in paramter file: %s\n", key);
    return false;
  }
  return true;
}

bool Known(const std::string& key) {
  constexpr std::string_view kKeys[] = {"winx",  "winy",   "width",  "height", "rot",  "brightness",
                                        "bezel", "hbasis", "wbasis", "ip",     "mask", "debug"};
  return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

// What followed "//" in its word and the rest of its line, without leading blanks, so a
// comment stays as written however often the file is saved.
std::string CommentText(common::ParmWords& in) {
  // ParmWords lower-cases its words; the comment is taken from the text as written.
  // The word may have been cut to ParmWords' longest, so its start is found in the text.
  std::size_t start = in.at;
  while (start > 0 && !IsBlank(in.text[start - 1])) --start;
  in.SkipLine();
  std::string text(in.text.substr(start, in.at - start));
  text.erase(0, std::min<std::size_t>(2, text.size()));
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first);
}

void SaveFailure(std::string_view name) {
  char text[400];
  std::snprintf(text, sizeof text, "Unable to save parameter file: %s", (std::string(name) + ".cfg").c_str());
  common::ShowMessageBox("Error", text);
}

}  // namespace

bool ParseParameters(std::string_view text, Parameters& p, ParmError& error) {
  common::ParmWords in{text};
  for (std::string key, value; in.Next(key);) {
    if (IsComment(key)) {
      in.SkipLine();
      continue;
    }
    // A key at the end of the file without its value would leave the setting unsaid; the
    // file is refused rather than read as something its writer did not mean.
    if (!in.Next(value)) {
      if (Known(key))
        Refuse(error, "Input Error", "Missing value in parameter file: %s\n", key);
      else
        Refuse(error, "Input Error", "Unknown symbol in paramter file: %s\n", key);
      return false;
    }
    if (!Apply(key, value, p, error)) return false;
  }
  p.WidthMargin = Margin(p.Width, p.WBasis);
  p.HeightMargin = Margin(p.Height, p.HBasis);
  return true;
}

bool ReadParameters(std::string_view name, Parameters& p) {
  common::ParmStream file;
  ParmError error;
  // Without a file the defaults stand, their margins worked out as for a file.
  if (ParseParameters(common::OpenParmFile(file, name) ? file.str() : std::string(), p, error)) return true;
  if (error.Title == "Input Error") {
    std::fputs(error.Text.c_str(), stdout);
    std::fflush(stdout);
    common::WriteLog(error.Text);
  }
  common::ShowMessageBox(error.Title, error.Text);
  return false;
}

std::string ComposeParameters(std::string_view original, const Parameters& p) {
  enum Key { kWinX, kWinY, kWidth, kHeight, kBezel, kKeys };
  constexpr std::array<std::string_view, kKeys> kWords = {"winx", "winy", "width", "height", "bezel"};
  std::array<bool, kKeys> met{};
  std::string out;
  const auto line = [&](Key k) {
    char text[48];
    if (k == kBezel) {
      std::snprintf(text, sizeof text, "bezel %s\n", p.Bezel ? "yes" : "no");
    } else {
      const int value = k == kWinX ? p.WinX : k == kWinY ? p.WinY : k == kWidth ? p.Width : p.Height;
      std::snprintf(text, sizeof text, "%s %d\n", kWords[k].data(), value);
    }
    out += text;
    met[k] = true;
  };

  common::ParmWords in{original};
  for (std::string key, value; in.Next(key);) {
    if (IsComment(key)) {
      out += "// " + CommentText(in) + "\n";
      continue;
    }
    if (!in.Next(value)) return {};
    const auto it = std::find(kWords.begin(), kWords.end(), key);
    if (it != kWords.end())
      line(Key(it - kWords.begin()));
    else
      out += key + " " + value + "\n";
  }
  // A value the file did not carry yet is added, or the set-up just made would be lost.
  for (int k = 0; k < kKeys; ++k) {
    if (!met[std::size_t(k)]) line(Key(k));
  }
  return out;
}

bool SaveParameters(std::string_view name, const Parameters& p) {
  common::ParmStream file;
  const bool had = common::OpenParmFile(file, name);
  if (!had && errno != ENOENT) {
    common::WriteLogF("SaveParameters() - Unable to read %s: %s\n", common::ParmFilePath(name).c_str(),
                      std::strerror(errno));
    SaveFailure(name);
    return false;
  }
  const std::string text = ComposeParameters(had ? file.str() : std::string(), p);
  if (text.empty()) {
    common::WriteLogF("SaveParameters() - A key without its value in %s\n", common::ParmFilePath(name).c_str());
    SaveFailure(name);
    return false;
  }
  if (!common::WriteParmScratch(name, text)) {
    common::WriteLogF("SaveParameters() - Unable to write %s: %s\n", common::ParmScratchPath(name).c_str(),
                      std::strerror(errno));
    SaveFailure(name);
    return false;
  }
  if (!common::SaveParmFile(name)) {
    SaveFailure(name);
    return false;
  }
  return true;
}

SetupAction SetupKey(SetupState& s, Parameters& p, int key) {
  if (s.KeyTrace) {
    char text[32];
    std::snprintf(text, sizeof text, "KEY: %d\n", key);
    common::ShowMessageBox("KEY", text);
  }
  if (key >= '1' && key <= '9') {
    s.Step = key - '0';
    return SetupAction::None;
  }
  switch (key) {
    case KeyLeft:
    case 'A':
      p.WinX -= s.Step;
      return SetupAction::Move;
    case KeyRight:
    case 'D':
      p.WinX += s.Step;
      return SetupAction::Move;
    case KeyUp:
    case 'W':
      p.WinY -= s.Step;
      return SetupAction::Move;
    case KeyDown:
    case 'S':
      p.WinY += s.Step;
      return SetupAction::Move;
    case KeyPlus:
    case KeyPadPlus:
    case KeyMinus:
    case KeyPadMinus: {
      const bool larger = key == KeyPlus || key == KeyPadPlus;
      p.Width = ClampSize(p.Width + (larger ? s.Step : -s.Step));
      p.WidthMargin = Margin(p.Width, p.WBasis);
      return SetupAction::Resize;
    }
    case 'B':
      p.Bezel = !p.Bezel;
      return SetupAction::Bezel;
    case 'Z':
      s.KeyTrace = !s.KeyTrace;
      return SetupAction::Trace;
    case KeyF3:
      SaveParameters(ParameterFileName, p);
      return SetupAction::Save;
    default:
      return SetupAction::None;
  }
}

}  // namespace charts
