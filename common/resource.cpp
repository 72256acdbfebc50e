/*
 * Keeps every lock the process makes or opens in one deque of named Resource records, and uses the
 * address of each record as its handle, so a handle stays valid for the rest of the run.
 * RegisterResource and OpenSystemResource both file their mutex through Keep, and GetResource and
 * GetResourceNoTimeout differ only in the wait they pass to Take. A null handle ends the process
 * in Take but is only logged by ReleaseResource. A failed wait or release raises a fault alarm
 * naming the caller and returns false.
 */
#include "common/resource.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/log.h"
#include "platform/sync/mutex.h"

namespace common {

struct Resource {
  std::string name;
  std::unique_ptr<platform::sync::Mutex> mutex;
};

namespace {
// Handles live for the whole run; a deque keeps their addresses stable.
std::mutex g_RegistryMutex;
std::deque<Resource> g_Registry;

// The registry lock keeps two threads from appending at once. emplace_back on a deque never moves
// the elements already in it, and that is what lets the returned address serve as a lasting
// handle.
ResourceHandle Keep(std::string_view name, std::unique_ptr<platform::sync::Mutex> mutex) {
  std::lock_guard lock(g_RegistryMutex);
  return &g_Registry.emplace_back(Resource{std::string(name), std::move(mutex)});
}

// A timeout of nullopt waits with no limit. Every wait result other than Acquired or Abandoned is
// treated as a failure.
bool Take(ResourceHandle handle, std::string_view caller, std::optional<std::chrono::milliseconds> timeout) {
  const int callerLen = static_cast<int>(caller.size());
  if (!handle) {
    WriteLogUnlockedF("GetResource() - Null Mutex. Caller: %.*s\n", callerLen, caller.data());
    // std::_Exit ends the process with 9191 at once, with no unwinding, atexit handlers or stream
    // flushing.
    std::_Exit(9191);
  }
  switch (handle->mutex->Wait(timeout)) {
    case platform::sync::WaitResult::Acquired:
      return true;
    case platform::sync::WaitResult::Abandoned:
      // Its owner died holding it; the lock is ours and is released as usual.
      WriteLogUnlockedF("GetResource() - %s was abandoned by its owner. Caller: %.*s\n", handle->name.c_str(),
                        callerLen, caller.data());
      return true;
    default: {
      std::string text = "GetResource() - Mutex wait timed out. Caller: " + std::string(caller);
      SendAlarmText(AlarmFault, text);
      WriteLogUnlocked(text + "\n");
      return false;
    }
  }
}
}  // namespace

ResourceHandle RegisterResource(std::string_view name) {
  auto mutex = platform::sync::Mutex::CreateLocal();
  if (!mutex) {
    SendAlarmText(AlarmFault, "RegisterResource() - NULL Mutex handle");
    WriteLog("RegisterResource() - NULL Mutex handle\n");
    ExitCode(7765);
  }
  ResourceHandle handle = Keep(name, std::move(mutex));
  WriteLogF("%.*s has been registered\n", static_cast<int>(name.size()), name.data());
  return handle;
}

ResourceHandle OpenSystemResource(std::string_view name, bool* alreadyExisted) {
  auto mutex = platform::sync::Mutex::OpenNamed(name, alreadyExisted);
  if (!mutex) return nullptr;
  return Keep(name, std::move(mutex));
}

bool GetResource(ResourceHandle handle, std::string_view caller) { return Take(handle, caller, ResourceWait); }

bool GetResourceNoTimeout(ResourceHandle handle, std::string_view caller) { return Take(handle, caller, std::nullopt); }

bool ReleaseResource(ResourceHandle handle, std::string_view caller) {
  const int callerLen = static_cast<int>(caller.size());
  if (!handle) {
    WriteLogUnlockedF("ReleaseResource() - Null Mutex. Caller: %.*s\n", callerLen, caller.data());
    return false;
  }
  if (handle->mutex->Release()) return true;
  std::string text = "ReleaseResource() - Error. Caller: " + std::string(caller);
  SendAlarmText(AlarmFault, text);
  WriteLogUnlocked(text + "\n");
  return false;
}

}  // namespace common
