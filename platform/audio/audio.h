// Sound playback: a file played asynchronously (a new sound stops the one still playing)
// or synchronously. Two backends: the sound card through SDL2_mixer (WAV and MP3), and a
// recorder that plays nothing and lists what would have played, with the time it starts
// and the time it would end, for tests and machines without a sound card. The recorder is
// chosen by the environment variable "QEL_AUDIO_RECORD" naming the list file, or in process
// by `UseRecorder`. A caller that must not cut a sound short asks `SoundPlaying` first.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::audio {

inline constexpr const char* RecordVariable = "QEL_AUDIO_RECORD";

enum class PlayMode { Async, Sync };

// Plays the file; false (nothing played, nothing listed) when it cannot be read or
// decoded, or no output can be opened.
bool PlaySoundFile(const std::string& path, PlayMode mode);
// Stops what is playing, if anything.
void StopSound();
// Whether an asynchronous sound still plays: the sound card's stream has not run out, or,
// recording, the clock has not reached the end of the last play (nor was it stopped).
bool SoundPlaying();
// Closes the output (the next play opens it again); safe to call when nothing was opened.
void CloseAudio();

// The recorder, in process: every later play is listed, in memory and, when `listPath` is
// not empty, appended to that file one line a play, "START END NAME\n": START the time it
// starts and END the time it ends when nothing cuts it short (its samples' length later;
// the same for an MP3, which is not measured), in seconds of `clock` (three decimals; the
// monotonic clock when none is given), and NAME the path as given. A play that starts
// before the one before it ended has cut that one short, as on the sound card.
void UseRecorder(const std::string& listPath = {}, std::function<double()> clock = {});
struct PlayedSound {
  double seconds = 0;     // when it started
  double endSeconds = 0;  // when it ends if nothing cuts it short
  std::string path;
  bool sync = false;
  bool whole = true;  // false once a later play or a stop came before its end
};
std::vector<PlayedSound> RecordedSounds();
void ClearRecordedSounds();

}  // namespace platform::audio
