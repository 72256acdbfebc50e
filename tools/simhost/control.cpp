/*
 * Turns text lines from the loopback control socket into changes to the offset store, the offset
 * server and the links the main loop watches, and answers each line with one text reply.
 * RunControl owns the listening socket and every client connection on a single thread. It splits
 * each connection's bytes into lines, passes each line to HandleCommand and sends the reply back
 * with a newline. HandleCommand parses at most four blank-separated words and dispatches on the
 * first. Lines starting with lvar go to HandleLvar with the raw remainder, so variable names may
 * hold blanks.
 */
#include "tools/simhost/control.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace simhost {

namespace fsu = platform::fsuipc;

namespace {

// Offset of the 16-bit word that freeze/pause sets to 1 or 0.
constexpr uint32_t kPause = 0x0262;
// The table that press searches holds kHotKeySlots slots of 4 bytes each, so it spans 56 * 4 = 224
// bytes from this offset. A slot in use has a nonzero first byte.
constexpr uint32_t kHotKeyTable = 0x3210;
constexpr int kHotKeySlots = 56;

// Parses the whole text with base 0, so "0x10" gives 16, "010" gives 8 and "10" gives 10. Empty
// text, trailing characters and out-of-range values (errno set) are refused. errno is cleared
// first because strtoull only sets it on failure.
bool Number(const std::string& text, unsigned long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(text.c_str(), &end, 0);
  return errno == 0 && end && *end == '\0';
}

// An offset that a cast to 32 bits would not wrap into the 64 KiB.
bool Offset(const std::string& text, unsigned long long& out) { return Number(text, out) && out <= UINT32_MAX; }

// Two lowercase hex digits per byte, e.g. {0x0a, 0xff} gives "0aff".
std::string Hex(const uint8_t* data, size_t size) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(b, sizeof b, "%02x", data[i]);
    out += b;
  }
  return out;
}

// Appends one byte per pair of digits. An odd length is refused before anything is appended, so
// "abc" fails and "0aff" gives {0x0a, 0xff}.
bool FromHex(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned v;
    if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &v) != 1) return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// Only spaces and tabs count as blanks; an empty or all-blank view gives an empty view.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A finite number filling the whole word.
bool Value(std::string_view word, double& out) {
  // The word is copied because strtod needs a terminated string. "3" and "-1.5" pass, while "inf",
  // "nan", "1e999" (ERANGE) and "3x" fail.
  const std::string text(word);
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

// %g keeps six significant digits, so 3 prints as "3" and 1234567 as "1.23457e+06".
std::string FormatValue(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// `rest` is what follows "lvar".
std::string HandleLvar(std::string_view rest, platform::gauge::NamedVars* vars) {
  // The sub-command ends at the first blank, and the trimmed rest is the argument text. For "set
  // EFIS Mode 3", sub is "set" and args is "EFIS Mode 3".
  rest = Trim(rest);
  const size_t gap = rest.find_first_of(" \t");
  const std::string_view sub = rest.substr(0, gap);
  const std::string_view args = gap == std::string_view::npos ? std::string_view{} : Trim(rest.substr(gap));
  if (sub == "get") {
    if (args.empty()) return "error: lvar get NAME";
    if (!vars) return "error: no variable " + std::string(args);
    // For get, the whole argument text, inner blanks included, is the name.
    const std::optional<double> value = vars->Read(args);
    return value ? FormatValue(*value) : "error: no variable " + std::string(args);
  }
  if (sub != "define" && sub != "set") return "error: lvar define|get|set NAME [VALUE]";
  // The value is the word after the last blank, and the name is everything before it, trimmed. So
  // "EFIS Mode 3" gives name "EFIS Mode" and value 3. Argument text without a blank leaves the
  // name empty, which is refused before the value is read.
  const size_t last = args.find_last_of(" \t");
  const std::string_view name = last == std::string_view::npos ? std::string_view{} : Trim(args.substr(0, last));
  double value = 0;
  if (name.empty() || !Value(args.substr(last + 1), value)) {
    return "error: lvar " + std::string(sub) + " NAME VALUE (VALUE a number)";
  }
  if (!vars) return "error: no variable " + std::string(name);
  if (sub == "define") {
    vars->Define(name, value);
    return "ok";
  }
  // Move only changes a variable that exists, unlike define above, which makes it or overwrites
  // it.
  return vars->Move(name, value) ? "ok" : "error: no variable " + std::string(name);
}

}  // namespace

// Only the first four words are read. Missing words stay empty, and later words are ignored except
// where timefactor checks that nothing follows N.
std::string HandleCommand(const std::string& line, fsu::OffsetStore& store, fsu::Server& server, ControlLinks& links) {
  std::istringstream in(line);
  std::string cmd, a, b, c;
  in >> cmd >> a >> b >> c;
  unsigned long long offset = 0, size = 0, value = 0;
  if (cmd == "get") {
    // Parsing passes any 32-bit offset; store.Read decides whether the range lies inside the
    // offset memory.
    if (!Offset(a, offset) || !Number(b, size) || size < 1 || size > 4096) return "error: get OFFSET SIZE";
    std::vector<uint8_t> data(size);
    if (!store.Read(static_cast<uint32_t>(offset), data.data(), static_cast<uint32_t>(size))) {
      return "error: outside the 64 KiB";
    }
    return Hex(data.data(), data.size());
  }
  if (cmd == "set") {
    std::vector<uint8_t> data;
    if (!Offset(a, offset) || !FromHex(b, data) || data.empty()) return "error: set OFFSET HEXBYTES";
    return store.Write(static_cast<uint32_t>(offset), data.data(), static_cast<uint32_t>(data.size()))
               ? "ok"
               : "error: outside the 64 KiB";
  }
  if (cmd == "seti") {
    if (!Offset(a, offset) || !Number(b, size) || !(size == 1 || size == 2 || size == 4 || size == 8)) {
      return "error: seti OFFSET SIZE VALUE";
    }
    // When c does not parse as unsigned, the strtoll reading is used. The first `size` bytes of
    // the 64-bit value are written, which on a little-endian host are its low bytes: "seti 0x100 2
    // 0x12345" stores 45 23.
    long long signedValue = std::strtoll(c.c_str(), nullptr, 0);
    if (!Number(c, value)) value = static_cast<unsigned long long>(signedValue);
    return store.Write(static_cast<uint32_t>(offset), &value, static_cast<uint32_t>(size))
               ? "ok"
               : "error: outside the 64 KiB";
  }
  if (cmd == "press") {
    if (!Number(a, value) || value > 255) return "error: press VALUE";
    // Only the first slot whose byte 0 is nonzero gets the key value in its byte 3.
    for (int i = 0; i < kHotKeySlots; ++i) {
      const uint32_t slot = kHotKeyTable + 4 * static_cast<uint32_t>(i);
      if (store.Get<uint8_t>(slot) != 0) {
        store.Set<uint8_t>(slot + 3, static_cast<uint8_t>(value));
        return "ok";
      }
    }
    return "error: no hot key installed";
  }
  if (cmd == "freeze" || cmd == "pause") {  // the pilot's pause: the model stands still
    if (a != "on" && a != "off") return "error: " + cmd + " on|off";
    store.Set<uint16_t>(kPause, a == "on" ? 1 : 0);
    return "ok";
  }
  if (cmd == "hold") {
    if (a != "on" && a != "off") return "error: hold on|off";
    links.hold = a == "on";
    return "ok";
  }
  if (cmd == "answer") {
    if (a == "normal")
      server.SetAnswerMode(fsu::Server::AnswerMode::Normal);
    else if (a == "silent")
      server.SetAnswerMode(fsu::Server::AnswerMode::Silent);
    else if (a == "zero")
      server.SetAnswerMode(fsu::Server::AnswerMode::Zero);
    else
      return "error: answer normal|silent|zero";
    return "ok";
  }
  if (cmd == "writes") {
    std::string out;
    for (const auto& w : server.Writes()) {
      char head[40];
      // Each write is listed as its offset (at least four hex digits), its size in decimal and its
      // bytes in hex, e.g. "0x0bc0 2 1027".
      std::snprintf(head, sizeof head, "0x%04x %zu ", w.offset, w.data.size());
      out += head + Hex(w.data.data(), w.data.size()) + "\n";
    }
    return out + "end";
  }
  if (cmd == "clearwrites") {
    server.ClearWrites();
    return "ok";
  }
  if (cmd == "batches") return std::to_string(server.BatchesProcessed());
  if (cmd == "timefactor") {
    if (!Number(a, value) || value < 1 || value > MaxTimeFactor || !b.empty()) {
      return "error: timefactor N (a whole number from 1 to " + std::to_string(MaxTimeFactor) + ")";
    }
    links.timeFactor = static_cast<int>(value);
    return "ok";
  }
  if (cmd == "track") {
    if (!links.saveTrack) return "error: no track recorded (start simhost with --track FILE)";
    std::string error;
    return links.saveTrack(error) ? "ok" : "error: " + error;
  }
  // Passes the raw text after the command word rather than the split words, so a name keeps its
  // inner blanks.
  if (cmd == "lvar") return HandleLvar(std::string_view(line).substr(line.find(cmd) + cmd.size()), links.vars);
  if (cmd == "lvars") {
    std::string out;
    if (links.vars) {
      for (const auto& [name, v] : links.vars->List()) out += name + " " + FormatValue(v) + "\n";
    }
    return out + "end";
  }
  if (cmd == "conflict") {
    if (!links.restartConflict) return "error: no traffic here";
    *links.restartConflict = true;
    return "ok";
  }
  if (cmd == "stop") {
    links.stop = true;
    return "ok";
  }
  return "error: unknown command \"" + cmd + "\"";
}

bool RunControl(uint16_t port, fsu::OffsetStore& store, fsu::Server& server, ControlLinks& links, std::string* error) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // people on this PC only
  // A failure of socket, bind or listen closes whatever was opened and reports the port with the
  // errno text.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 8) != 0) {
    if (error) *error = "control port " + std::to_string(port) + ": " + std::strerror(errno);
    if (listener >= 0) close(listener);
    return false;
  }
  struct Peer {
    int fd;
    std::string pending;
  };
  std::vector<Peer> peers;
  while (!links.stop) {
    // fds[0] is the listener and fds[i] belongs to peers[i-1]. A peer accepted in this round is
    // appended after fds was built, so it is first polled next round and the mapping holds.
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (const Peer& p : peers) fds.push_back({p.fd, POLLIN, 0});
    // The 100 ms timeout lets the loop notice links.stop even when no client sends anything.
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) peers.push_back({fd, {}});
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Peer& p = peers[i - 1];
      char buf[4096];
      const ssize_t n = read(p.fd, buf, sizeof buf);
      // End of stream or a read error marks the peer with fd -1. It is removed only after the
      // loop, so indices into fds stay valid.
      if (n <= 0) {
        close(p.fd);
        p.fd = -1;
        continue;
      }
      p.pending.append(buf, static_cast<size_t>(n));
      // Complete lines are answered in arrival order. A tail without a newline stays in pending
      // for the next read, and a CR before the newline is dropped.
      for (size_t nl; (nl = p.pending.find('\n')) != std::string::npos;) {
        std::string line = p.pending.substr(0, nl);
        p.pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string answer = HandleCommand(line, store, server, links) + "\n";
        (void)!write(p.fd, answer.data(), answer.size());
      }
    }
    std::erase_if(peers, [](const Peer& p) { return p.fd < 0; });
  }
  for (const Peer& p : peers) close(p.fd);
  close(listener);
  return true;
}

}  // namespace simhost
