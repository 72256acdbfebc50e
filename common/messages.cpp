#include "common/messages.h"

#include <atomic>

namespace common {

int32_t NextMessageSerial() {
  // Senders on several threads take serials; a lost or repeated one would look like loss
  // to the hub, so the step is atomic.
  static std::atomic<int32_t> serial{0};
  int32_t current = serial.load(std::memory_order_relaxed);
  int32_t next;
  do {
    next = (current + 1) % 1000;
  } while (!serial.compare_exchange_weak(current, next, std::memory_order_relaxed));
  return next;
}

}  // namespace common
