// The sound program's configuration: every key, the player path check, and each refusal
// with its message box and exit code.
#include "sound/config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/log.h"
#include "common/parmfile.h"
#include "testkit/testkit.h"

namespace sound {
namespace {

// A scratch folder with its log and a sound folder holding a few files.
struct Scene {
  // Each Scene is a new folder with a log of its own, which ParseConfig writes to and the test
  // reads back through common::LogPath.
  testkit::ScratchDir dir;
  std::string sounds = dir / "snd";
  Scene() {
    common::OpenLog("Chimebox.log");
    testkit::MakeDirectory(sounds);
    // Only whether these files exist matters, so their content is a single byte.
    for (const char* f : {"ten.wav", "my song.mp3", "list.m3u", "UPPER.WAV"}) testkit::WriteFile(sounds + "/" + f, "x");
    // A folder named like a wave, to show that a folder is not a present sound.
    testkit::MakeDirectory(sounds + "/folder.wav");
    testkit::WriteFile(dir / "player", "#!/bin/sh\n");
    // A folder, to show it is refused as the player just as a missing path is.
    testkit::MakeDirectory(dir / "playerdir");
  }
  // "@" in a case's text stands for the scratch folder.
  std::string Expand(std::string text) const {
    // For example, "sndplayer @/player" becomes the player's full path in the scratch folder.
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path());
    return text;
  }
};

// The smallest block that fills a slot: the name S<i> and a wave that exists.
std::string Block(int i) { return "snddef\nsndname S" + std::to_string(i) + "\nsndfile ten.wav\nsndend\n"; }

TEST(ChimeboxConfig, ReadsEveryKeyAndRefusesBadFiles) {
  struct Case {
    const char* what;
    std::string text;
    bool master;
    int exitCode;         // 0: accepted
    const char* caption;  // the box shown, or null for none
    const char* boxText;
    const char* logged;  // a line the log must show, or null
    std::function<void(const Config&)> check;
  };
  std::string twenty, twentyOne;
  // twenty fills every slot; twentyOne adds one block beyond MaxSounds.
  for (int i = 0; i < MaxSounds; ++i) twenty += Block(i);
  twentyOne = twenty + Block(20);

  const std::vector<Case> cases = {
      {"every key",
       "ip 127.0.0.1\nmask 255.0.0.0\nsndplayer   @/player  \ntoc on\nsnddef\n  sndname  Ten thousand feet  \nsndfile "
       "ten.wav\nsndalt 10000\n"
       "sndagl 1000\nsnddir down\nsndtime 30\nsndend\n",
       true, 0, nullptr, nullptr, nullptr,
       [](const Config& c) {
         ASSERT_EQ(c.Count, 1);
         const SoundSlot& s = c.Slots[0];
         // Blanks around a value are trimmed and blanks inside it kept, for the player path as
         // well.
         EXPECT_EQ(s.Name, "Ten thousand feet");
         EXPECT_EQ(s.File, "ten.wav");
         EXPECT_EQ(s.Kind, SoundKind::Wave);
         // "down" is stored as -1.
         EXPECT_EQ(std::tie(s.Altitude, s.Height, s.Direction, s.Time), std::make_tuple(10000, 1000, -1, 30));
         EXPECT_TRUE(s.Armed);
         EXPECT_TRUE(s.Present);
         EXPECT_FALSE(s.Playing || s.Done);
         // No child has been given this slot yet.
         EXPECT_EQ(s.TaskNumber, -1);
         EXPECT_TRUE(c.Toc);
         EXPECT_TRUE(c.Player.ends_with("/player"));
         EXPECT_EQ(c.Ip, "127.0.0.1");
         EXPECT_EQ(c.Mask, "255.0.0.0");
       }},
      {"defaults of a bare block; snddir up; sndalt alone arms",
       "toc off\nsnddef\nsndend\nsnddef\nsndalt 500\nsnddir up\nsndend\n", true, 0, nullptr, nullptr, nullptr,
       [](const Config& c) {
         ASSERT_EQ(c.Count, 2);
         const SoundSlot& a = c.Slots[0];
         // A bare block has no altitude, height or time (-1 each) and direction up (1); with no
         // sndfile line it is accepted as Unknown, not armed and not present.
         EXPECT_EQ(std::tie(a.Altitude, a.Height, a.Direction, a.Time), std::make_tuple(-1, -1, 1, -1));
         EXPECT_FALSE(a.Armed || a.Present);
         EXPECT_EQ(a.Kind, SoundKind::Unknown);
         EXPECT_TRUE(c.Slots[1].Armed);
         EXPECT_EQ(c.Slots[1].Altitude, 500);
         EXPECT_FALSE(c.Toc);
         EXPECT_TRUE(c.Player.empty());
       }},
      {"the three kinds, a blank in a name, a missing file kept",
       "snddef\nsndfile my song.mp3\nsndend\nsnddef\nsndfile list.m3u\nsndend\nsnddef\nsndfile gone.wav\nsndend\n"
       "snddef\nsndfile folder.wav\nsndend\n",
       true, 0, nullptr, nullptr, nullptr,
       [](const Config& c) {
         ASSERT_EQ(c.Count, 4);
         EXPECT_EQ(c.Slots[0].File, "my song.mp3");
         EXPECT_EQ(std::tie(c.Slots[0].Kind, c.Slots[0].Present), std::make_tuple(SoundKind::Mp3, true));
         EXPECT_EQ(std::tie(c.Slots[1].Kind, c.Slots[1].Present), std::make_tuple(SoundKind::PlayList, true));
         // A missing file keeps its slot and kind but is marked not present.
         EXPECT_EQ(std::tie(c.Slots[2].Kind, c.Slots[2].Present), std::make_tuple(SoundKind::Wave, false));
         EXPECT_FALSE(c.Slots[3].Present);  // a folder is no sound
       }},
      {"upper-case keywords and values; the type's case ignored, the name's kept",
       "TOC ON\nSndDef\nSNDNAME Loud\nSNDFILE UPPER.WAV\nSNDDIR DOWN\nSndTime 9\nSNDEND\n", true, 0, nullptr, nullptr,
       nullptr,
       [](const Config& c) {
         ASSERT_EQ(c.Count, 1);
         EXPECT_EQ(c.Slots[0].Name, "Loud");
         // The kind comes from ".WAV" regardless of case, while the file name keeps its case.
         EXPECT_EQ(c.Slots[0].File, "UPPER.WAV");
         EXPECT_EQ(c.Slots[0].Kind, SoundKind::Wave);
         EXPECT_TRUE(c.Slots[0].Present);
         EXPECT_EQ(std::tie(c.Slots[0].Direction, c.Slots[0].Time), std::make_tuple(-1, 9));
         EXPECT_TRUE(c.Toc);
       }},
      {"comments, blank lines, tabs and CR line ends",
       "// a comment with snddef\n\n   \t\n//sndplayer nowhere\r\nsnddef\r\n  // sndtime 99\r\n\tsndtime "
       "5\t\r\nsndend\r\n",
       true, 0, nullptr, nullptr, nullptr,
       [](const Config& c) {
         // Comment lines are skipped even when they contain keywords, and CRs and tabs around
         // values are dropped.
         ASSERT_EQ(c.Count, 1);
         EXPECT_EQ(c.Slots[0].Time, 5);
         EXPECT_TRUE(c.Player.empty());
       }},
      {"numbers held within range; no number is none",
       "snddef\nsndalt 99999999999999999999\nsndagl -99999999999999999999\nsndtime ten\nsndend\n", true, 0, nullptr,
       nullptr, nullptr,
       [](const Config& c) {
         // Numbers outside the range are held to plus or minus 1000000; text that is not a number
         // leaves the value at -1.
         EXPECT_EQ(std::tie(c.Slots[0].Altitude, c.Slots[0].Height, c.Slots[0].Time),
                   std::make_tuple(1000000, -1000000, -1));
       }},
      {"long fields cut to 299 characters", "snddef\nsndname " + std::string(1000, 'n') + "\nsndend\n", true, 0,
       nullptr, nullptr, nullptr, [](const Config& c) { EXPECT_EQ(c.Slots[0].Name, std::string(MaxField, 'n')); }},
      {"a last block without sndend counts", "snddef\nsndfile ten.wav\n", true, 0, nullptr, nullptr, nullptr,
       [](const Config& c) {
         // End of file closes an open block.
         ASSERT_EQ(c.Count, 1);
         EXPECT_TRUE(c.Slots[0].Present);
       }},
      {"twenty blocks", twenty, true, 0, nullptr, nullptr, nullptr,
       [](const Config& c) {
         ASSERT_EQ(c.Count, MaxSounds);
         EXPECT_EQ(c.Slots[19].Name, "S19");
       }},
      {"a missing player in the master", "sndplayer @/nowhere/mpg\n", true, 0, "Info",
       "Sound Player (from config file): @/nowhere/mpg not found. Only wave files will be played.", nullptr,
       [](const Config& c) { EXPECT_TRUE(c.Player.empty()); }},
      {"a folder as the player in the master", "sndplayer @/playerdir\n", true, 0, "Info",
       "Sound Player (from config file): @/playerdir not found. Only wave files will be played.", nullptr,
       [](const Config& c) { EXPECT_TRUE(c.Player.empty()); }},
      {"a child does not check the player", "sndplayer @/nowhere/mpg\n", false, 0, nullptr, nullptr, nullptr,
       [](const Config& c) { EXPECT_TRUE(c.Player.ends_with("/nowhere/mpg")); }},
      {"21 blocks", twentyOne, true, ExitBlockError, "Parameter Error", "Too many sound files; Max: 20", nullptr, {}},
      {"an unknown block keyword",
       "snddef\nsndname A\nsndvolume 3\nsndend\n",
       true,
       ExitBlockError,
       "Parameter Error",
       "Unknown keyword: sndvolume",
       nullptr,
       {}},
      {"snddef inside a block",
       "snddef\nsnddef\n",
       true,
       ExitBlockError,
       "Parameter Error",
       "Unknown keyword: snddef",
       nullptr,
       {}},
      {"a bad direction",
       "snddef\nsnddir sideways\nsndend\n",
       true,
       ExitBlockError,
       "Parameter Error",
       "Direction invalid (must be up or down). sideways",
       nullptr,
       {}},
      {"an unknown type",
       "snddef\nsndfile tune.ogg\nsndend\n",
       true,
       ExitUnknownType,
       "Note",
       "Can't recognize file type: tune.ogg",
       "Can't recognize file type: tune.ogg\n",
       {}},
      {"a name shorter than four",
       "snddef\nsndfile wav\nsndend\n",
       true,
       ExitUnknownType,
       "Note",
       "Can't recognize file type: wav",
       nullptr,
       {}},
      {"no file name",
       "snddef\nsndfile\nsndend\n",
       true,
       ExitUnknownType,
       "Note",
       "Can't recognize file type: ",
       nullptr,
       {}},
      {"an unknown top-level keyword",
       "volume 3\n",
       true,
       ExitParameterFile,
       "Parameter Error",
       "Unknown symbol in parameter file: volume\n",
       "Unknown symbol in parameter file: volume\n",
       {}},
      {"a block line outside a block",
       "sndname A\n",
       true,
       ExitParameterFile,
       "Parameter Error",
       "Unknown symbol in parameter file: sndname\n",
       nullptr,
       {}},
      {"a bad toc",
       "toc maybe\n",
       true,
       ExitParameterFile,
       "Error",
       "Parameter Error: Refer to logfile",
       "Can't recognize maybe. Option for \"toc\" is \"on\" or \"off\"\n",
       {}},
  };
  // Block faults end with ExitBlockError, an unknown kind with ExitUnknownType, and top-level
  // faults with ExitParameterFile.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    Config cfg;
    // A stale count before parsing shows that the reader starts from zero.
    cfg.Count = 7;  // reset by the reader
    ConfigError error;
    const bool accepted = ParseConfig(scene.Expand(c.text), scene.sounds, c.master, cfg, error);
    const std::string log = testkit::ReadFile(common::LogPath());
    EXPECT_EQ(accepted, c.exitCode == 0);
    EXPECT_EQ(error.ExitCode, c.exitCode);
    // Caption and text are checked only on refusal; an accepted case with a box is checked only
    // through the log.
    if (c.exitCode != 0) {
      EXPECT_EQ(error.Caption, c.caption);
      EXPECT_EQ(error.Text, c.boxText);
    }
    if (c.caption) {
      std::string flat = scene.Expand(c.boxText);
      // The log keeps a box on one line, so a newline in its text appears as a blank.
      for (char& ch : flat) ch = ch == '\n' ? ' ' : ch;
      EXPECT_NE(log.find("MessageBox [" + std::string(c.caption) + "] " + flat + "\n"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("MessageBox"), std::string::npos) << log;
    }
    if (c.logged) {
      // Logged lines come after a two-blank prefix.
      EXPECT_NE(log.find(std::string("  ") + c.logged), std::string::npos) << log;
    }
    if (c.check) c.check(cfg);
  }
}

TEST(ChimeboxConfig, ReadsTheParameterFileByTheLibraryRule) {
  {
    Scene scene;
    // The file sits in the folder above the sound folder that is passed in; ReadConfig looks for
    // it in the working directory.
    testkit::WriteFile(scene.dir / "chimebox.cfg", "snddef\nsndname Here\nsndfile ten.wav\nsndend\n");
    Config cfg;
    ConfigError error;
    ASSERT_TRUE(ReadConfig(scene.sounds, true, cfg, error));
    ASSERT_EQ(cfg.Count, 1);
    EXPECT_EQ(cfg.Slots[0].Name, "Here");
    EXPECT_TRUE(cfg.Slots[0].Present);
  }
  {
    Scene scene;  // no file: nothing to play, the start fails
    Config cfg;
    ConfigError error;
    EXPECT_FALSE(ReadConfig(scene.sounds, true, cfg, error));
    EXPECT_EQ(error.ExitCode, ExitParameterFile);
    // A refused read leaves no sounds.
    EXPECT_EQ(cfg.Count, 0);
    EXPECT_EQ(error.Text, "chimebox.cfg not found");  // in the working directory
  }
  {
    Scene scene;  // a file no parameter file could be: refused by name, not taken for a missing one
    // 2 << 20 is 2 MiB, refused by size with a message of its own.
    testkit::WriteFile(scene.dir / "chimebox.cfg", std::string(2 << 20, 'x'));
    Config cfg;
    ConfigError error;
    EXPECT_FALSE(ReadConfig(scene.sounds, true, cfg, error));
    EXPECT_EQ(error.ExitCode, ExitParameterFile);
    EXPECT_EQ(error.Text, "chimebox.cfg is too large to be the parameter file");
  }
}

TEST(ChimeboxConfig, KindFromTheLastFourCharacters) {
  // The kind comes from exactly the last four characters, in any case: ".wav" alone counts, while
  // "wav", "a.wave" and "a.wav " do not.
  const std::tuple<const char*, SoundKind> cases[] = {
      {"a.wav", SoundKind::Wave},        {".wav", SoundKind::Wave},      {"B.Mp3", SoundKind::Mp3},
      {"x y.m3u", SoundKind::PlayList},  {"wav", SoundKind::Unknown},    {"", SoundKind::Unknown},
      {"a.wav.txt", SoundKind::Unknown}, {"a.wave", SoundKind::Unknown}, {"a.wav ", SoundKind::Unknown},
  };
  for (const auto& [file, kind] : cases) EXPECT_EQ(KindOfFile(file), kind) << file;
}

}  // namespace
}  // namespace sound
