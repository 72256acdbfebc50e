// The simulator side's offset memory: 64 KiB of little-endian values that the simulator
// link reads and writes by byte offset. Thread-safe; every access copies.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace platform::fsuipc {

inline constexpr size_t OffsetSpace = 65536;

class OffsetStore {
 public:
  // False (nothing copied) when the range leaves the 64 KiB.
  bool Read(uint32_t offset, void* destination, uint32_t size) const {
    if (!Fits(offset, size)) return false;
    std::lock_guard lock(mutex_);
    std::memcpy(destination, bytes_.data() + offset, size);
    return true;
  }
  bool Write(uint32_t offset, const void* source, uint32_t size) {
    if (!Fits(offset, size)) return false;
    std::lock_guard lock(mutex_);
    std::memcpy(bytes_.data() + offset, source, size);
    return true;
  }
  template <typename T>
  T Get(uint32_t offset) const {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    Read(offset, &value, sizeof value);
    return value;
  }
  template <typename T>
  void Set(uint32_t offset, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Write(offset, &value, sizeof value);
  }

 private:
  static bool Fits(uint32_t offset, uint32_t size) { return static_cast<uint64_t>(offset) + size <= OffsetSpace; }
  mutable std::mutex mutex_;
  std::array<uint8_t, OffsetSpace> bytes_{};
};

}  // namespace platform::fsuipc
