// The blocks the simulator interface polls from the simulator and sends to the hub, and
// the interface-wide state its threads share.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace siminterface {

// Block payload sizes (the messages add the 36-byte header and 4 zero bytes).
inline constexpr size_t Block10Size = 320;
inline constexpr size_t Block20Size = 152;
inline constexpr size_t Block30Size = 240;

// Copies of the last polled blocks (taken under the blocks' own lock).
std::array<uint8_t, Block20Size> LastBlock20();
std::array<uint8_t, Block30Size> LastBlock30();

// Console flags: "incoming" lists simulator writes and reports unknown indexes.
extern std::atomic<bool> IncomingFlag;

// Ends this copy in favour of a new one (the restart chain); see the shell.
void Restart();

// A text to the hub's log (class 1, type 14), while the hub is connected.
bool SendSysLog(std::string_view text);

}  // namespace siminterface
