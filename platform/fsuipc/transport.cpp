/*
 * Implements both ends of the simulator-link transport. On the client side it creates the
 * shared-memory object, connects to the abstract socket and trades one sequenced packet per batch.
 * On the server side a background thread polls the listener and every client, maps each client's
 * named object and applies its read and write records to the OffsetStore. Both sides derive the
 * socket address and the object name from platform::sync::NamePrefix(), so they meet only under
 * the same prefix. The write log and hook are shared with other threads under writesMutex_, and
 * Stop joins the thread before it closes the listener that Run polls.
 */
#include "platform/fsuipc/transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "platform/sync/mutex.h"

namespace platform::fsuipc {

namespace {

// Once the log holds this many records, the oldest half (5000) is dropped before the next is
// added, so Writes() never returns more than 10000.
constexpr size_t kWriteLogLimit = 10000;

sockaddr_un AbstractAddress(std::string_view windowClass, socklen_t& length) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Abstract names start with a NUL byte; they vanish with the process and never touch
  // the filesystem.
  const std::string name = "qel." + platform::sync::NamePrefix() + std::string(windowClass);
  // One byte of sun_path goes to the leading NUL, so at most sizeof sun_path - 1 name bytes are
  // copied.
  const size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  // For an abstract address the length decides where the name ends: family field, the NUL and n
  // bytes, with no trailing zeros counted.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return addr;
}

// Copying through memcpy reads a word at any byte position of the mapping without an unaligned
// access; it uses host byte order.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// Each '/' becomes '_' so the object name keeps only its leading slash, e.g. "a/b" gives "/qel." +
// prefix + "a_b"; the server applies the same mapping to the name it receives.
std::string SharedObjectName(std::string_view mappingName) {
  std::string name = "/qel." + platform::sync::NamePrefix();
  for (char c : mappingName) name += (c == '/' ? '_' : c);
  return name;
}

int ConnectToServer(std::string_view windowClass) {
  // SOCK_SEQPACKET keeps message boundaries, so each recv on either side returns one whole packet.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t length;
  sockaddr_un addr = AbstractAddress(windowClass, length);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool CreateMapping(const std::string& mappingName, SharedMapping& out) {
  const std::string object = SharedObjectName(mappingName);
  // O_EXCL makes a taken name fail with EEXIST instead of sharing another client's object; 0600
  // limits it to the same user.
  int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  void* view = MAP_FAILED;
  // A new object has size 0; the server refuses any object smaller than MappingSize.
  if (ftruncate(fd, MappingSize) == 0) {
    view = mmap(nullptr, MappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (view == MAP_FAILED) {
    // errno is saved so the caller sees the ftruncate or mmap failure, not one from the cleanup
    // calls.
    const int saved = errno;
    close(fd);
    shm_unlink(object.c_str());
    errno = saved;
    return false;
  }
  out.fd = fd;
  out.view = static_cast<uint8_t*>(view);
  out.name = mappingName;
  return true;
}

void DestroyMapping(SharedMapping& mapping) {
  if (mapping.view) munmap(mapping.view, MappingSize);
  if (mapping.fd >= 0) {
    close(mapping.fd);
    shm_unlink(SharedObjectName(mapping.name).c_str());
  }
  // Resetting to the defaults makes a second call do nothing.
  mapping = SharedMapping{};
}

Exchange SendRequest(int fd, uint32_t sequence, const std::string& mappingName, int timeoutMs) {
  Exchange e;
  RequestPacket request{};
  request.sequence = sequence;
  // At most MappingNameSize - 1 bytes are copied, so the zero-initialised packet keeps a
  // terminating NUL.
  std::memcpy(request.mappingName, mappingName.data(), std::min(mappingName.size(), MappingNameSize - 1));
  if (send(fd, &request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
    // A short send that leaves errno at 0 is reported as EIO, so a nonzero error always marks a
    // failed send.
    e.error = errno ? errno : EIO;
    return e;
  }
  // The deadline is fixed once, so EINTR retries and skipped stale answers do not lengthen the
  // total wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return e;  // timed out, no system error
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll time-out, or a poll failure other than EINTR, returns unanswered with error 0.
    if (ready <= 0) return e;
    AnswerPacket answer{};
    const ssize_t n = recv(fd, &answer, sizeof answer, 0);
    if (n == 0 || (n < 0 && errno != EINTR)) {
      e.error = n == 0 ? ECONNRESET : errno;  // the server went away
      return e;
    }
    // A packet of another size or sequence is dropped and waiting continues until the deadline; an
    // EINTR from recv ends up here too.
    if (n == static_cast<ssize_t>(sizeof answer) && answer.sequence == sequence) {
      e.answered = true;
      e.result = answer.result;
      return e;
    }
    // An answer to an earlier, abandoned attempt: not ours.
  }
}

// ---- server ----

struct Server::Client {
  // The last sequence and result let Process answer a resent batch without applying it again;
  // mappedName and view cache the object the client named last.
  int fd = -1;
  bool hasLast = false;
  uint32_t lastSequence = 0;
  uint32_t lastResult = 0;
  std::string mappedName;
  uint8_t* view = nullptr;

  void Unmap() {
    if (view) munmap(view, MappingSize);
    view = nullptr;
    mappedName.clear();
  }
};

// The store is held by reference and must outlive the server and its thread.
Server::Server(OffsetStore& store, std::string windowClass) : store_(store), windowClass_(std::move(windowClass)) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string* error) {
  listen_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  socklen_t length;
  sockaddr_un addr = AbstractAddress(windowClass_, length);
  // A second server for the same window class fails at bind, because the abstract address is
  // already taken.
  if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), length) != 0 || listen(listen_, 16) != 0) {
    if (error) *error = std::string("cannot serve ") + windowClass_ + ": " + std::strerror(errno);
    if (listen_ >= 0) close(listen_);
    listen_ = -1;
    return false;
  }
  // Clearing stop_ lets a stopped server be started again.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void Server::Stop() {
  // Run checks stop_ at least every 100 ms, so the join waits about one poll interval plus the
  // batch in progress.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) close(listen_);
  listen_ = -1;
}

void Server::SetWriteHook(std::function<void(uint32_t, uint32_t)> hook) {
  std::lock_guard lock(writesMutex_);
  hook_ = std::move(hook);
}

std::vector<Server::WriteRecord> Server::Writes() const {
  std::lock_guard lock(writesMutex_);
  return writes_;
}

void Server::ClearWrites() {
  std::lock_guard lock(writesMutex_);
  writes_.clear();
}

void Server::Run() {
  std::vector<std::unique_ptr<Client>> clients;
  while (!stop_) {
    // The poll set is rebuilt each pass: entry 0 is the listener and entry i is clients[i - 1]. A
    // client accepted below joins only the next pass, which keeps that pairing.
    std::vector<pollfd> fds{{listen_, POLLIN, 0}};
    for (auto& c : clients) fds.push_back({c->fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        clients.push_back(std::make_unique<Client>());
        clients.back()->fd = fd;
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      // POLLHUP and POLLERR are handled too, so recv reports 0 or an error and the client is
      // closed.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Client& c = *clients[i - 1];
      RequestPacket request{};
      const ssize_t n = recv(c.fd, &request, sizeof request, MSG_DONTWAIT);
      // A closed client keeps its slot with fd -1 until the erase after the loop, so indices into
      // clients stay valid while the loop runs.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        c.Unmap();
        close(c.fd);
        c.fd = -1;
        continue;
      }
      // A packet of the wrong size gets no answer.
      if (n != static_cast<ssize_t>(sizeof request)) continue;
      // Forcing the last byte to NUL makes the name a bounded C string even if the client filled
      // the field.
      request.mappingName[MappingNameSize - 1] = '\0';
      // The mode is read once per request. Silent sends nothing, and Zero answers result 0 without
      // touching the mapping.
      const AnswerMode mode = mode_;
      if (mode == AnswerMode::Silent) continue;
      AnswerPacket answer{request.sequence, 0};
      if (mode == AnswerMode::Normal) answer.result = Process(c, request);
      // A non-blocking send that fails loses the answer; the client times out, resends the same
      // sequence and gets the cached result.
      send(c.fd, &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    std::erase_if(clients, [](const auto& c) { return c->fd < 0; });
  }
  for (auto& c : clients) {
    c->Unmap();
    close(c->fd);
  }
}

uint32_t Server::Process(Client& c, const RequestPacket& request) {
  // A repeat of the last batch (the client timed out and sent again) is answered as before,
  // without applying its writes a second time.
  if (c.hasLast && request.sequence == c.lastSequence) return c.lastResult;
  // A different name unmaps the old object first, so a failed open leaves the client with no
  // mapping.
  const std::string name = request.mappingName;
  if (name != c.mappedName) {
    c.Unmap();
    int fd = shm_open(SharedObjectName(name).c_str(), O_RDWR | O_CLOEXEC, 0);
    // A failure returns 0 without recording the sequence, so a resend tries the object again.
    if (fd < 0) return 0;
    struct stat st {};
    void* view = MAP_FAILED;
    // Refusing objects smaller than MappingSize keeps every record access inside the mapped bytes.
    if (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= MappingSize) {
      view = mmap(nullptr, MappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (view == MAP_FAILED) return 0;
    c.view = static_cast<uint8_t*>(view);
    c.mappedName = name;
  }
  // The result is cached even when it is 0, so a resent bad batch is not applied a second time.
  const uint32_t result = ApplyRecords(c.view);
  c.hasLast = true;
  c.lastSequence = request.sequence;
  c.lastResult = result;
  ++batches_;
  return result;
}

// Walks records from the mapping's start. It returns 1 at an end tag, or when the space runs out
// exactly at a record boundary. An unknown tag or an oversized record returns 0, and records
// applied before it stay applied. Example: a 4-byte write at position 0 takes 12 + 4 bytes, so the
// next record starts at 16.
uint32_t Server::ApplyRecords(uint8_t* view) {
  size_t pos = 0;
  while (pos + 4 <= MappingSize) {
    const uint32_t tag = Word(view + pos);
    if (tag == TagEnd) return 1;
    const size_t head = tag == TagRead ? ReadHead : tag == TagWrite ? WriteHead : 0;
    if (head == 0 || pos + head > MappingSize) return 0;
    const uint32_t offset = Word(view + pos + 4);
    const uint32_t size = Word(view + pos + 8);
    // Written as a subtraction so a huge size cannot wrap; the check above ensures pos + head ≤
    // MappingSize. Example: a write head at pos 32752 leaves room for 4 data bytes.
    if (size > MappingSize - pos - head) return 0;  // runs past the mapping
    uint8_t* data = view + pos + head;
    if (tag == TagRead) {
      // A range outside the 64 KiB store is answered with zero bytes.
      if (!store_.Read(offset, data, size)) std::memset(data, 0, size);
    } else {
      std::function<void(uint32_t, uint32_t)> hook;
      {
        std::lock_guard lock(writesMutex_);
        if (writes_.size() >= kWriteLogLimit) writes_.erase(writes_.begin(), writes_.begin() + kWriteLogLimit / 2);
        writes_.push_back({offset, std::vector<uint8_t>(data, data + size)});
        // The hook is copied under the lock and called outside it, so a hook may call Writes or
        // SetWriteHook without deadlock.
        hook = hook_;
      }
      // The defaults (first 1, last 0) make the range empty until KeepOffsets is called. A kept
      // write is logged but neither stored nor passed to the hook, and neither is a write the
      // store rejects.
      const bool kept = offset >= keepFirst_ && offset <= keepLast_;
      if (!kept && store_.Write(offset, data, size) && hook) hook(offset, size);
    }
    // Reads advance past their answer bytes too, since those follow the 16-byte head.
    pos += head + size;
  }
  // Filling the mapping without an end tag still counts as processed.
  return 1;
}

}  // namespace platform::fsuipc
