/*
 * Holds the hub's master table of variables and applies writes to it. Typed setters check the
 * index and type (either failure calls ExitCode), then a priority test with a hold time decides
 * whether the value lands. Direct setters skip that test and only refuse bad input. ParseStdUpdate
 * and the message form of ConvertIndicies both read a node's Update through WalkUpdate, so they
 * see the same entries; the other ConvertIndicies rebuilds a SimUpdate from stored values.
 * InitStore must run first: it copies the catalogue and sets the start time that HubTick measures
 * from.
 */
#include "hub/store.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "common/log.h"
#include "hub/server.h"

namespace hub {

using namespace common;

std::array<VarRecord, HUB_STORE_SIZE> Store;
TrafficTable HubTrafficAirborne;
TrafficTable HubTrafficGround;

namespace {

// Set by InitStore; until then it is 0, so HubTick returns the raw clock.
std::atomic<int64_t> g_StartMs{0};
// Atomic so that a test can swap the clock with SetHubClock while other threads read it.
std::atomic<HubClock> g_Clock{nullptr};
// Log-once flags: exchange(true) returns false only for the first caller, so each message is
// written at most once per run.
std::atomic<bool> g_GoodIndexLogged{false};
std::atomic<bool> g_RangeLogged{false};

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool InRange(int index) { return index >= 0 && index < HUB_STORE_SIZE; }

// The priority test: taken in the start window, by an equal or higher writer, or once the
// hold of the last higher writer has passed.
bool PriorityAllows(VarRecord& r, int priority) {
  // Example with HoldMs 200: priority 20 writes at t=1000, giving HoldUntil 1200. Priority 11 at
  // t=1150 is refused. At t=1201 it is taken and becomes the holder with priority 11. Any write
  // before t=100 is taken.
  const int64_t t = HubTick();
  if (!(t < StartWindowMs || priority >= r.WriterPriority || r.HoldUntil < t)) return false;
  // Every accepted write resets the holder, so a lower writer taking over after the hold also
  // lowers the bar for the next write.
  r.WriterPriority = priority;
  r.HoldUntil = t + HoldMs;
  return true;
}

// Index and type of a typed setter; a mismatch is a programming fault and ends the hub.
VarRecord& CheckedRecord(int index, int32_t type, const char* rangeLine, const char* typeLine) {
  if (!InRange(index)) {
    WriteLog(rangeLine);
    ExitCode(9128);
  }
  VarRecord& r = Store[static_cast<size_t>(index)];
  if (r.Type != type) {
    WriteLog(typeLine);
    ExitCode(9129);
  }
  return r;
}

// Keeps at most 9 characters: a 12-character value keeps its first 9. The rest of the field is
// zeroed, so the field is always terminated.
void CopyText(char (&field)[10], std::string_view value) {
  const size_t n = std::min(value.size(), sizeof field - 1);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, value.data(), n);
  field[n] = '\0';
}

// Returns null where CheckedRecord would end the hub.
VarRecord* DirectRecord(int index, int32_t type) {
  if (!InRange(index) || Store[static_cast<size_t>(index)].Type != type) return nullptr;
  return &Store[static_cast<size_t>(index)];
}

}  // namespace

void SetHubClock(HubClock clock) { g_Clock = clock; }

int64_t HubNowMs() {
  const HubClock clock = g_Clock.load();
  return clock ? clock() : SteadyMs();
}

int64_t HubTick() { return HubNowMs() - g_StartMs.load(); }

void InitStore() {
  common::InitDB();
  // LiveTable must hold at least HUB_STORE_SIZE rows.
  for (size_t i = 0; i < Store.size(); ++i) Store[i] = common::LiveTable[i];
  Store[STD_VAR_COUNT].Type = 0;  // no catalogue row: every typed write fails its check
  HubTrafficAirborne = {};
  HubTrafficGround = {};
  // Set last, so the start window opens only once the store is complete.
  g_StartMs = HubNowMs();
}

// Maps the header's From node to a priority. Unlisted nodes get 0, which wins only in the start
// window or after the current hold has passed. Nodes 7 and 21 rank highest at 25.
int WriterPriority(int from) {
  switch (from) {
    case 2:
      return 20;
    case 3:
    case 4:
    case 5:
    case 6:
    case 16:
    case 17:
    case 18:
    case 20:
      return 11;
    case 7:
    case 21:
      return 25;
    case 14:
      return 10;
    case 23:
      return 21;
    default:
      return 0;
  }
}

bool SetHubInt(int index, int priority, int32_t value) {
  VarRecord& r = CheckedRecord(index, VarTypeInt, "Exit Int 9128\n", "Exit int 9129\n");
  if (!PriorityAllows(r, priority)) return false;
  r.IntValue = value;
  return true;
}

bool SetHubDouble(int index, int priority, double value) {
  VarRecord& r = CheckedRecord(index, VarTypeDouble, "Exit Double 9128\n", "Exit double 9129\n");
  if (!PriorityAllows(r, priority)) return false;
  r.DoubleValue = value;
  return true;
}

bool SetHubString(int index, int priority, std::string_view value) {
  VarRecord& r = CheckedRecord(index, VarTypeText, "Exit 9128\n", "Exit 9129\n");
  if (!PriorityAllows(r, priority)) return false;
  CopyText(r.StringValue, value);
  return true;
}

bool SetHubIntDirect(int index, int32_t value) {
  VarRecord* r = DirectRecord(index, VarTypeInt);
  // The pointer converts to bool, so the result is true only when the value was written.
  if (r) r->IntValue = value;
  return r;
}

bool SetHubDoubleDirect(int index, double value) {
  VarRecord* r = DirectRecord(index, VarTypeDouble);
  if (r) r->DoubleValue = value;
  return r;
}

bool SetHubStringDirect(int index, std::string_view value) {
  VarRecord* r = DirectRecord(index, VarTypeText);
  if (r) CopyText(r->StringValue, value);
  return r;
}

// Both failure kinds share one flag, so only the first failure of either kind is logged.
bool GoodIndex(int index, int type) {
  if (!InRange(index)) {
    if (!g_GoodIndexLogged.exchange(true)) WriteLogF("GoodIndex - Invalid index: %d\n", index);
    return false;
  }
  if (Store[static_cast<size_t>(index)].Type != type) {
    if (!g_GoodIndexLogged.exchange(true)) WriteLogF("GoodIndex() - VarTypeMismatch. Index: %d\n", index);
    return false;
  }
  return true;
}

int32_t GetHubInt(int index) { return GoodIndex(index, VarTypeInt) ? Store[static_cast<size_t>(index)].IntValue : 0; }

double GetHubDouble(int index) {
  return GoodIndex(index, VarTypeDouble) ? Store[static_cast<size_t>(index)].DoubleValue : 0.0;
}

std::string GetHubString(int index) {
  return GoodIndex(index, VarTypeText) ? std::string(Store[static_cast<size_t>(index)].StringValue) : std::string();
}

// Skips the priority test and leaves WriterPriority and HoldUntil alone. It returns true even when
// the send does not happen.
bool SetHubIntAndSend(int index, int32_t value) {
  if (!GoodIndex(index, VarTypeInt)) return false;
  Store[static_cast<size_t>(index)].IntValue = value;
  SendVarToSim(index);
  return true;
}

bool SendVarToSim(int index) {
  if (!IsConnected(NodeSimInterface) || !InRange(index)) return false;
  const VarRecord& r = Store[static_cast<size_t>(index)];
  // A negative SimIndex marks a variable the simulator does not know.
  if (r.SimIndex < 0) return false;
  std::vector<uint8_t> out;
  // Builds a one-entry SimUpdate from the stored value. A text variable yields 0 entries, because
  // only int and double rows are appended.
  if (ConvertIndicies({index}, out) != 1) {
    ConsolePrint("Attempt to send invalid datga type to FSX\n");
    return false;
  }
  UDPSend(NodeSimInterface, out.data(), out.size());
  return true;
}

namespace {
void ChangeBit(int index, int n, bool set, const char* overflowLine, int exitCode) {
  if (n < 0 || n >= 32) {
    ConsolePrint("%s", overflowLine);
    WriteLog(overflowLine);
    ExitCode(exitCode);
  }
  if (!InRange(index)) return;
  // Only the low 16 bits survive: with IntValue 0x12345, SetBit(i, 0) stores 0x2345. Bits 16 to 31
  // pass the check but change nothing.
  uint16_t bits = static_cast<uint16_t>(Store[static_cast<size_t>(index)].IntValue);
  if (n < 16) bits = set ? static_cast<uint16_t>(bits | (1u << n)) : static_cast<uint16_t>(bits & ~(1u << n));
  Store[static_cast<size_t>(index)].IntValue = bits;
}
}  // namespace

void SetBit(int index, int n) { ChangeBit(index, n, true, "SetBit() - Bit count exceeded\n", 2217); }
void ClearBit(int index, int n) { ChangeBit(index, n, false, "ClearBit() - Bit count exceeded\n", 2218); }

namespace {

// Wire width of a value by row type. 0 means the walk cannot tell where the next entry starts.
size_t ValueWidth(const VarRecord& r) {
  return r.Type == VarTypeDouble ? 8 : r.Type == VarTypeText ? 10 : r.Type == VarTypeInt ? 4 : 0;
}

// Where and why a walk stopped. entry is the zero-based position in the message.
struct WalkEnd {
  enum Kind { Done, BadIndex, BadType } kind = Done;
  int32_t entry = 0;
  int32_t index = 0;
};

// Visits the entries of an Update in order as far as they can be read; `visit(index, value)`
// gets each entry whose index and type are good. Count is only a claim: the datagram's length
// bounds the walk. The store and the forwarding to the simulator walk the same entries.
template <typename Visit>
WalkEnd WalkUpdate(const MsgHeader& h, const uint8_t* message, size_t length, Visit visit) {
  // Callers guarantee length >= sizeof(MsgHeader), so offset never passes length and the unsigned
  // subtractions below give the bytes left.
  size_t offset = sizeof h;
  for (int32_t entry = 0; entry < h.Count; ++entry) {
    int32_t index;
    // Example: Count 3, but the datagram holds the header and one int entry. That entry is
    // visited, then only 0 bytes remain, so the walk ends as Done.
    if (length - offset < sizeof index) break;
    std::memcpy(&index, message + offset, sizeof index);
    offset += sizeof index;
    if (index < 0 || index >= STD_VAR_COUNT + 1) return {WalkEnd::BadIndex, entry, index};
    const size_t width = ValueWidth(Store[static_cast<size_t>(index)]);
    // The entries before this one have already been visited, and the walk cannot resync past an
    // entry of unknown width.
    if (width == 0) return {WalkEnd::BadType, entry, index};
    if (length - offset < width) break;
    visit(index, message + offset);
    offset += width;
  }
  return {};
}

}  // namespace

std::vector<int> ParseStdUpdate(const uint8_t* message, size_t length) {
  std::vector<int> applied;
  if (length < sizeof(MsgHeader)) return applied;
  MsgHeader h;
  std::memcpy(&h, message, sizeof h);
  // Every entry of one message is written with the same sender priority.
  const int priority = WriterPriority(h.From);
  const WalkEnd end = WalkUpdate(h, message, length, [&](int index, const uint8_t* value) {
    VarRecord& r = Store[static_cast<size_t>(index)];
    if (index == VarSystemErrorCode && h.To == NodeHub) {
      WriteLogF("ParseStdUpdate() - Sys Error sent by %d\n", h.From);
    }
    bool stored;
    if (r.Type == VarTypeDouble) {
      double d;
      std::memcpy(&d, value, sizeof d);
      stored = SetHubDouble(index, priority, d);
    } else if (r.Type == VarTypeText) {
      char text[10];
      std::memcpy(text, value, sizeof text);
      // A sender may fill all 10 bytes without a terminator; strnlen bounds the length, and
      // CopyText then keeps 9.
      stored = SetHubString(index, priority, std::string_view(text, strnlen(text, sizeof text)));
    } else {
      int32_t v;
      std::memcpy(&v, value, sizeof v);
      stored = SetHubInt(index, priority, v);
      if (index == VarSystemErrorCode) {
        // This logs r.IntValue, the stored value, which is the earlier value when the priority
        // test refused the write.
        WriteLogF("ParseStdUpdate() - System Error Code Received: %d\n", r.IntValue);
      }
    }
    // Indexes are kept in message order; an index repeated in one message appears once for each
    // accepted write.
    if (stored) applied.push_back(index);
  });
  // Entries before the bad one stay applied and are returned.
  if (end.kind == WalkEnd::BadIndex) {
    // The rest of the message goes with it; the hub never stops for what a node sent.
    if (!g_RangeLogged.exchange(true)) {
      WriteLogF("ParseStdUpdate() - Index out of range. Ct: %d i: %d Index %d\n", h.Count, end.entry, end.index);
    }
  } else if (end.kind == WalkEnd::BadType) {
    WriteLogF("ParseStdUpdate() - Unknown datatype: %d. Index: %d\n", Store[static_cast<size_t>(end.index)].Type,
              end.index);
  }
  return applied;
}

namespace {

// Appends one simulator entry (the simulator index, then the value as wide as the row's
// type); only numbers cross to the simulator.
bool AppendSimEntry(const VarRecord& r, const uint8_t* value, std::vector<uint8_t>& out) {
  // Text rows and rows without a simulator index are left out and not counted.
  if (r.SimIndex < 0 || (r.Type != VarTypeInt && r.Type != VarTypeDouble)) return false;
  const int32_t simIndex = r.SimIndex;
  const auto* p = reinterpret_cast<const uint8_t*>(&simIndex);
  out.insert(out.end(), p, p + sizeof simIndex);
  // The value bytes are copied as they stand, in the sender's or the store's byte order.
  out.insert(out.end(), value, value + ValueWidth(r));
  return true;
}

// Writes the header over the zeroed space reserved at the front of out. Length counts that header:
// one int entry makes sizeof(MsgHeader) plus 8 bytes.
int FinishSimUpdate(int count, std::vector<uint8_t>& out) {
  MsgHeader sim{};
  sim.MsgClass = MsgClassData;
  sim.MsgType = MsgTypeSimUpdate;
  sim.Count = count;
  sim.Length = static_cast<int32_t>(out.size());
  sim.Version = ProtocolVersion;
  sim.From = NodeHub;
  std::memcpy(out.data(), &sim, sizeof sim);
  return count;
}

}  // namespace

int ConvertIndicies(const uint8_t* message, size_t length, std::vector<uint8_t>& out) {
  // Header room is reserved first, so a message too short to parse still leaves a zeroed
  // header-sized buffer and returns 0.
  out.assign(sizeof(MsgHeader), 0);
  if (length < sizeof(MsgHeader)) return 0;
  MsgHeader h;
  std::memcpy(&h, message, sizeof h);
  int count = 0;
  WalkUpdate(h, message, length, [&](int index, const uint8_t* value) {
    if (AppendSimEntry(Store[static_cast<size_t>(index)], value, out)) ++count;
  });
  return FinishSimUpdate(count, out);
}

int ConvertIndicies(const std::vector<int>& applied, std::vector<uint8_t>& out) {
  out.assign(sizeof(MsgHeader), 0);
  int count = 0;
  for (int index : applied) {
    // Out-of-range indexes are skipped without a log.
    if (!InRange(index)) continue;
    const VarRecord& r = Store[static_cast<size_t>(index)];
    // Int and text rows both point at IntValue here; AppendSimEntry then drops the text rows.
    const void* value = r.Type == VarTypeDouble ? static_cast<const void*>(&r.DoubleValue) : &r.IntValue;
    if (AppendSimEntry(r, static_cast<const uint8_t*>(value), out)) ++count;
  }
  return FinishSimUpdate(count, out);
}

}  // namespace hub
