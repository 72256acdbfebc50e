// Parameter files: "<program>.cfg", one keyword and its values per line, "//" comments.
// They live in $QEL_ROOT/OrvaneConfigs when that directory exists, else in the working
// directory. A program with a set-up mode writes its new file to "<program>-parmout.txt" in
// the working directory and calls SaveParmFile, which puts it in place and keeps the old one
// as "<program>-backup.cfg". Each program has its own scratch file, so programs run from one
// folder never save each other's text.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

namespace common {

// The whole file, with CRLF line ends read as LF.
using ParmStream = std::istringstream;

// False when the file cannot be read, or is larger than kTextFileLimit (logged, naming it).
// The first call for a name in a process removes what a save cut short left of that file
// (its ".new" copies and its scratch file).
bool OpenParmFile(ParmStream& stream, std::string_view name);

// No parameter or text file of the suite comes near this size.
inline constexpr std::size_t kTextFileLimit = 1 << 20;

// A whole text file into `out`; false when it cannot be read or is not a plain file of at
// most kTextFileLimit bytes (then logged, naming the file, and errno is EFBIG).
bool ReadTextFile(const std::string& path, std::string& out);

// The path OpenParmFile reads and SaveParmFile writes for `name`.
std::string ParmFilePath(std::string_view name);
std::string ParmBackupPath(std::string_view name);

// The scratch file of parameter file `name`: "<name>-parmout.txt" in the working directory.
std::string ParmScratchPath(std::string_view name);

// Puts the scratch file in place of the parameter file, keeping the old one as the backup.
// The parameter file is never lost: it is replaced in one atomic rename, and a failure
// leaves it as it was, logs why and returns false.
bool SaveParmFile(std::string_view name);

// Writes `text` as the scratch file of `name`: under a temporary name first, flushed to the
// disk, then renamed into place, so SaveParmFile never reads half a file. False (errno says
// why) when it cannot be written.
bool WriteParmScratch(std::string_view name, std::string_view text);

// Writes `data` as `path` for good: under a temporary name beside it, flushed to the disk,
// then renamed into place, so readers never meet half a file and a crash leaves the old one
// or the new one whole. False (errno says why) with the old file untouched. A staged copy of
// the same file that a killed writer left is removed first.
bool WriteFileAtomically(const std::string& path, std::string_view data);

// The start of the next token after the current one on this line, or null when the line
// (or text) ends first. Blanks are spaces and tabs.
const char* SkipWhiteSpace(const char* text);

// A whole number from a parameter word, or `fallback` when the word does not start with
// one; held within -1000000..1000000, as no window lies further out.
int WholeNumber(const std::string& word, int fallback);

// A real number from a parameter word, or `fallback` when the word does not start with a
// finite one.
float RealNumber(const std::string& word, float fallback);

// The words of a parameter file one at a time, lower-cased, each cut to `maxWord`
// characters, and a way to skip the rest of a line after a "//" comment.
struct ParmWords {
  std::string_view text;
  std::size_t maxWord = 299;
  std::size_t at = 0;

  bool Next(std::string& word);
  // A comment ends with its line, however long the line is: what follows it on the line
  // is never read as a setting.
  void SkipLine();
};

// The largest window side the suite opens: wider than any screen or row of screens a cockpit
// spans, and the most a frame is drawn at (the charts hold theirs to the same).
inline constexpr int kMaxWindowSide = 8192;

// A window's "width" or "height" (`key`) from parameter file `file`: false, with a message
// naming the file, key and value, when `word` is a number outside 1..kMaxWindowSide pixels.
// `side` stays as it was then, and when the word is no number at all.
bool WindowSide(std::string_view file, std::string_view key, const std::string& word, int& side);

// Lower-cases in place: readers compare keywords in lower case.
void LowerCaseString(char* text);
void LowerCaseString(std::string& text);

}  // namespace common
