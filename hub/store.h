// The hub's master copy of the variable catalogue. Every node and the simulator interface
// write into it; when two writers disagree within 200 ms, the higher writer priority wins.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/catalogue.h"
#include "common/records.h"
#include "common/registry.h"

namespace hub {

using common::VarRecord;

inline constexpr int HUB_STORE_SIZE = 298;  // 0..296 and the unused 297
inline constexpr int64_t HoldMs = 200;
// After the store is built, every write is taken for this long.
inline constexpr int64_t StartWindowMs = 100;

extern std::array<VarRecord, HUB_STORE_SIZE> Store;
// Values of the two block variables: 262 airborne, 263 ground.
extern common::TrafficTable HubTrafficAirborne;
extern common::TrafficTable HubTrafficGround;

// Builds the store from the catalogue.
void InitStore();

// The hub's time source in milliseconds: a monotonic clock unless a test puts its own in
// (nullptr puts the monotonic clock back). The store's hold and start window and the
// relay's timing all read it.
using HubClock = int64_t (*)();
void SetHubClock(HubClock clock);
int64_t HubNowMs();

// Milliseconds since the store was built.
int64_t HubTick();

// Writer priority of a sender node.
int WriterPriority(int from);

// Priority-tested writes; true when the value was stored. An index above 297 ends the hub
// (9128), a type mismatch (9129).
bool SetHubInt(int index, int priority, int32_t value);
bool SetHubDouble(int index, int priority, double value);
bool SetHubString(int index, int priority, std::string_view value);  // at most 9 characters

// Direct writes: no priority test; WriterPriority and HoldUntil stay. False (nothing
// written) on a bad index or a type mismatch.
bool SetHubIntDirect(int index, int32_t value);
bool SetHubDoubleDirect(int index, double value);
bool SetHubStringDirect(int index, std::string_view value);

bool GoodIndex(int index, int type);
int32_t GetHubInt(int index);         // 0 when GoodIndex fails
double GetHubDouble(int index);       // 0.0 when GoodIndex fails
std::string GetHubString(int index);  // "" when GoodIndex fails

// Direct write of an integer variable, then SendVarToSim.
bool SetHubIntAndSend(int index, int32_t value);
// Sends one simulator-backed variable to the simulator interface (node 14).
bool SendVarToSim(int index);

// 16-bit bit sets: bit n of the low 16 bits; the upper half comes back 0.
void SetBit(int index, int n);
void ClearBit(int index, int n);

// A node's Update (header and entries, `length` bytes), applied entry by entry with the
// sender's priority. Returns the indexes whose value was stored.
std::vector<int> ParseStdUpdate(const uint8_t* message, size_t length);
// The SimUpdate for the simulator interface (class 1, type 2, From 2) holding those of
// `applied` that have a simulator index, with their stored values; returns their number
// (0: nothing to forward).
int ConvertIndicies(const std::vector<int>& applied, std::vector<uint8_t>& out);
// The same for a node's Update: every entry ParseStdUpdate read whose variable has a
// simulator index, with the value the node sent, whether the store took it or not. A write
// the store holds back for a higher-priority writer is still a command for the simulator,
// which reports the result back in its blocks. Entries without a simulator index are left
// out, since the simulator interface drops a message naming an index it does not know.
int ConvertIndicies(const uint8_t* message, size_t length, std::vector<uint8_t>& out);

}  // namespace hub
