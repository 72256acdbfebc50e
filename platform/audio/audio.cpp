#include "platform/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// SDL_mixer is loaded on the first play that needs it and stays for the life of the
// process: a program (or a module that is loaded again and again) that only records, or
// never plays, does not carry the sound libraries, and they are never unloaded under a
// thread of theirs.
struct MixerApi {
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&Mix_OpenAudio) OpenAudio = nullptr;
  decltype(&Mix_CloseAudio) CloseAudio = nullptr;
  decltype(&Mix_Init) Init = nullptr;
  decltype(&Mix_Quit) Quit = nullptr;
  decltype(&Mix_LoadMUS) LoadMUS = nullptr;
  decltype(&Mix_FreeMusic) FreeMusic = nullptr;
  decltype(&Mix_PlayMusic) PlayMusic = nullptr;
  decltype(&Mix_HaltMusic) HaltMusic = nullptr;
  decltype(&Mix_PlayingMusic) PlayingMusic = nullptr;
};
MixerApi g_Mix;
bool g_MixLoaded = false;

template <typename Fn>
bool Find(void* library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  return fn != nullptr;
}

// False with the reason in `why` when the library or one of its functions is missing.
bool LoadMixer(const char*& why) {
  if (g_MixLoaded) return true;
  void* library = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    why = dlerror();
    return false;
  }
  MixerApi api;
  if (!Find(library, "SDL_InitSubSystem", api.InitSubSystem) ||
      !Find(library, "SDL_QuitSubSystem", api.QuitSubSystem) || !Find(library, "SDL_GetError", api.GetError) ||
      !Find(library, "Mix_OpenAudio", api.OpenAudio) || !Find(library, "Mix_CloseAudio", api.CloseAudio) ||
      !Find(library, "Mix_Init", api.Init) || !Find(library, "Mix_Quit", api.Quit) ||
      !Find(library, "Mix_LoadMUS", api.LoadMUS) || !Find(library, "Mix_FreeMusic", api.FreeMusic) ||
      !Find(library, "Mix_PlayMusic", api.PlayMusic) || !Find(library, "Mix_HaltMusic", api.HaltMusic) ||
      !Find(library, "Mix_PlayingMusic", api.PlayingMusic)) {
    why = "SDL_mixer lacks a function it should have";
    dlclose(library);
    return false;
  }
  g_Mix = api;
  g_MixLoaded = true;
  return true;
}

// The recorder.
int g_ListFd = -1;
std::vector<PlayedSound> g_Recorded;
std::function<double()> g_RecorderClock;
// The last asynchronous play's end, and whether a stop came first: what `SoundPlaying`
// answers from while recording.
double g_RecordedEnd = 0;
bool g_RecordedStopped = true;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double RecorderNow() { return g_RecorderClock ? g_RecorderClock() : SteadySeconds(); }

// A stop or a new play before the last play's end cuts that one short.
void CutRecorded(double now) {
  if (!g_RecordedStopped && now < g_RecordedEnd && !g_Recorded.empty()) g_Recorded.back().whole = false;
  g_RecordedStopped = true;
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
  g_Mix.HaltMusic();
  g_Mix.FreeMusic(g_Music);
  g_Music = nullptr;
}

void CloseMixer() {
  ++g_Generation;
  if (g_Opened) {
    FreeMusic();
    g_Mix.CloseAudio();
    g_Mix.Quit();
    g_Mix.QuitSubSystem(SDL_INIT_AUDIO);
    g_Opened = false;
  }
  g_OpenFailed = false;
}

bool OpenMixer() {
  if (g_Opened) return true;
  if (g_OpenFailed) return false;
  const char* why = nullptr;
  if (!LoadMixer(why)) {
    // why is set
  } else if (g_Mix.InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = g_Mix.GetError();
  } else if (g_Mix.OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    why = g_Mix.GetError();
    g_Mix.QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (why) {
    g_OpenFailed = true;
    if (!g_OpenFailLogged) std::fprintf(stderr, "audio: no sound output (%s); sounds are not played\n", why);
    g_OpenFailLogged = true;
    return false;
  }
  g_Mix.Init(MIX_INIT_MP3);  // a missing decoder shows when an MP3 file fails to load
  g_Opened = true;
  return true;
}

bool RecordPlay(const std::string& path, PlayMode mode) {
  const SoundCheck check = CheckSoundFile(path);
  if (check.format == SoundFormat::None) return false;
  const double seconds = RecorderNow();
  CutRecorded(seconds);
  const double end = seconds + check.seconds;
  g_Recorded.push_back({seconds, end, path, mode == PlayMode::Sync, true});
  // A synchronous play has ended when it returns.
  if (mode == PlayMode::Async) {
    g_RecordedEnd = end;
    g_RecordedStopped = false;
  }
  if (g_ListFd >= 0) {
    char stamp[64];
    const int n = std::snprintf(stamp, sizeof stamp, "%.3f %.3f ", seconds, end);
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
    Mix_Music* music = g_Mix.LoadMUS(path.c_str());
    if (!music) return false;
    FreeMusic();
    if (g_Mix.PlayMusic(music, 1) != 0) {
      g_Mix.FreeMusic(music);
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
      if (!g_Mix.PlayingMusic()) {
        FreeMusic();
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void StopSound() {
  std::lock_guard lock(g_Mutex);
  if (g_Backend == Backend::Recorder) CutRecorded(RecorderNow());
  if (g_Backend != Backend::Mixer || !g_Opened) return;
  ++g_Generation;
  FreeMusic();
}

bool SoundPlaying() {
  std::lock_guard lock(g_Mutex);
  DecideBackend();
  if (g_Backend == Backend::Recorder) return !g_RecordedStopped && RecorderNow() < g_RecordedEnd;
  return g_Opened && g_Music && g_Mix.PlayingMusic() != 0;
}

void CloseAudio() {
  std::lock_guard lock(g_Mutex);
  CloseMixer();
  // The list file too, and the choice of backend: the next play decides afresh. A module
  // that is unloaded after this leaves no descriptor behind.
  OpenList({});
  g_Backend = Backend::Undecided;
  g_RecorderClock = {};
  g_RecordedStopped = true;
}

void UseRecorder(const std::string& listPath, std::function<double()> clock) {
  std::lock_guard lock(g_Mutex);
  CloseMixer();
  g_Backend = Backend::Recorder;
  g_RecorderClock = std::move(clock);
  g_RecordedStopped = true;
  OpenList(listPath);
}

std::vector<PlayedSound> RecordedSounds() {
  std::lock_guard lock(g_Mutex);
  return g_Recorded;
}

void ClearRecordedSounds() {
  std::lock_guard lock(g_Mutex);
  g_Recorded.clear();
  g_RecordedStopped = true;
}

}  // namespace platform::audio
