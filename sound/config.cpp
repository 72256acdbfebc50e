// The sound program's configuration: read line by line, since names, file names and the
// player path are the rest of their lines, blanks and case as written.
#include "sound/config.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/log.h"
#include "common/parmfile.h"

namespace sound {

namespace {

// Newline is not a blank: the text is cut into lines at '\n' first, so only '\r' of a CRLF line
// end is left here to be trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Keeps at most MaxField (299) characters. A longer name, file or path is cut without a word.
std::string Bounded(std::string_view s) { return std::string(s.substr(0, MaxField)); }

std::string Lower(std::string_view s) {
  std::string out = Bounded(s);
  common::LowerCaseString(out);
  return out;
}

// One line: its first word lower-cased, and the rest of the line trimmed.
struct Line {
  std::string Keyword;
  std::string_view Rest;
};

// The keyword runs up to the first blank and is lower-cased; the rest is trimmed but keeps its
// case. For example, "  SndFile  My Song.wav\r" gives "sndfile" and "My Song.wav".
Line Split(std::string_view line) {
  line = Trim(line);
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return {Lower(line.substr(0, end)), Trim(line.substr(end))};
}

// The first word of a value, lower-cased: "up", "down", "on", "off".
std::string FirstWord(std::string_view rest) { return Split(rest).Keyword; }

// A whole number, held within the library's range; -1 (none) when the value is no number.
int32_t Number(std::string_view rest) { return common::WholeNumber(Bounded(rest), -1); }

// `folder` is written only when stat succeeds, so callers initialise it themselves.
bool Exists(const std::string& path, bool& folder) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  folder = S_ISDIR(st.st_mode);
  return true;
}

// An empty folder leaves the file name as it is; "." and "a.wav" give "./a.wav".
std::string InFolder(const std::string& folder, const std::string& file) {
  if (folder.empty() || folder.back() == '/') return folder + file;
  return folder + "/" + file;
}

// Always returns false, so a caller can return it directly; the box is shown before the caller
// logs anything more.
bool Refuse(ConfigError& error, int code, std::string_view caption, std::string text) {
  error.ExitCode = code;
  error.Caption = caption;
  error.Text = std::move(text);
  common::ShowMessageBox(error.Caption, error.Text);
  return false;
}

// Closes a block: the slot counts whether or not its file is there.
void CloseBlock(SoundSlot& slot, const std::string& soundFolder, int& count) {
  bool folder = false;
  // An empty file name, a missing file or a folder all leave Present false, but the block is still
  // counted in Count.
  slot.Present = !slot.File.empty() && Exists(InFolder(soundFolder, slot.File), folder) && !folder;
  ++count;
}

}  // namespace

SoundKind KindOfFile(std::string_view file) {
  // For example, "x.WAV" gives the tail ".wav", so it is a Wave file; "a.b" is too short to carry
  // any suffix.
  if (file.size() < 4) return SoundKind::Unknown;
  const std::string tail = Lower(file.substr(file.size() - 4));
  if (tail == ".wav") return SoundKind::Wave;
  if (tail == ".mp3") return SoundKind::Mp3;
  if (tail == ".m3u") return SoundKind::PlayList;
  return SoundKind::Unknown;
}

bool ParseConfig(std::string_view text, const std::string& soundFolder, bool master, Config& cfg, ConfigError& error) {
  // Both outputs are reset, so an accepted parse leaves error.ExitCode at 0 and the same text
  // parsed twice gives the same slots.
  cfg = Config{};
  error = ConfigError{};
  SoundSlot* block = nullptr;  // the open block, if any

  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    // A last line without '\n' has nl == npos: it is taken whole and empties the text, which ends
    // the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);

    const Line line = Split(raw);
    // Skips blank lines and lines whose first word starts with "//", as in "//x" and "// x".
    if (line.Keyword.empty() || line.Keyword.starts_with("//")) continue;

    // Inside a block only block keywords are accepted. A top-level keyword there, "snddef"
    // included, is refused as unknown with ExitBlockError.
    if (block) {
      SoundSlot& slot = *block;
      if (line.Keyword == "sndname") {
        slot.Name = Bounded(line.Rest);
      } else if (line.Keyword == "sndfile") {
        slot.File = Bounded(line.Rest);
        slot.Kind = KindOfFile(slot.File);
        if (slot.Kind == SoundKind::Unknown) {
          Refuse(error, ExitUnknownType, "Note", "Can't recognize file type: " + slot.File);
          common::WriteLogF("Can't recognize file type: %s\n", slot.File.c_str());
          return false;
        }
      } else if (line.Keyword == "sndalt") {
        // Any "sndalt" line arms the slot, even when its value is no number and Altitude stays -1.
        slot.Altitude = Number(line.Rest);
        slot.Armed = true;
      } else if (line.Keyword == "sndagl") {
        slot.Height = Number(line.Rest);
        slot.Armed = true;
      } else if (line.Keyword == "snddir") {
        const std::string dir = FirstWord(line.Rest);
        if (dir == "up") {
          slot.Direction = 1;
        } else if (dir == "down") {
          slot.Direction = -1;
        } else {
          // A sound block error: a sound that would play on the wrong pass is not guessed.
          return Refuse(error, ExitBlockError, "Parameter Error",
                        "Direction invalid (must be up or down). " + Bounded(line.Rest));
        }
      } else if (line.Keyword == "sndtime") {
        slot.Time = Number(line.Rest);
      } else if (line.Keyword == "sndend") {
        CloseBlock(slot, soundFolder, cfg.Count);
        block = nullptr;
      } else {
        return Refuse(error, ExitBlockError, "Parameter Error", "Unknown keyword: " + line.Keyword);
      }
      continue;
    }

    if (line.Keyword == "snddef") {
      if (cfg.Count >= MaxSounds) {
        return Refuse(error, ExitBlockError, "Parameter Error",
                      "Too many sound files; Max: " + std::to_string(MaxSounds));
      }
      // The block is written straight into the slot at index Count. Count grows only when the
      // block closes, so with 20 closed blocks the 21st "snddef" is refused.
      block = &cfg.Slots[static_cast<std::size_t>(cfg.Count)];
    } else if (line.Keyword == "sndplayer") {
      cfg.Player = Bounded(line.Rest);
      bool folder = false;
      // Only the master checks the player path; children keep it as written.
      if (master && !cfg.Player.empty() && (!Exists(cfg.Player, folder) || folder)) {
        common::ShowMessageBox(
            "Info", "Sound Player (from config file): " + cfg.Player + " not found. Only wave files will be played.");
        cfg.Player.clear();
      }
    } else if (line.Keyword == "ip") {
      cfg.Ip = FirstWord(line.Rest);
    } else if (line.Keyword == "mask") {
      cfg.Mask = FirstWord(line.Rest);
    } else if (line.Keyword == "toc") {
      const std::string value = FirstWord(line.Rest);
      if (value == "on") {
        cfg.Toc = true;
      } else if (value == "off") {
        cfg.Toc = false;
      } else {
        Refuse(error, ExitParameterFile, "Error", "Parameter Error: Refer to logfile");
        common::WriteLogF("Can't recognize %s. Option for \"toc\" is \"on\" or \"off\"\n", Bounded(line.Rest).c_str());
        return false;
      }
    } else {
      Refuse(error, ExitParameterFile, "Parameter Error", "Unknown symbol in parameter file: " + line.Keyword + "\n");
      common::WriteLogF("Unknown symbol in parameter file: %s\n", line.Keyword.c_str());
      return false;
    }
  }
  // A last block without its "sndend" still counts: the file ended where it would have.
  if (block) CloseBlock(*block, soundFolder, cfg.Count);
  return true;
}

bool ReadConfig(const std::string& soundFolder, bool master, Config& cfg, ConfigError& error) {
  common::ParmStream in;
  if (!common::OpenParmFile(in, ParameterFileName)) {
    // errno is read at once, before building the path or showing the box can change it.
    const bool tooLarge = errno == EFBIG;  // before anything else can change errno
    cfg = Config{};
    const std::string path = common::ParmFilePath(ParameterFileName);
    error = ConfigError{ExitParameterFile, "Parameter Error",
                        path + (tooLarge ? " is too large to be the parameter file" : " not found")};
    common::ShowMessageBox(error.Caption, error.Text);
    return false;
  }
  // The whole file is parsed as one text; refusals from here are already shown and logged by
  // ParseConfig.
  return ParseConfig(in.str(), soundFolder, master, cfg, error);
}

}  // namespace sound
