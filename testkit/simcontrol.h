// A client of simhost's control socket (127.0.0.1, line based), for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class SimControl {
 public:
  explicit SimControl(uint16_t port = 9190);  // waits up to 5 s for simhost to listen
  ~SimControl();
  SimControl(const SimControl&) = delete;
  SimControl& operator=(const SimControl&) = delete;

  // One line out, one line back ("" when simhost is gone).
  std::string Ask(const std::string& line);
  // A little-endian value read from the offset memory.
  template <typename T>
  T Get(uint32_t offset) {
    T value{};
    GetBytes(offset, &value, sizeof value);
    return value;
  }
  // Writes `text` and its terminating NUL at the offset; simhost's answer ("ok").
  std::string SetText(uint32_t offset, std::string_view text);
  // Every write simhost received, as "0xOFFS SIZE HEX" lines.
  std::vector<std::string> Writes();

 private:
  void GetBytes(uint32_t offset, void* out, size_t size);
  std::string ReadLine();  // one line of an answer ("" when simhost is gone)
  int fd_ = -1;
};

}  // namespace testkit
