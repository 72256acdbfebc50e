/*
 * Talks to simhost's control socket over one TCP connection to loopback: a command line goes out,
 * and the answer is read byte by byte up to a newline. The constructor retries connecting for up
 * to 5 s. If every attempt fails, fd_ stays -1 and every call answers "". Get reads memory as hex,
 * SetText writes hex with a trailing NUL, and Writes gathers a many-line answer.
 */
#include "testkit/simcontrol.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "testkit/testkit.h"

namespace testkit {

SimControl::SimControl(uint16_t port) {
  WaitUntil(
      [&] {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
        close(fd_);
        fd_ = -1;
        return false;
      },
      std::chrono::seconds(5));
}

SimControl::~SimControl() {
  if (fd_ >= 0) close(fd_);
}

std::string SimControl::Ask(const std::string& line) {
  const std::string text = line + "\n";
  if (fd_ < 0 || write(fd_, text.data(), text.size()) < 0) return "";
  return ReadLine();
}

std::string SimControl::ReadLine() {
  std::string out;
  char c;
  while (fd_ >= 0 && read(fd_, &c, 1) == 1 && c != '\n') out += c;
  return out;
}

void SimControl::GetBytes(uint32_t offset, void* out, size_t size) {
  const std::string hex = Ask("get " + std::to_string(offset) + " " + std::to_string(size));
  auto* bytes = static_cast<uint8_t*>(out);
  // Two hex digits per byte: "2a00" for size 2 gives 0x2a and 0x00; a short answer leaves the
  // remaining bytes as they were, zero for Get.
  for (size_t i = 0; i < size && 2 * i + 1 < hex.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
}

std::string SimControl::SetText(uint32_t offset, std::string_view text) {
  char line[32];
  std::snprintf(line, sizeof line, "set 0x%04x ", offset);
  std::string command = line;
  for (char c : text) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(c));
    command += b;
  }
  // The appended "00" is the terminating NUL, so "hi" goes out as "686900".
  return Ask(command + "00");
}

std::vector<std::string> SimControl::Writes() {
  std::vector<std::string> lines;
  // The answer's further lines are read as they come: a line sent for each would be a
  // command of its own, whose answer the next question would then read.
  for (std::string l = Ask("writes"); l != "end" && !l.empty(); l = ReadLine()) lines.push_back(l);
  return lines;
}

}  // namespace testkit
