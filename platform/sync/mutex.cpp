#include "platform/sync/mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace platform::sync {

namespace {
constexpr uint32_t kReady = 0x51454C4D;  // written last by the creator

}  // namespace

struct MutexState {
  std::atomic<uint32_t> ready;
  pthread_mutex_t mutex;
};

namespace {

bool InitState(MutexState* state, bool shared) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_setpshared(&attr, shared ? PTHREAD_PROCESS_SHARED : PTHREAD_PROCESS_PRIVATE) == 0 &&
            pthread_mutex_init(&state->mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  if (ok) state->ready.store(kReady, std::memory_order_release);
  return ok;
}

// Waits (bounded) until the creator has sized and initialised the segment.
MutexState* MapExisting(int fd) {
  for (int i = 0; i < 2000; ++i) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return nullptr;
    if (static_cast<size_t>(st.st_size) >= sizeof(MutexState)) {
      void* p = mmap(nullptr, sizeof(MutexState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p == MAP_FAILED) return nullptr;
      auto* state = static_cast<MutexState*>(p);
      for (int j = 0; j < 2000; ++j) {
        if (state->ready.load(std::memory_order_acquire) == kReady) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      munmap(p, sizeof(MutexState));
      errno = ETIMEDOUT;
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  errno = ETIMEDOUT;
  return nullptr;
}

}  // namespace

std::string NamePrefix() {
  const char* env = std::getenv("QEL_SYNC_PREFIX");
  std::string out;
  for (const char* p = env ? env : ""; *p; ++p) {
    char c = *p;
    bool safe =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    out += safe ? c : '_';
  }
  return out;
}

std::string SystemObjectName(std::string_view name) {
  std::string out = "/qel." + NamePrefix();
  for (char c : name) out += (c == '/' ? '_' : c);
  return out;
}

std::unique_ptr<Mutex> Mutex::CreateLocal() {
  std::unique_ptr<Mutex> m(new Mutex());
  m->state_ = new MutexState();
  if (!InitState(m->state_, false)) {
    delete m->state_;
    m->state_ = nullptr;
    return nullptr;
  }
  return m;
}

namespace {
// Whether `object` still names the segment open as `fd`: its last user may have removed the
// name between our open and our lock.
bool StillNamed(int fd, const std::string& object) {
  struct stat open {
  }, named{};
  return fstat(fd, &open) == 0 && stat(("/dev/shm" + object).c_str(), &named) == 0 && open.st_ino == named.st_ino &&
         open.st_dev == named.st_dev;
}
}  // namespace

std::unique_ptr<Mutex> Mutex::OpenNamed(std::string_view name, bool* alreadyExisted) {
  const std::string object = SystemObjectName(name);
  // Every user of a segment holds a shared lock on it for as long as it has it open, so the
  // last one out can tell it is the last and remove the name (see the destructor).
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool created = true;
    int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return nullptr;
      created = false;
      fd = shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0600);
      if (fd < 0 && errno == ENOENT) continue;  // its last user removed it just now
      if (fd < 0) return nullptr;
    }
    int rc;
    while ((rc = flock(fd, LOCK_SH)) != 0 && errno == EINTR) {
    }
    if (rc != 0 || !StillNamed(fd, object)) {
      close(fd);
      if (rc != 0) return nullptr;
      continue;
    }
    std::unique_ptr<Mutex> m(new Mutex());
    m->name_ = std::string(name);
    m->object_ = object;
    m->fd_ = fd;  // closed, and the name removed when last, by the destructor
    if (!created) {
      m->state_ = MapExisting(fd);
      if (!m->state_) return nullptr;
      if (alreadyExisted) *alreadyExisted = true;
      return m;
    }
    void* p = MAP_FAILED;
    if (ftruncate(fd, sizeof(MutexState)) == 0)
      p = mmap(nullptr, sizeof(MutexState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    m->state_ = static_cast<MutexState*>(p);
    if (!InitState(m->state_, true)) return nullptr;
    if (alreadyExisted) *alreadyExisted = false;
    return m;
  }
  errno = EAGAIN;
  return nullptr;
}

WaitResult Mutex::Wait(std::optional<std::chrono::milliseconds> timeout) {
  int rc;
  if (!timeout) {
    rc = pthread_mutex_lock(&state_->mutex);
  } else {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long ms = timeout->count() < 0 ? 0 : timeout->count();
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    rc = pthread_mutex_clocklock(&state_->mutex, CLOCK_MONOTONIC, &deadline);
  }
  switch (rc) {
    case 0:
      return WaitResult::Acquired;
    case EOWNERDEAD:
      // The owner died holding it: the data it guarded may be half-written, but the lock is
      // ours now and stays usable for everyone after us.
      pthread_mutex_consistent(&state_->mutex);
      return WaitResult::Abandoned;
    case ETIMEDOUT:
      return WaitResult::TimedOut;
    default:
      return WaitResult::Failed;
  }
}

bool Mutex::Release() {
  // A recursive robust mutex refuses (EPERM) an unlock by a thread that does not own it.
  return pthread_mutex_unlock(&state_->mutex) == 0;
}

Mutex::~Mutex() {
  if (fd_ < 0) {
    if (state_) pthread_mutex_destroy(&state_->mutex);
    delete state_;
    return;
  }
  // The last user out removes the name, so nothing is left behind in /dev/shm; any other
  // user still holds its shared lock, and the segment stays for it.
  if (state_) munmap(state_, sizeof(MutexState));
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd_, object_)) shm_unlink(object_.c_str());
  close(fd_);
}

}  // namespace platform::sync
