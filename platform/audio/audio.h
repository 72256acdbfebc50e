// Sound playback: a file played asynchronously (a new sound stops the one still playing)
// or synchronously. Two backends: the sound card through SDL2_mixer (WAV and MP3), and a
// recorder that plays nothing and lists what would have played, with the time, for tests
// and machines without a sound card. The recorder is chosen by the environment variable
// "QEL_AUDIO_RECORD" naming the list file, or in process by `UseRecorder`.
#pragma once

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
// Closes the output (the next play opens it again); safe to call when nothing was opened.
void CloseAudio();

// The recorder, in process: every later play is listed, in memory and, when `listPath` is
// not empty, appended to that file one line a play, "SECONDS NAME\n" with SECONDS the
// monotonic time in seconds (three decimals) and NAME the path as given.
void UseRecorder(const std::string& listPath = {});
struct PlayedSound {
  double seconds = 0;
  std::string path;
  bool sync = false;
};
std::vector<PlayedSound> RecordedSounds();
void ClearRecordedSounds();

}  // namespace platform::audio
