#include "platform/audio/audio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/probe.h"
#include "testkit/testkit.h"
#include "tools/soundgen/soundgen.h"

namespace platform::audio {
namespace {

std::string Wav(double seconds) {
  return soundgen::PcmWav(std::vector<int16_t>(static_cast<size_t>(seconds * soundgen::SampleRate), 0));
}

// Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono): empty side information and
// no main data decode to silence.
std::string Mp3Frames(int count) {
  std::string frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  frame[3] = '\xC4';
  std::string out;
  for (int i = 0; i < count; ++i) out += frame;
  return out;
}

std::string Id3Tagged(const std::string& frames) {
  std::string tag = "ID3\x03";
  tag += std::string("\0\0\0\0\0\x14", 6);  // version, flags, size 20 (seven bits a byte)
  tag += std::string(20, '\0');
  return tag + frames;
}

// Every list line is "SECONDS PATH": seconds with three decimals, never going back.
std::vector<std::string> ListedPaths(const std::string& listPath) {
  static const std::regex line(R"(^([0-9]+\.[0-9]{3}) (.+)$)");
  std::vector<std::string> paths;
  double last = 0;
  for (const std::string& text : testkit::ReadLines(listPath)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(text, m, line)) << text;
    if (m.empty()) continue;
    const double seconds = std::stod(m[1]);
    EXPECT_GE(seconds, last);
    last = seconds;
    paths.push_back(m[2]);
  }
  return paths;
}

TEST(AudioTest, ProbeTellsSoundsFromOtherFiles) {
  const std::string wav = Wav(0.01);
  std::string wavWithList = wav.substr(0, 12) + "LIST" + std::string("\x05\0\0\0abcde\0", 10) + wav.substr(12);
  std::string noFormat = wav;
  noFormat.replace(12, 4, "junk");
  std::string zeroChannels = wav;
  zeroChannels[22] = 0;
  const struct {
    const char* name;
    std::string bytes;
    SoundFormat format;
  } cases[] = {
      {"wave", wav, SoundFormat::Wav},
      {"wave with an odd chunk before the format", wavWithList, SoundFormat::Wav},
      {"wave cut in its header", wav.substr(0, 30), SoundFormat::None},
      {"wave without a format chunk", noFormat, SoundFormat::None},
      {"wave with no channels", zeroChannels, SoundFormat::None},
      {"mp3 frames", Mp3Frames(2), SoundFormat::Mp3},
      {"mp3 behind an ID3 tag", Id3Tagged(Mp3Frames(2)), SoundFormat::Mp3},
      {"ID3 tag and nothing after", Id3Tagged(""), SoundFormat::None},
      {"ID3 tag with a size not sync-safe", std::string("ID3\x03\0\0\x80\0\0\0", 10) + Mp3Frames(1), SoundFormat::None},
      {"text", "just some words, not a sound\n", SoundFormat::None},
      {"empty", "", SoundFormat::None},
      {"frame sync with a reserved version", std::string("\xFF\xEB\x90\xC4", 4), SoundFormat::None},
  };
  for (const auto& c : cases) EXPECT_EQ(ProbeSound(c.bytes), c.format) << c.name;
}

TEST(AudioTest, RecorderListsEveryPlayInOrder) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    const std::string a = dir / "a.wav", b = dir / "b.mp3", list = dir / "played.txt";
    testkit::WriteFile(a, Wav(0.1));
    testkit::WriteFile(b, Id3Tagged(Mp3Frames(4)));
    UseRecorder(list);
    EXPECT_TRUE(PlaySoundFile(a, PlayMode::Async));
    EXPECT_TRUE(PlaySoundFile(b, PlayMode::Sync));
    EXPECT_TRUE(PlaySoundFile(a, PlayMode::Async));

    const std::vector<PlayedSound> played = RecordedSounds();
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].path, a);
    EXPECT_FALSE(played[0].sync);
    EXPECT_EQ(played[1].path, b);
    EXPECT_TRUE(played[1].sync);
    EXPECT_EQ(played[2].path, a);
    EXPECT_LE(played[0].seconds, played[2].seconds);
    EXPECT_EQ(ListedPaths(list), (std::vector<std::string>{a, b, a}));

    ClearRecordedSounds();
    EXPECT_TRUE(RecordedSounds().empty());
  });
}

TEST(AudioTest, RecorderRefusesWhatIsNoSound) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    const std::string list = dir / "played.txt";
    testkit::WriteFile(dir / "words.wav", "RIFF but not really a wave\n");
    testkit::WriteFile(dir / "empty.wav", "");
    testkit::WriteFile(dir / "cut.wav", Wav(0.1).substr(0, 40));
    testkit::MakeDirectory(dir / "folder.wav");
    std::vector<std::string> refused = {dir / "missing.wav", dir / "words.wav", dir / "empty.wav", dir / "cut.wav",
                                        dir / "folder.wav"};
    if (geteuid() != 0) {  // root reads any file
      testkit::WriteFile(dir / "locked.wav", Wav(0.1));
      chmod((dir / "locked.wav").c_str(), 0);
      refused.push_back(dir / "locked.wav");
    }
    UseRecorder(list);
    for (const std::string& path : refused) EXPECT_FALSE(PlaySoundFile(path, PlayMode::Async)) << path;
    EXPECT_TRUE(RecordedSounds().empty());
    EXPECT_TRUE(ListedPaths(list).empty());
  });
}

TEST(AudioTest, EnvironmentChoosesTheRecorderAndItsList) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    const std::string a = dir / "a.wav", list = dir / "from-env.txt";
    testkit::WriteFile(a, Wav(0.1));
    testkit::WriteFile(list, "1.000 earlier line\n");  // the list is appended to
    setenv(RecordVariable, list.c_str(), 1);
    // Without the variable this would go to the sound card, and fail on a machine without one.
    EXPECT_TRUE(PlaySoundFile(a, PlayMode::Async));
    EXPECT_TRUE(PlaySoundFile(a, PlayMode::Sync));
    EXPECT_EQ(ListedPaths(list), (std::vector<std::string>{"earlier line", a, a}));
    EXPECT_EQ(RecordedSounds().size(), 2u);
  });
}

TEST(AudioTest, SoundCardPathPlaysThroughTheDummyDriver) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    unsetenv(RecordVariable);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string shortWav = dir / "short.wav", longWav = dir / "long.wav", mp3 = dir / "s.mp3";
    testkit::WriteFile(shortWav, Wav(0.2));
    testkit::WriteFile(longWav, Wav(30));
    testkit::WriteFile(mp3, Mp3Frames(8));
    testkit::WriteFile(dir / "words.wav", "not a sound\n");

    EXPECT_TRUE(PlaySoundFile(shortWav, PlayMode::Async));
    EXPECT_TRUE(PlaySoundFile(shortWav, PlayMode::Sync));  // stops the first, returns when done
    EXPECT_TRUE(PlaySoundFile(mp3, PlayMode::Sync));
    EXPECT_FALSE(PlaySoundFile(dir / "words.wav", PlayMode::Async));
    EXPECT_FALSE(PlaySoundFile(dir / "missing.wav", PlayMode::Async));

    // A long synchronous play on one thread ends early when another thread plays.
    std::atomic<bool> returned{false};
    std::thread waiting([&] {
      EXPECT_TRUE(PlaySoundFile(longWav, PlayMode::Sync));
      returned = true;
    });
    EXPECT_TRUE(testkit::WaitUntil(
        [&] {
          PlaySoundFile(shortWav, PlayMode::Async);
          return returned.load();
        },
        std::chrono::seconds(60)));
    waiting.join();
    PlaySoundFile(longWav, PlayMode::Async);
    StopSound();

    CloseAudio();
    EXPECT_TRUE(PlaySoundFile(shortWav, PlayMode::Async));  // opened again
    CloseAudio();
    CloseAudio();
    EXPECT_TRUE(RecordedSounds().empty());
  });
}

}  // namespace
}  // namespace platform::audio
