// Any datagram on the master's socket: a task number is given only for "done " and 1 to 5
// digits, and it is always within the task numbers a master hands out.
#include <cstdint>
#include <string_view>

#include "sound/children.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const auto task = sound::ParseDoneMessage(message);
  if (task && (*task < 0 || *task > sound::MaxTaskNumber || size < 6 || size > 10 || !message.starts_with("done ")))
    __builtin_trap();
  return 0;
}
