// The navigation display's parameter-file reader and writer.
#include "navigation/config.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "common/log.h"
#include "common/parmfile.h"

namespace navigation {

namespace {

// The same six characters that std::isspace treats as blanks in the "C" locale, compared directly,
// so a char with its high bit set is never blank here.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// "yes" sets, "no" clears, anything else leaves the setting as it was.
void YesNo(const std::string& value, bool& setting) {
  // Callers pass the value already lower-cased, so "YES" and "No" match as well.
  if (value == "yes")
    setting = true;
  else if (value == "no")
    setting = false;
}

// Keeps at most kMaxAddressText (511) characters; a shorter text is returned whole. Values come
// from ParmTokens::Next, which has already cut them at kMaxToken (100).
std::string Bounded(const std::string& text) { return text.substr(0, kMaxAddressText); }

// Which files take a keyword; elsewhere it is an unknown one.
enum class Files { Both, MainOnly, StandbyOnly };

// One row of the keyword table: `word` is compared with the lower-cased keyword, and `apply` gets
// the lower-cased value word that follows it.
struct Keyword {
  const char* word;
  Files files;
  // A plain function pointer, so each captureless lambda in the table converts to it and the table
  // can be constexpr.
  void (*apply)(const std::string& value, WindowKind kind, display::WindowRecord& w, NdSettings& s);
};

// clang-format off
constexpr Keyword kKeywords[] = {
    {"winx", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord& w, NdSettings&) {
       w.x = common::WholeNumber(v, w.x); }},
    {"winy", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord& w, NdSettings&) {
       w.y = common::WholeNumber(v, w.y); }},
    // A size no screen holds is refused with its message, and that window then fails with
    // its own exit code.
    {"width", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord& w, NdSettings&) {
       // The conditional reads w.windowWidth only after WindowSide has returned, so on success
       // both widths take whatever windowWidth then holds; on refusal both become 0.
       w.drawWidth = w.windowWidth = common::WindowSide(w.parmFile, "width", v, w.windowWidth) ? w.windowWidth : 0; }},
    {"height", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord& w, NdSettings&) {
       w.drawHeight = w.windowHeight =
           common::WindowSide(w.parmFile, "height", v, w.windowHeight) ? w.windowHeight : 0; }},
    {"showknobs", Files::StandbyOnly, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       YesNo(v, s.showKnobs); }},
    {"showaltdelta", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       YesNo(v, s.showAltDelta); }},
    {"showdata", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       YesNo(v, s.showData); }},
    {"showloccntr", Files::MainOnly, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       YesNo(v, s.showLocCentre); }},
    // The standby file may carry it; only the main file decides.
    {"stby", Files::Both, [](const std::string& v, WindowKind kind, display::WindowRecord&, NdSettings& s) {
       // Unlike YesNo, any value other than "on" or "yes" clears the flag. When reading the
       // standby file the line is consumed and has no effect.
       if (kind == WindowKind::Main) s.standby = v == "on" || v == "yes"; }},
    {"syncint", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       // Unlike winx and winy, this passes 0 rather than the current value.
       s.syncInterval = common::WholeNumber(v, 0);
       common::WriteLogF("ReadParmFile() - SyncInterval: %d\n", s.syncInterval); }},
    {"swapflags", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       s.swapFlags = common::WholeNumber(v, 0);
       // The value is stored whatever it is; only the log line differs between 0 or 2 and anything
       // else.
       if (s.swapFlags == 0 || s.swapFlags == 2)
         common::WriteLogF("ReadParmFile() - SwapFlagsl: %d\n", s.swapFlags);
       else
         common::WriteLog("Invalid Swapflags\n"); }},
    {"ipaddress", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       // "ipaddress" and "ip" write the same field, so whichever comes later in the file wins.
       s.ip = Bounded(v); }},
    {"ip", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       s.ip = Bounded(v); }},
    {"smoothing", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       YesNo(v, s.smoothing); }},
    {"debug", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       // Each debug value only sets its own flag and never clears one, so several lines can turn
       // on several flags; any other value is ignored.
       if (v == "traffic") s.debugTraffic = true;
       else if (v == "console") s.debugConsole = true;
       else if (v == "frames") s.debugFrames = true; }},
    {"sound", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       YesNo(v, s.sound); }},
    {"bezel", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord& w, NdSettings&) {
       // The int field goes through a bool so YesNo's "leave as it was" still applies. A bezel of
       // 3 with an unrecognised value comes out as 1.
       bool on = w.bezel != 0;
       YesNo(v, on);
       w.bezel = on ? 1 : 0; }},
    {"mask", Files::Both, [](const std::string& v, WindowKind, display::WindowRecord&, NdSettings& s) {
       s.mask = Bounded(v); }},
};
// clang-format on

const Keyword* FindKeyword(const std::string& word, WindowKind kind) {
  // The first row whose word matches decides. A keyword limited to the other window's file yields
  // nullptr, and the caller then reports it as unknown.
  for (const Keyword& k : kKeywords) {
    if (word != k.word) continue;
    if (k.files == Files::MainOnly && kind != WindowKind::Main) return nullptr;
    if (k.files == Files::StandbyOnly && kind != WindowKind::Standby) return nullptr;
    return &k;
  }
  return nullptr;
}

// Each unknown keyword is told (message, stdout, log) up to a point: a junk file of a
// megabyte would otherwise write hundreds of thousands of lines.
void UnknownKeyword(const std::string& word, int& told) {
  constexpr int kTold = 10;
  // `told` keeps counting past the limit without any output, and the tenth message carries the
  // closing note.
  if (++told > kTold) return;
  // snprintf cuts the message at 159 characters. A 100-character word plus the longer prefix and
  // suffix comes to about 164, so the note can be cut short.
  char text[160];
  if (told == kTold) {
    std::snprintf(text, sizeof text, "Unknown symbol in paramter file: %s; further ones are not reported",
                  word.c_str());
  } else {
    std::snprintf(text, sizeof text, "Unknown symbol in paramter file: %s", word.c_str());
  }
  common::ShowMessageBox("Error", text);
  std::printf("%s\n", text);
  std::fflush(stdout);
  common::WriteLogF("%s\n", text);
}

// Only a word that starts where a keyword would start counts. A "//" that stands as a keyword's
// value is taken as that value.
bool IsComment(std::string_view token) { return token.substr(0, 2) == "//"; }

// The text of a comment: what followed "//" in its word and the rest of its line, without
// leading blanks, so a comment stays as written however often the file is saved.
std::string CommentText(std::string_view token, ParmTokens& in) {
  // The word is already cut at kMaxToken, so characters past that in a long first word are lost.
  // The rest of the line is then appended.
  std::string text(token.substr(2));
  text += in.RestOfLine();
  const std::size_t first = text.find_first_not_of(" \t");
  // Example: "//  hello" is split into the word "//" and the rest "  hello", which gives "hello".
  // It is written back as "// hello" and reads back as "hello" again.
  text = first == std::string::npos ? std::string() : text.substr(first);
  if (text.size() > kMaxCommentText) text.resize(kMaxCommentText);
  return text;
}

// `format` must hold exactly one %s, which receives the name with ".cfg" appended.
void SaveFailure(const char* format, const std::string& name) {
  char text[320];
  std::snprintf(text, sizeof text, format, (name + ".cfg").c_str());
  common::ShowMessageBox("Error", text);
}

}  // namespace

// Blanks include line ends, so words run across lines.
bool ParmTokens::Next(std::string& token) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at >= text.size()) return false;
  const std::size_t start = at;
  while (at < text.size() && !IsBlank(text[at])) ++at;
  // `at` has already moved past the whole word, so a 150-character word yields 100 characters and
  // the next call starts after the word; the rest is not returned.
  token.assign(text.substr(start, std::min(at - start, kMaxToken)));
  return true;
}

std::string ParmTokens::RestOfLine() {
  // find gives npos when no line end follows, and min turns that into the text's end.
  const std::size_t end = std::min(text.find('\n', at), text.size());
  std::string rest(text.substr(at, end - at));
  // Steps past the '\n' so the next word starts on the following line. The trailing '\r' of a CRLF
  // file is dropped on the next line.
  at = end < text.size() ? end + 1 : end;
  if (!rest.empty() && rest.back() == '\r') rest.pop_back();
  return rest;
}

// Whatever word follows is skipped, even a comment or the next keyword; false only at the end of
// the text.
bool SkipParameter(ParmTokens& in) {
  std::string value;
  return in.Next(value);
}

int ReadParmFile(display::WindowRecord& w, WindowKind kind, NdSettings& s) {
  common::ParmStream file;
  // Without a file only the record gets defaults; `s` keeps whatever the caller put in it.
  if (!common::OpenParmFile(file, w.parmFile)) {
    w.x = 10;
    w.y = 15;
    w.drawWidth = w.windowWidth = 400;
    w.drawHeight = w.windowHeight = 400;
    w.bezel = 1;
    return 0;
  }
  const std::string text = file.str();
  // `in` views `text`, which must outlive it; both are locals of this call.
  ParmTokens in{text};
  std::string word, value;
  // Shared across the whole file, so at most ten unknown keywords are shown per read.
  int told = 0;
  while (in.Next(word)) {
    if (IsComment(word)) {
      in.RestOfLine();
      continue;
    }
    common::LowerCaseString(word);
    const Keyword* k = FindKeyword(word, kind);
    // A keyword that ends the file without a value is reported only when unknown; a known one is
    // ignored, and reading stops.
    if (!in.Next(value)) {
      if (!k) UnknownKeyword(word, told);
      break;
    }
    // Values are lower-cased before use, so ip and mask are stored in lower case.
    common::LowerCaseString(value);
    // An unknown keyword still consumes its value word, which keeps keywords and values paired.
    if (k)
      k->apply(value, kind, w, s);
    else
      UnknownKeyword(word, told);
  }
  return 0;
}

int WriteParmFile(const display::WindowRecord& w, WindowKind kind, const NdSettings& s) {
  const bool main = kind == WindowKind::Main;
  // kKeys is the count of keys and sizes `met`.
  enum Key { kWinX, kWinY, kWidth, kHeight, kShowKnobs, kShowLocCentre, kStby, kBezel, kKeys };
  std::array<bool, kKeys> met{};
  std::string out;
  // The words are at most 11 characters and an int at most 11, which fits the 48-byte line.
  const auto number = [&](const char* word, int value) {
    char line[48];
    std::snprintf(line, sizeof line, "%s %d\n", word, value);
    out += line;
  };
  // `blanks` is the gap written between word and value; rewritten lines and appended ones use
  // different gaps.
  const auto yesNo = [&](const char* word, const char* blanks, bool on) {
    out += std::string(word) + blanks + (on ? "yes\n" : "no\n");
  };

  common::ParmStream file;
  // When no file opens, only the appended lines below are written, so a new file is built from the
  // record alone.
  if (common::OpenParmFile(file, w.parmFile)) {
    const std::string text = file.str();
    ParmTokens in{text};
    std::string token, word, value;
    while (in.Next(token)) {
      if (IsComment(token)) {
        // Every comment is written back in one form, "// " followed by its text.
        out += "// " + CommentText(token, in) + "\n";
        continue;
      }
      word = token;
      common::LowerCaseString(word);
      int key = -1;
      if (word == "winx") key = kWinX;
      if (word == "winy") key = kWinY;
      if (word == "width") key = kWidth;
      if (word == "height") key = kHeight;
      // showknobs in the main file and showloccntr in the standby file are not keys here, so they
      // are copied through like unknown keywords.
      if (word == "showknobs" && !main) key = kShowKnobs;
      if (word == "showloccntr" && main) key = kShowLocCentre;
      if (word == "stby") key = kStby;
      if (word == "bezel") key = kBezel;
      if (key < 0) {
        // A final keyword without a value fails the save before the scratch file is written.
        if (!in.Next(value)) {
          SaveFailure("Unable to save parameter file: %s", w.parmFile);
          return -1;
        }
        common::LowerCaseString(value);
        // Keyword and value are both written lower-cased, one pair per line, whatever their
        // original layout.
        out += word + " " + value + "\n";
        continue;
      }
      // The old value of a key is discarded; the switch writes the current one.
      if (!SkipParameter(in)) {
        SaveFailure("SkipParameter() - Unable to save parameter file: %s", w.parmFile);
        return -1;
      }
      switch (key) {
        case kWinX:
          number("winx", w.x);
          break;
        case kWinY:
          number("winy", w.y);
          break;
        case kWidth:
          number("width", w.windowWidth);
          break;
        case kHeight:
          number("height", w.windowHeight);
          break;
        case kShowKnobs:
          yesNo("showknobs", " ", s.showKnobs);
          break;
        case kShowLocCentre:
          yesNo("showloccntr", " ", s.showLocCentre);
          break;
        case kStby:
          // Only the main file says whether there is a standby window; the standby file
          // gets the line again at its end.
          if (!main) continue;
          yesNo("stby", "  ", s.standby);
          break;
        case kBezel:
          yesNo("bezel", " ", w.bezel != 0);
          break;
      }
      // A key that appears twice is rewritten each time with the same value, and nothing more is
      // added for it at the end.
      met[std::size_t(key)] = true;
    }
  }
  // Keys that did not appear are appended in this fixed order.
  if (!met[kWinX]) number("winx", w.x);
  if (!met[kWinY]) number("winy", w.y);
  if (!met[kWidth]) number("width", w.windowWidth);
  if (!met[kHeight]) number("height", w.windowHeight);
  if (!main && !met[kShowKnobs]) yesNo("showknobs", "  ", s.showKnobs);
  if (main && !met[kShowLocCentre]) yesNo("showloccntr", "  ", s.showLocCentre);
  if (!met[kStby]) yesNo("stby", "  ", s.standby);
  if (!met[kBezel]) yesNo("bezel", " ", w.bezel != 0);

  // The text goes to a scratch file first. When that fails, SaveParmFile is never called and -1 is
  // returned.
  if (!common::WriteParmScratch(w.parmFile, out)) {
    common::WriteLogF("WriteParmFile() - Unable to write %s\n", common::ParmScratchPath(w.parmFile).c_str());
    return -1;
  }
  return common::SaveParmFile(w.parmFile) ? 0 : -1;
}

}  // namespace navigation
