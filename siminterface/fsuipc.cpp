/*
 * Client side of the simulator link: one process-wide connection that queues read and write
 * records in a shared mapping, hands the whole queue to the server in one exchange, and then
 * copies each read's answer to where its caller asked. IpcOpen connects, creates a mapping and
 * checks the module and simulator versions. IpcRead and IpcWrite only append to the queue, and
 * IpcProcess sends and empties it, so a batch is any number of queued calls followed by one
 * IpcProcess. The FSUIPC* wrappers add the connected flag and the "FSUIPC" lock around a
 * one-record exchange. The key functions keep one entry installed in the server's key table and
 * read and clear its pressed byte.
 */
#include "siminterface/fsuipc.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "platform/fsuipc/transport.h"

namespace siminterface {

namespace fsu = platform::fsuipc;

namespace {

constexpr uint32_t kModuleVersionOffset = 0x3304;
constexpr uint32_t kSimVersionOffset = 0x3308;
constexpr uint32_t kClientVersionOffset = 0x330A;
constexpr uint16_t kClientVersion = 2002;
// IpcOpen fails with a version error for any module version below this.
constexpr uint32_t kMinModuleVersion = 0x19980005;
// IpcProcess sends one batch at most this many times.
constexpr int kMaxSends = 9;

// The link (one per process); every user holds the "FSUIPC" lock around a whole pass.
struct Link {
  int socket = -1;
  // Set when only the second server name answered; it picks which version error IpcOpen reports.
  bool foundAsFs98 = false;
  fsu::SharedMapping mapping;
  size_t queueEnd = 0;  // bytes used in the view
  uint32_t moduleVersion = 0;
  uint32_t simVersion = 0;
  // Counts opens in this process so each mapping gets a name not used before.
  uint32_t openCounter = 0;
  // Raised once per batch; every resend of that batch carries the same number.
  uint32_t sequence = 0;
  // Where each queued read's answer goes: a 64-bit address does not fit the record's
  // 32-bit field, so the field holds an index into this table (0: no destination).
  std::vector<void*> destinations;
};
Link g;
// True from a successful FSUIPCConnect until FSUIPCClose; the FSUIPC* and key calls do nothing
// without it.
std::atomic<bool> g_Connected{false};
// Read at each send, so SetExchangeTimes applies from the next one.
std::atomic<int> g_AnswerWaitMs{2000};
std::atomic<int> g_RetryDelayMs{100};
std::once_flag g_LockOnce;
common::ResourceHandle g_Lock = nullptr;
uint8_t g_KeyCode = 0;
bool g_LogKeys = false;
// Offset of the installed key entry, 0 while none is installed.
uint32_t g_KeySlot = 0;
std::atomic<bool> g_InitKeyReported{false};

// Stores the code only when the caller gave somewhere to put it.
bool Fail(uint32_t* result, uint32_t code) {
  if (result) *result = code;
  return false;
}

// Goes through memcpy, so queue offsets need no alignment.
void PutWord(size_t at, uint32_t v) { std::memcpy(g.mapping.view + at, &v, 4); }
uint32_t WordAt(size_t at) {
  uint32_t v;
  std::memcpy(&v, g.mapping.view + at, 4);
  return v;
}

void KeysLog(const char* format, uint32_t a, uint32_t b = 0) {
  if (g_LogKeys) std::printf(format, a, b);
}

// The configured key; the tab key goes in with the shift code the tab key always had.
uint32_t InstallConfiguredKey() { return InstallKeySlot(g_KeyCode, g_KeyCode == 9 ? 24 : 0); }

}  // namespace

void SetExchangeTimes(int answerWaitMs, int retryDelayMs) {
  g_AnswerWaitMs = answerWaitMs;
  g_RetryDelayMs = retryDelayMs;
}

uint32_t ModuleVersion() { return g.moduleVersion; }
uint32_t SimulatorVersion() { return g.simVersion; }

// Also the cleanup on every IpcOpen failure, where the socket or mapping may not exist yet.
void IpcClose() {
  if (g.socket >= 0) close(g.socket);
  g.socket = -1;
  fsu::DestroyMapping(g.mapping);
  g.queueEnd = 0;
  g.destinations.clear();
}

namespace {
constexpr const char* kMappingPrefix = "FsasmLib:IPC:";  // then "<pid>:<n>", both in hex

// The mappings an interface that was killed left ("FsasmLib:IPC:<pid>:<n>" of a process that
// has ended): nothing else removes them, and each run that is killed would add one.
void RemoveMappingsOfEndedRuns() {
  const std::string prefix = fsu::SharedObjectName(kMappingPrefix).substr(1);  // without the "/"
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // The owner pid is the hex text up to the next colon: for a name ending in 1A2B:3 it is
    // 0x1A2B, process 6699.
    const std::string pid = name.substr(prefix.size(), name.find(':', prefix.size()) - prefix.size());
    if (pid.empty() || pid.size() > 8 || pid.find_first_not_of("0123456789ABCDEF") != std::string::npos) continue;
    const auto owner = static_cast<pid_t>(std::stoul(pid, nullptr, 16));
    // Only an owner known to be gone (ESRCH) loses its mapping; a live process, or one that kill
    // may not signal, keeps it.
    if (owner <= 0 || kill(owner, 0) == 0 || errno != ESRCH) continue;
    if (std::filesystem::remove(entry.path(), ec))
      common::WriteLogF("Removed %s, left by an ended run\n", name.c_str());
  }
}
}  // namespace

// Fails with IPC_ALREADY_OPEN while a mapping exists; the second server name is tried only when
// the first does not answer.
bool IpcOpen(uint32_t requiredVersion, uint32_t* result) {
  if (g.mapping.view) return Fail(result, IPC_ALREADY_OPEN);
  RemoveMappingsOfEndedRuns();
  g.moduleVersion = g.simVersion = 0;
  g.foundAsFs98 = false;
  g.socket = fsu::ConnectToServer("UIPCMAIN");
  if (g.socket < 0) {
    g.socket = fsu::ConnectToServer("FS98MAIN");
    g.foundAsFs98 = true;
  }
  if (g.socket < 0) return Fail(result, IPC_NO_SIMULATOR);

  ++g.openCounter;
  char name[fsu::MappingNameSize];
  std::snprintf(name, sizeof name, "%s%X:%X", kMappingPrefix, static_cast<unsigned>(getpid()), g.openCounter);
  if (!fsu::CreateMapping(name, g.mapping)) {
    IpcClose();
    return Fail(result, IPC_MAPPING);
  }
  g.queueEnd = 0;
  g.destinations.clear();

  // Up to five batches, 100 ms apart, until both version words read non-zero; the client version
  // goes out with the first only, and any failed batch closes the link and returns its error.
  for (int pass = 0; pass < 5 && !(g.moduleVersion && g.simVersion); ++pass) {
    uint32_t r = IPC_OK;
    bool ok =
        IpcRead(kModuleVersionOffset, 4, &g.moduleVersion, &r) && IpcRead(kSimVersionOffset, 4, &g.simVersion, &r);
    if (ok && pass == 0) ok = IpcWrite(kClientVersionOffset, 2, &kClientVersion, &r);
    if (ok) ok = IpcProcess(&r);
    if (!ok) {
      IpcClose();
      return Fail(result, r);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The simulator word's upper 16 bits must be 0xFADE; only its lower 16 are kept, and a
  // requiredVersion of 0 accepts any of them.
  if (g.moduleVersion < kMinModuleVersion || (g.simVersion & 0xFFFF0000u) != 0xFADE0000u) {
    const uint32_t code = g.foundAsFs98 ? IPC_VERSION_FS98 : IPC_VERSION_UIPC;
    IpcClose();
    return Fail(result, code);
  }
  g.simVersion &= 0xFFFF;
  if (requiredVersion && g.simVersion != requiredVersion) {
    IpcClose();
    return Fail(result, IPC_WRONG_SIMULATOR);
  }
  if (result) *result = IPC_OK;
  return true;
}

// Only queues the record; the next IpcProcess fills the destination. A null destination still
// reads, but its answer is dropped.
bool IpcRead(uint32_t offset, uint32_t size, void* destination, uint32_t* result) {
  if (!g.mapping.view) return Fail(result, IPC_NOT_OPEN);
  // In 64 bits: a huge size cannot wrap the sum round to a small one.
  if (uint64_t{g.queueEnd} + size + 20 > QueueLimit) return Fail(result, IPC_NO_ROOM);
  PutWord(g.queueEnd, fsu::TagRead);
  PutWord(g.queueEnd + 4, offset);
  PutWord(g.queueEnd + 8, size);
  // Slots count from 1: the first read with a destination gets slot 1 and is answered through
  // destinations[0].
  uint32_t slot = 0;
  if (destination) {
    g.destinations.push_back(destination);
    slot = static_cast<uint32_t>(g.destinations.size());
  }
  PutWord(g.queueEnd + 12, slot);
  // Zeroed, so a read the server leaves alone yields zeros.
  std::memset(g.mapping.view + g.queueEnd + fsu::ReadHead, 0, size);
  g.queueEnd += fsu::ReadHead + size;
  if (result) *result = IPC_OK;
  return true;
}

// The source is copied now, so the caller's buffer may change before IpcProcess.
bool IpcWrite(uint32_t offset, uint32_t size, const void* source, uint32_t* result) {
  if (!g.mapping.view) return Fail(result, IPC_NOT_OPEN);
  if (uint64_t{g.queueEnd} + size + 16 > QueueLimit) return Fail(result, IPC_NO_ROOM);
  PutWord(g.queueEnd, fsu::TagWrite);
  PutWord(g.queueEnd + 4, offset);
  PutWord(g.queueEnd + 8, size);
  std::memcpy(g.mapping.view + g.queueEnd + fsu::WriteHead, source, size);
  g.queueEnd += fsu::WriteHead + size;
  if (result) *result = IPC_OK;
  return true;
}

// The queue and destination table are emptied before sending, so a failed or refused exchange
// drops the batch instead of leaving it queued.
bool IpcProcess(uint32_t* result) {
  if (!g.mapping.view) return Fail(result, IPC_NOT_OPEN);
  if (g.queueEnd == 0) return Fail(result, IPC_EMPTY_QUEUE);
  PutWord(g.queueEnd, fsu::TagEnd);
  const size_t used = g.queueEnd;
  g.queueEnd = 0;
  std::vector<void*> destinations;
  destinations.swap(g.destinations);

  const uint32_t sequence = ++g.sequence;
  fsu::Exchange e;
  // Up to nine sends, with the retry delay between them, each waiting up to the answer time.
  for (int attempt = 0; attempt < kMaxSends && !e.answered; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_RetryDelayMs.load()));
    e = fsu::SendRequest(g.socket, sequence, g.mapping.name, g_AnswerWaitMs);
  }
  // With no answer, a send error gives IPC_SEND_FAILED and silence gives IPC_TIMED_OUT; any answer
  // result other than 1 is IPC_REFUSED.
  if (!e.answered) return Fail(result, e.error ? IPC_SEND_FAILED : IPC_TIMED_OUT);
  if (e.result != 1) return Fail(result, IPC_REFUSED);

  size_t pos = 0;
  // Walks the records as queued: reads copy their answer out and writes are stepped over; a record
  // running past the used bytes, or any other tag (the end tag among them), stops the walk.
  while (pos + 4 <= used) {
    const uint32_t tag = WordAt(pos);
    if (tag == fsu::TagRead) {
      const uint32_t size = WordAt(pos + 8);
      const uint32_t slot = WordAt(pos + 12);
      if (pos + fsu::ReadHead + size > used) break;
      // Slot 0, a slot outside the table and zero-size reads copy nothing.
      if (slot >= 1 && slot <= destinations.size() && size) {
        std::memcpy(destinations[slot - 1], g.mapping.view + pos + fsu::ReadHead, size);
      }
      pos += fsu::ReadHead + size;
    } else if (tag == fsu::TagWrite) {
      pos += fsu::WriteHead + WordAt(pos + 8);
    } else {
      break;
    }
  }
  if (result) *result = IPC_OK;
  return true;
}

// Registered once, on first use, even when several threads ask at the same time.
common::ResourceHandle FsuipcLock() {
  std::call_once(g_LockOnce, [] { g_Lock = common::RegisterResource("FSUIPC"); });
  return g_Lock;
}

bool IsSimConnected() { return g_Connected; }

// False when not connected, when the lock cannot be had, or when queueing or the exchange fails.
bool FSUIPCRead(uint32_t offset, uint32_t size, void* destination) {
  if (!g_Connected) return false;
  // A lock that cannot be had fails the call; the queue belongs to whoever holds it.
  if (!common::GetResource(FsuipcLock(), "FSUIPCRead()")) return false;
  uint32_t r;
  const bool ok = IpcRead(offset, size, destination, &r) && IpcProcess(&r);
  common::ReleaseResource(FsuipcLock(), "FSUIPCRead()");
  return ok;
}

bool FSUIPCWrite(uint32_t offset, uint32_t size, const void* source) {
  if (!g_Connected) return false;
  if (!common::GetResource(FsuipcLock(), "FSUIPCWrite()")) return false;
  uint32_t r;
  bool ok = IpcWrite(offset, size, source, &r);
  if (ok) ok = IpcProcess(&r);
  common::ReleaseResource(FsuipcLock(), "FSUIPCWrite()");
  return ok;
}

// Returns 0 on success and 1 when the lock cannot be had or the open fails. The key goes in only
// when one is configured and none is installed yet, under the lock, since InstallKeySlot uses the
// queue directly.
int FSUIPCConnect() {
  if (!common::GetResource(FsuipcLock(), "FSUIPCConnect()")) return 1;
  uint32_t r;
  if (!IpcOpen(0, &r)) {
    common::ReleaseResource(FsuipcLock(), "FSUIPCConnect()");
    return 1;
  }
  g_Connected = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (g_KeyCode != 0 && g_KeySlot == 0) {
    g_KeySlot = InstallConfiguredKey();
    if (g_KeySlot == 0 && !g_InitKeyReported.exchange(true)) std::printf("Init Key failed\n");
  }
  common::ReleaseResource(FsuipcLock(), "FSUIPCConnect()");
  return 0;
}

// The connected flag drops even when the lock cannot be had and the link stays open.
void FSUIPCClose() {
  if (!g_Connected) return;
  if (common::GetResource(FsuipcLock(), "FSUIPCClose()")) {
    IpcClose();
    common::ReleaseResource(FsuipcLock(), "FSUIPCClose()");
  }
  g_Connected = false;
}

// Only records the key; FSUIPCConnect or TestKey installs it.
void SetHotKey(uint8_t keyCode, bool logKeys) {
  g_KeyCode = keyCode;
  g_LogKeys = logKeys;
}

uint32_t InstalledKeySlot() { return g_KeySlot; }

// Scans entries four bytes apart (entry 2 sits at HotKeyTable + 8), one exchange each. Returns the
// entry's offset, or 0 when not connected, on a failed exchange, or when every entry holds another
// key.
uint32_t InstallKeySlot(uint8_t keyCode, uint8_t shiftCode) {
  if (!g_Connected) return 0;
  for (uint32_t i = 0; i < HotKeySlots; ++i) {
    const uint32_t offset = HotKeyTable + 4 * i;
    uint8_t slot[2] = {};
    uint32_t r;
    if (!IpcRead(offset, 2, slot, &r) || !IpcProcess(&r)) return 0;
    KeysLog("Key Entry Adr: %0x\n", offset);
    KeysLog("Key    Slot #: %d   Val: %d\n", i, slot[0]);
    // Our own key left from an earlier connection: use that slot again.
    if (slot[0] == keyCode && slot[1] == shiftCode) return offset;
    // A non-zero first byte means another key holds the entry.
    if (slot[0] != 0) continue;
    const uint8_t entry[4] = {keyCode, shiftCode, 0, 0};
    if (!IpcWrite(offset, 4, entry, &r) || !IpcProcess(&r)) return 0;
    return offset;
  }
  return 0;
}

// Returns true at once when any entry is already recorded, whatever key it holds.
bool InstallTabKey() {
  if (g_KeySlot != 0) {
    KeysLog("TAB Key is already installed\n", 0);
    return true;
  }
  g_KeySlot = InstallKeySlot(9, 24);
  if (g_KeySlot == 0) {
    KeysLog("Failed to install TAB KEY\n", 0);
    return false;
  }
  return true;
}

// Without an entry, tries one install under the lock. With one, reads its key byte and, when that
// byte no longer holds the key, reconnects and installs again. A failed read changes nothing.
void TestKey() {
  if (g_KeyCode == 0) return;  // no key configured: nothing to keep installed
  if (g_KeySlot == 0) {
    std::printf("TestKey() - Slot Address = 0\n");
    std::printf("Initializing keys\n");
    if (common::GetResource(FsuipcLock(), "TestKey()")) {
      g_KeySlot = InstallConfiguredKey();
      common::ReleaseResource(FsuipcLock(), "TestKey()");
    }
    return;
  }
  uint8_t key = 0;
  if (!FSUIPCRead(g_KeySlot, 1, &key) || key == g_KeyCode) return;
  KeysLog("TestKey() - Key Char not found\n", 0);
  KeysLog("Re-Initializing keys\n", 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  FSUIPCClose();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  FSUIPCConnect();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (common::GetResource(FsuipcLock(), "TestKey(2)")) {
    // The reconnect above skips its own install while an entry is still recorded, so the slot is
    // cleared here and the install done here.
    g_KeySlot = 0;
    g_KeySlot = InstallConfiguredKey();
    common::ReleaseResource(FsuipcLock(), "TestKey(2)");
  }
}

// The installed entry's fourth byte is the pressed value: a non-zero value is cleared by writing 0
// back, and 1 is reported as 0, like no press.
uint8_t ReadKeyPressed() {
  if (!g_Connected || g_KeySlot == 0) return 0;
  uint8_t pressed = 0;
  if (!FSUIPCRead(g_KeySlot + 3, 1, &pressed) || pressed == 0) return 0;
  const uint8_t zero = 0;
  FSUIPCWrite(g_KeySlot + 3, 1, &zero);
  return pressed == 1 ? 0 : pressed;
}

}  // namespace siminterface
