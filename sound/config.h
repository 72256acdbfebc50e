// The sound program's configuration "chimebox": up to 20 sound blocks, each a sound file
// with the altitude, height above ground or run time that plays it, and the path of an
// external player for MP3 sounds and play lists.
//
//   ip 127.0.0.1                     the node link's own address
//   mask 255.0.0.0                   and its mask
//   sndplayer /usr/bin/mpg123        the rest of a line, blanks trimmed
//   toc off                          "on" or "off"
//   snddef
//     sndname Ten thousand           the label shown in the window
//     sndfile 10000ft.wav            relative to the sound folder; .wav, .mp3 or .m3u
//     sndalt 10000                   altitude, feet: arms the slot
//     sndagl 1000                    height above ground, feet: arms the slot
//     snddir up                      "up" or "down"
//     sndtime 30                     run time, seconds
//   sndend
//
// Keywords and the words "up", "down", "on" and "off" are read in any case; names, file
// names and the player path are kept as written. A line whose first word starts with "//"
// is a comment; elsewhere "//" is part of the value. Numbers are held within
// -1000000..1000000; a value that is no number counts as none (-1).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sound {

inline constexpr int MaxSounds = 20;
inline constexpr std::size_t MaxField = 299;  // characters kept of a name, file or path
inline constexpr std::string_view ParameterFileName = "chimebox";

// Exit codes of a refused configuration.
inline constexpr int ExitBlockError = 1;      // a block too many, an unknown block keyword
inline constexpr int ExitUnknownType = 5;     // a sound file neither .wav, .mp3 nor .m3u
inline constexpr int ExitParameterFile = 10;  // anything else the reader refuses

enum class SoundKind : int32_t { Unknown = 0, Wave = 1, Mp3 = 2, PlayList = 3 };

struct SoundSlot {
  std::string Name, File;
  SoundKind Kind = SoundKind::Unknown;
  int32_t Altitude = -1;  // feet, -1 none
  int32_t Height = -1;    // feet above ground, -1 none
  int32_t Direction = 1;  // 1 up, -1 down
  int32_t Time = -1;      // run seconds, -1 none
  int32_t TaskNumber = -1;
  bool Playing = false, Present = false, Done = false, Armed = false;
};

struct Config {
  std::array<SoundSlot, MaxSounds> Slots{};
  int Count = 0;
  std::string Player;    // "sndplayer"; empty when absent
  std::string Ip, Mask;  // "ip", "mask": the node link's own address
  bool Toc = false;
};

// The file's kind from its last four characters in any case (".WAV" is a wave file too);
// Unknown for anything else, a name shorter than four characters included.
SoundKind KindOfFile(std::string_view file);

// Why a configuration was refused: the message box (caption and text, already shown and
// logged) and the program's exit code.
struct ConfigError {
  int ExitCode = 0;
  std::string Caption, Text;
};

// Reads configuration text into `cfg` (reset first). Each block's file is looked up in
// `soundFolder` (its Present mark). In the master (`master` true) a player path that is
// missing or a folder shows "Sound Player (from config file): %s not found. Only wave
// files will be played." captioned "Info" (and is not kept). False with `error` filled at
// the first refusal: a block too many, an unknown block keyword or a direction other than
// up or down (ExitBlockError); an unknown file type (ExitUnknownType); an unknown top-level
// keyword or a "toc" other than on or off (ExitParameterFile). A last block the text ends
// in without its "sndend" counts as closed.
bool ParseConfig(std::string_view text, const std::string& soundFolder, bool master, Config& cfg, ConfigError& error);

// The file "chimebox.cfg" by the library's parameter-file rule. No file is a refusal
// (ExitParameterFile): the program has nothing to play.
bool ReadConfig(const std::string& soundFolder, bool master, Config& cfg, ConfigError& error);

}  // namespace sound
