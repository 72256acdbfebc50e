#include "platform/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/audio/probe.h"

namespace platform::audio {

namespace {

enum class Backend { Undecided, Mixer, Recorder };

// One lock for everything: plays come from any thread, and SDL_mixer's music is one channel
// that a play must stop, load and start without another play in between.
std::mutex g_Mutex;
Backend g_Backend = Backend::Undecided;

// The sound card.
bool g_Opened = false;
bool g_OpenFailed = false;      // not retried until CloseAudio
bool g_OpenFailLogged = false;  // told once a process
Mix_Music* g_Music = nullptr;   // what plays or last played
uint64_t g_Generation = 0;      // counts plays and closes, so a waiting sync play sees it was stopped

// The recorder.
int g_ListFd = -1;
std::vector<PlayedSound> g_Recorded;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void OpenList(const std::string& listPath) {
  if (g_ListFd >= 0) close(g_ListFd);
  g_ListFd = -1;
  if (listPath.empty()) return;
  // Appending: each line goes in with one write, so a reader never sees half of one.
  g_ListFd = open(listPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (g_ListFd < 0) std::fprintf(stderr, "audio: cannot open the play list %s\n", listPath.c_str());
}

void DecideBackend() {
  if (g_Backend != Backend::Undecided) return;
  const char* list = std::getenv(RecordVariable);
  if (list && *list) {
    g_Backend = Backend::Recorder;
    OpenList(list);
  } else {
    g_Backend = Backend::Mixer;
  }
}

void FreeMusic() {
  if (!g_Music) return;
  Mix_HaltMusic();
  Mix_FreeMusic(g_Music);
  g_Music = nullptr;
}

void CloseMixer() {
  ++g_Generation;
  if (g_Opened) {
    FreeMusic();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_Opened = false;
  }
  g_OpenFailed = false;
}

bool OpenMixer() {
  if (g_Opened) return true;
  if (g_OpenFailed) return false;
  const char* why = nullptr;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
  } else if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    why = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (why) {
    g_OpenFailed = true;
    if (!g_OpenFailLogged) std::fprintf(stderr, "audio: no sound output (%s); sounds are not played\n", why);
    g_OpenFailLogged = true;
    return false;
  }
  Mix_Init(MIX_INIT_MP3);  // a missing decoder shows when an MP3 file fails to load
  g_Opened = true;
  return true;
}

bool RecordPlay(const std::string& path, PlayMode mode) {
  if (ProbeSoundFile(path) == SoundFormat::None) return false;
  const double seconds = SteadySeconds();
  g_Recorded.push_back({seconds, path, mode == PlayMode::Sync});
  if (g_ListFd >= 0) {
    char stamp[48];
    const int n = std::snprintf(stamp, sizeof stamp, "%.3f ", seconds);
    const std::string line = std::string(stamp, static_cast<size_t>(n)) + path + "\n";
    ssize_t written;
    do {
      written = write(g_ListFd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
  }
  return true;
}

}  // namespace

bool PlaySoundFile(const std::string& path, PlayMode mode) {
  uint64_t mine = 0;
  {
    std::lock_guard lock(g_Mutex);
    DecideBackend();
    if (g_Backend == Backend::Recorder) return RecordPlay(path, mode);
    if (!OpenMixer()) return false;
    // Music is a single stream: loading it this way takes WAV and MP3 alike, and starting
    // it stops whatever played before.
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (!music) return false;
    FreeMusic();
    if (Mix_PlayMusic(music, 1) != 0) {
      Mix_FreeMusic(music);
      return false;
    }
    g_Music = music;
    mine = ++g_Generation;
    if (mode == PlayMode::Async) return true;
  }
  // Waiting without the lock lets another thread's play stop this one, as it would an
  // asynchronous one; the wait ends then too.
  for (;;) {
    {
      std::lock_guard lock(g_Mutex);
      if (g_Generation != mine) return true;
      if (!Mix_PlayingMusic()) {
        FreeMusic();
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void StopSound() {
  std::lock_guard lock(g_Mutex);
  if (g_Backend != Backend::Mixer || !g_Opened) return;
  ++g_Generation;
  FreeMusic();
}

void CloseAudio() {
  std::lock_guard lock(g_Mutex);
  CloseMixer();
}

void UseRecorder(const std::string& listPath) {
  std::lock_guard lock(g_Mutex);
  CloseMixer();
  g_Backend = Backend::Recorder;
  OpenList(listPath);
}

std::vector<PlayedSound> RecordedSounds() {
  std::lock_guard lock(g_Mutex);
  return g_Recorded;
}

void ClearRecordedSounds() {
  std::lock_guard lock(g_Mutex);
  g_Recorded.clear();
}

}  // namespace platform::audio
