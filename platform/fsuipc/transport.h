// The transport of the simulator link, standing in for the window-message protocol of the
// simulator's offset server. A server announces itself on an abstract Unix socket named
// after its window class ("UIPCMAIN" or "FS98MAIN"); a client shares a 32 KiB POSIX
// shared-memory object with it, fills it with request records, and hands the batch over
// with one request {sequence, mapping name} on the socket, answered by {sequence, result}.
//
// Request records in the mapping, little-endian 32-bit words packed from its start:
//   read:  1, offset, size, destination   then `size` bytes for the answer
//   write: 2, offset, size                then `size` data bytes
//   end:   0
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fsuipc/offsets.h"

namespace platform::fsuipc {

inline constexpr size_t MappingSize = 32768;
inline constexpr uint32_t TagEnd = 0, TagRead = 1, TagWrite = 2;
inline constexpr size_t ReadHead = 16, WriteHead = 12;
inline constexpr size_t MappingNameSize = 260;

struct RequestPacket {
  uint32_t sequence;
  char mappingName[MappingNameSize];
};
struct AnswerPacket {
  uint32_t sequence;
  uint32_t result;  // 1: processed
};

// The shared-memory object name for a mapping name (QEL_SYNC_PREFIX applied).
std::string SharedObjectName(std::string_view mappingName);

// ---- client side ----

// Connects to the server of a window class; -1 when none listens.
int ConnectToServer(std::string_view windowClass);

struct SharedMapping {
  int fd = -1;
  uint8_t* view = nullptr;
  std::string name;  // the mapping name, as sent to the server
};
// Creates the mapping exclusively (errno EEXIST when the name is taken).
bool CreateMapping(const std::string& mappingName, SharedMapping& out);
// Unmaps and removes it; safe on an empty one.
void DestroyMapping(SharedMapping& mapping);

struct Exchange {
  bool answered = false;
  uint32_t result = 0;
  int error = 0;  // the system error of a failed send or a lost connection; 0 on a time-out
};
// Sends one request and waits up to `timeoutMs` for the answer with the same sequence.
Exchange SendRequest(int fd, uint32_t sequence, const std::string& mappingName, int timeoutMs);

// ---- server side ----

class Server {
 public:
  enum class AnswerMode { Normal, Silent, Zero };
  struct WriteRecord {
    uint32_t offset;
    std::vector<uint8_t> data;
  };

  Server(OffsetStore& store, std::string windowClass = "UIPCMAIN");
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Start(std::string* error = nullptr);
  void Stop();

  void SetAnswerMode(AnswerMode mode) { mode_ = mode; }
  // Called after a write has been applied (from the server's thread).
  void SetWriteHook(std::function<void(uint32_t offset, uint32_t size)> hook);
  // Offsets whose writes are recorded but not stored (registers the server keeps itself).
  void KeepOffsets(uint32_t first, uint32_t last) { keepFirst_ = first, keepLast_ = last; }

  std::vector<WriteRecord> Writes() const;  // the most recent writes, oldest first
  void ClearWrites();
  uint64_t BatchesProcessed() const { return batches_; }

 private:
  struct Client;
  void Run();
  uint32_t Process(Client& client, const RequestPacket& request);
  uint32_t ApplyRecords(uint8_t* view);

  OffsetStore& store_;
  std::string windowClass_;
  int listen_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<AnswerMode> mode_{AnswerMode::Normal};
  std::atomic<uint64_t> batches_{0};
  uint32_t keepFirst_ = 1, keepLast_ = 0;
  mutable std::mutex writesMutex_;
  std::vector<WriteRecord> writes_;
  std::function<void(uint32_t, uint32_t)> hook_;
};

}  // namespace platform::fsuipc
