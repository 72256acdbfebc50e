/*
 * Checks the probe and the player together: byte strings built here (silent 16-bit mono waves from
 * soundgen, hand-made MP3 frames, ID3 tags and extra RIFF chunks) are probed and checked, first in
 * memory and then as files. The recorder tests fix its clock, so starts, ends and cut-short plays
 * can be compared exactly. The sound-card test sets SDL's dummy driver, so it needs no hardware.
 * Tests that change the recorder or the environment run inside testkit::RunIsolated.
 */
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

// The samples are all zero, and their count is seconds times the sample rate. Wav(0.5) holds 22050
// bytes of samples after a 44-byte header, which gives 44100 bytes a second, the rate the expected
// times below are based on.
std::string Wav(double seconds) {
  return soundgen::PcmWav(std::vector<int16_t>(static_cast<size_t>(seconds * soundgen::SampleRate), 0));
}

// Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono): empty side information and
// no main data decode to silence.
std::string Mp3Frames(int count) {
  // 417 bytes is one frame's length at this bit rate and sample rate when the padding bit is
  // clear. The four header bytes pass IsFrameHeader, and the rest of the frame stays zero.
  std::string frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  frame[3] = '\xC4';
  std::string out;
  for (int i = 0; i < count; ++i) out += frame;
  return out;
}

// The 20-byte tag body puts the first frame at byte 30, where IsMp3 looks. Id3Tagged("") is 30
// bytes with no frame there, so it probes as None.
std::string Id3Tagged(const std::string& frames) {
  std::string tag = "ID3\x03";
  tag += std::string("\0\0\0\0\0\x14", 6);  // version, flags, size 20 (seven bits a byte)
  tag += std::string(20, '\0');
  return tag + frames;
}

// Every list line is "START END PATH": seconds with three decimals, the starts never going
// back, each end at or after its start.
std::vector<std::string> ListedPaths(const std::string& listPath) {
  // Three decimals, written as digits-dot-three-digits, match the recorder's fixed formatting. A
  // path may hold spaces, because the third group runs to the end of the line.
  static const std::regex line(R"(^([0-9]+\.[0-9]{3}) ([0-9]+\.[0-9]{3}) (.+)$)");
  std::vector<std::string> paths;
  double last = 0;
  for (const std::string& text : testkit::ReadLines(listPath)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(text, m, line)) << text;
    // A line that failed to match has already been reported by the expectation above, and it is
    // skipped here so that m[1] is never read from an empty match.
    if (m.empty()) continue;
    const double seconds = std::stod(m[1]);
    EXPECT_GE(seconds, last);
    EXPECT_GE(std::stod(m[2]), seconds);
    last = seconds;
    paths.push_back(m[3]);
  }
  return paths;
}

TEST(AudioTest, ProbeTellsSoundsFromOtherFiles) {
  const std::string wav = Wav(0.01);
  // The LIST chunk has the odd length 5 and a zero pad byte after it. The walk reaches "fmt " only
  // if it steps 8 + 5 + 1 bytes, from byte 12 to byte 26.
  std::string wavWithList = wav.substr(0, 12) + "LIST" + std::string("\x05\0\0\0abcde\0", 10) + wav.substr(12);
  std::string noFormat = wav;
  // Renaming the format chunk leaves the "data" chunk as the first one the walk knows, so its
  // format is still empty and the wave is refused.
  noFormat.replace(12, 4, "junk");
  std::string zeroChannels = wav;
  // Byte 22 is the low byte of the channel count (the format body starts at byte 20). Zero
  // channels fails SaneFormat.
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

// Cases whose fileSize is 0 are whole files. The others pass only the file's start and give the
// full size separately.
TEST(AudioTest, CheckFindsHowLongAWavePlaysAndWhatIsWrongWithIt) {
  const std::string wav = Wav(0.5);  // 16-bit mono: the samples start at byte 44
  std::string noSamples = wav.substr(0, 44);
  // The data size is zero, so declared is 0 and the problem is "it holds no samples", while the
  // format stays Wav.
  noSamples[40] = noSamples[41] = noSamples[42] = noSamples[43] = 0;
  std::string streamed = wav;  // the samples' size left all ones, as a writer to a pipe does
  streamed.replace(40, 4, "\xFF\xFF\xFF\xFF");
  std::string badFormat = wav;
  // Byte 20 is the low byte of the format tag, and SaneFormat accepts none with 0x55.
  badFormat[20] = 0x55;  // a format tag no decoder knows
  const struct {
    const char* name;
    std::string bytes;
    uint64_t fileSize;  // 0: the bytes are the whole file
    SoundFormat format;
    double seconds;
    std::string problem;
  } cases[] = {
      {"whole wave", wav, 0, SoundFormat::Wav, 0.5, ""},
      {"samples cut short", wav.substr(0, 44 + 11025), 0, SoundFormat::Wav, 0.25,
       "its samples are cut short: 11025 of 22050 bytes"},
      {"no samples", noSamples, 0, SoundFormat::Wav, 0, "it holds no samples"},
      {"size unknown: to the end of the file", streamed, 0, SoundFormat::Wav, 0.5, ""},
      {"size unknown and nothing after the header", streamed.substr(0, 44), 0, SoundFormat::Wav, 0,
       "it holds no samples"},
      {"header cut short", wav.substr(0, 30), 0, SoundFormat::None, 0, "the format chunk is cut short"},
      {"unknown sample format", badFormat, 0, SoundFormat::None, 0, "a sample format no player knows"},
      {"only the start read of a long file", wav.substr(0, 1000), wav.size(), SoundFormat::Wav, 0.5, ""},
      {"mp3", Mp3Frames(2), 0, SoundFormat::Mp3, 0, ""},
      {"text", "just words", 0, SoundFormat::None, 0, "neither a wave nor an MP3 file"},
  };
  for (const auto& c : cases) {
    const SoundCheck check = CheckSound(c.bytes, c.fileSize ? c.fileSize : c.bytes.size());
    EXPECT_EQ(check.format, c.format) << c.name;
    EXPECT_NEAR(check.seconds, c.seconds, 1e-6) << c.name;
    EXPECT_EQ(check.problem, c.problem) << c.name;
  }
  testkit::ScratchDir dir;
  testkit::WriteFile(dir / "cut.wav", wav.substr(0, 100));
  // 100 bytes leave 100 - 44 = 56 bytes of the 22050 declared, so CheckWave reports the samples as
  // cut short.
  EXPECT_EQ(CheckSoundFile(dir / "cut.wav").problem, "its samples are cut short: 56 of 22050 bytes");
  // FileReader fails to open the file, and CheckSoundFile answers before reading anything.
  EXPECT_EQ(CheckSoundFile(dir / "missing.wav").problem, "it cannot be read");
}

// A chunk of `id` holding `bytes`, padded to an even length.
std::string Chunk(std::string_view id, const std::string& bytes) {
  const auto size = static_cast<uint32_t>(bytes.size());
  std::string chunk(id);
  for (int i = 0; i < 4; ++i) chunk += static_cast<char>(size >> (8 * i) & 0xFF);
  // Only an odd size gets a zero pad byte, matching the even step ReadWaveHeader takes between
  // chunks.
  return chunk + bytes + (size & 1 ? std::string(1, '\0') : "");
}

// `wav` (a plain 44-byte header and its samples) with `before` put in front of its format
// chunk, and `between` between its format and its samples.
std::string WithChunks(const std::string& wav, const std::string& before, const std::string& between = {}) {
  // wav.substr(12, 24) is the "fmt " chunk (its header plus 16 bytes) and wav.substr(36) is the
  // "data" chunk. The RIFF size at bytes 4..7 is then rewritten to the new length minus 8.
  std::string out = wav.substr(0, 12) + before + wav.substr(12, 24) + between + wav.substr(36);
  const auto riff = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<char>(riff >> (8 * i) & 0xFF);
  return out;
}

// Tags, cover art or a cue list may come before the samples, longer than the file's start
// that is read first: the chunks are followed through the file, and only the file's end
// (or a count of chunks no real file has) stops the walk, whatever a chunk says its size is.
TEST(AudioTest, AWaveIsCheckedThroughTheWholeFileHoweverLongItsChunksBeforeTheSamples) {
  const std::string wav = Wav(0.5);
  // At over 100 KiB, this chunk is longer than ProbeBytes (64 KiB), so the samples lie beyond the
  // start read at once and are found only by following the chunks with further reads.
  const std::string list = Chunk("LIST", "INFOINAM" + std::string(100 * 1024, 'x'));
  std::string tooBig = Chunk("LIST", "INFO");
  // This length makes `next` pass the file's size, so the walk breaks with no samples found
  // instead of seeking that far.
  tooBig.replace(4, 4, "\xF0\xFF\xFF\xFF");  // says nearly 4 GiB in a file of a few
  std::string tinyChunks;
  // These MaxWaveChunks empty chunks use up the whole count before "fmt " and "data" are reached,
  // even though each one is valid.
  for (int i = 0; i < MaxWaveChunks; ++i) tinyChunks += Chunk("pad ", "");
  const struct {
    const char* name;
    std::string bytes;
    SoundFormat format;
    double seconds;
    std::string problem;
  } cases[] = {
      {"a 100 KiB LIST chunk before the format", WithChunks(wav, list), SoundFormat::Wav, 0.5, ""},
      {"a 100 KiB LIST chunk between the format and the samples", WithChunks(wav, {}, list), SoundFormat::Wav, 0.5, ""},
      {"its samples cut short behind a long LIST chunk", WithChunks(wav, list).substr(0, 44 + list.size() + 11025),
       SoundFormat::Wav, 0.25, "its samples are cut short: 11025 of 22050 bytes"},
      {"a chunk larger than the file", WithChunks(wav, tooBig), SoundFormat::None, 0,
       "the header is cut short or has no samples chunk"},
      {"a long LIST chunk with no samples after it", WithChunks(wav, list).substr(0, 36 + list.size()),
       SoundFormat::None, 0, "the header is cut short or has no samples chunk"},
      {"more chunks than any real file has", WithChunks(wav, tinyChunks), SoundFormat::None, 0,
       "the header is cut short or has no samples chunk"},
  };
  testkit::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "sound.wav";
    testkit::WriteFile(path, c.bytes);
    const SoundCheck check = CheckSoundFile(path);
    EXPECT_EQ(check.format, c.format);
    EXPECT_NEAR(check.seconds, c.seconds, 1e-6);
    EXPECT_EQ(check.problem, c.problem);
    // ProbeSoundFile goes through CheckSoundFile, so it must give the same format even when the
    // samples lie past the first 64 KiB.
    EXPECT_EQ(ProbeSoundFile(path), c.format);
    // What is whole plays for its length.
    testkit::RunIsolated([&] {
      // With the clock fixed at 100, a whole wave's listed end is 100 plus its checked seconds. A
      // play that fails is listed with nothing.
      UseRecorder({}, [] { return 100.0; });
      // None of these cases is an MP3, so a play succeeds exactly for the cases that check as Wav.
      EXPECT_EQ(PlaySoundFile(path, PlayMode::Async), c.format == SoundFormat::Wav);
      const std::vector<PlayedSound> played = RecordedSounds();
      if (c.format == SoundFormat::Wav && !played.empty()) {
        EXPECT_NEAR(played[0].endSeconds, 100 + c.seconds, 1e-6);
      }
    });
  }
}

TEST(AudioTest, RecorderKnowsWhenEachPlayEndsAndWhichWereCutShort) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    const std::string half = dir / "half.wav", list = dir / "played.txt";
    testkit::WriteFile(half, Wav(0.5));
    double now = 100;
    UseRecorder(list, [&] { return now; });
    EXPECT_FALSE(SoundPlaying());
    ASSERT_TRUE(PlaySoundFile(half, PlayMode::Async));
    // 100.499 is still before the end at 100.5. At 100.5 the sound no longer counts as playing, so
    // the end is not inclusive.
    now = 100.499;
    EXPECT_TRUE(SoundPlaying());
    now = 100.5;
    EXPECT_FALSE(SoundPlaying());
    // This play starts exactly when the first one ends, so the first is not cut short.
    ASSERT_TRUE(PlaySoundFile(half, PlayMode::Async));  // after the first ended: both whole
    now = 100.7;
    ASSERT_TRUE(PlaySoundFile(half, PlayMode::Async));  // cuts the second short
    now = 100.8;
    StopSound();  // and the third
    EXPECT_FALSE(SoundPlaying());
    // The clock stays at 100.8, yet the play is still listed with an end 0.5 seconds later and
    // stays whole, because nothing comes after it.
    ASSERT_TRUE(PlaySoundFile(half, PlayMode::Sync));  // over when it returns
    EXPECT_FALSE(SoundPlaying());

    const std::vector<PlayedSound> played = RecordedSounds();
    ASSERT_EQ(played.size(), 4u);
    const double starts[] = {100, 100.5, 100.7, 100.8};
    const bool whole[] = {true, false, false, true};
    for (size_t i = 0; i < played.size(); ++i) {
      EXPECT_DOUBLE_EQ(played[i].seconds, starts[i]) << i;
      EXPECT_NEAR(played[i].endSeconds, starts[i] + 0.5, 1e-9) << i;
      EXPECT_EQ(played[i].whole, whole[i]) << i;
    }
    const std::vector<std::string> lines = testkit::ReadLines(list);
    ASSERT_EQ(lines.size(), 4u);
    // The second play, 0.5 seconds long from 100.5, is written with three decimals and the path
    // exactly as given.
    EXPECT_EQ(lines[1], "100.500 101.000 " + half);
  });
}

TEST(AudioTest, RecorderListsEveryPlayInOrder) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    const std::string a = dir / "a.wav", b = dir / "b.mp3", list = dir / "played.txt";
    testkit::WriteFile(a, Wav(0.1));
    testkit::WriteFile(b, Id3Tagged(Mp3Frames(4)));
    // No clock is given, so the monotonic clock is used. Only the order of the starts can be
    // checked, not their values.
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
    // The file starts with "RIFF" but has no "WAVE" at byte 8, and it has no MP3 sync either.
    testkit::WriteFile(dir / "words.wav", "RIFF but not really a wave\n");
    testkit::WriteFile(dir / "empty.wav", "");
    // The file stops 4 bytes into the data chunk's 8-byte header at byte 36, so the walk finds no
    // samples chunk.
    testkit::WriteFile(dir / "cut.wav", Wav(0.1).substr(0, 40));
    testkit::MakeDirectory(dir / "folder.wav");
    std::vector<std::string> refused = {dir / "missing.wav", dir / "words.wav", dir / "empty.wav", dir / "cut.wav",
                                        dir / "folder.wav"};
    if (geteuid() != 0) {  // root reads any file
      testkit::WriteFile(dir / "locked.wav", Wav(0.1));
      // With mode 0 the open fails for a user who is not root, so the file cannot be read.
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
    testkit::WriteFile(list, "1.000 1.500 earlier line\n");  // the list is appended to
    setenv(RecordVariable, list.c_str(), 1);
    // Without the variable this would go to the sound card, and fail on a machine without one.
    EXPECT_TRUE(PlaySoundFile(a, PlayMode::Async));
    EXPECT_TRUE(PlaySoundFile(a, PlayMode::Sync));
    EXPECT_EQ(ListedPaths(list), (std::vector<std::string>{"earlier line", a, a}));
    // The file also holds the earlier line, but the in-memory list has only the two plays of this
    // process.
    EXPECT_EQ(RecordedSounds().size(), 2u);
  });
}

TEST(AudioTest, SoundCardPathPlaysThroughTheDummyDriver) {
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    // Unsetting the variable makes sure the environment does not choose the recorder.
    unsetenv(RecordVariable);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string shortWav = dir / "short.wav", longWav = dir / "long.wav", mp3 = dir / "s.mp3";
    testkit::WriteFile(shortWav, Wav(0.2));
    // The 30-second wave is long enough that the other thread's synchronous play is still running
    // when this thread plays.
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
          // Plays are repeated until the waiting thread returns, because a single play could come
          // before that thread's own play has started.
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
    // The second CloseAudio comes when nothing is open.
    CloseAudio();
    // Plays through the sound card are never listed.
    EXPECT_TRUE(RecordedSounds().empty());
  });
}

}  // namespace
}  // namespace platform::audio
