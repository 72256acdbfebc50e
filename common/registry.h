// The variable registry every node holds: a live table that the receiving thread fills
// from the hub's Update messages, and a reader copy that the program reads, refreshed
// from the live table under the system-wide "DATAMUTEX" when something has arrived.
// A node changes only integer variables, through SetCRi, which also tells the hub.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/catalogue.h"
#include "common/records.h"
#include "common/resource.h"

namespace common {

// One past the catalogue, like the hub's store: index 297 is checked, never written past.
inline constexpr int NODE_TABLE_SIZE = STD_VAR_COUNT + 1;
inline constexpr uint32_t LocalSetHoldMs = 250;

struct VarRecord {
  uint32_t LocalSetTick;  // ms tick of the last local SetCRi; 0 at start
  double DoubleValue;
  int32_t Index;
  int32_t Type;  // VarType*; -1 no catalogue entry
  int32_t IntValue;
  int32_t WriterPriority;  // the hub's store only
  int64_t HoldUntil;       // the hub's store only: hub tick (ms) until which lower writers wait
  int32_t SimIndex;        // -1 none
  int32_t SimKind;         // SimKind*
  char StringValue[10];    // NUL-terminated; "nill" once defined
};

struct SimMapEntry {
  int32_t SimKind;
  int32_t Index;
  uint8_t Used;
};

using VarTable = std::array<VarRecord, NODE_TABLE_SIZE>;

// The process's tables (one registry per process).
extern VarTable LiveTable;
extern VarTable ReaderCopy;
extern std::array<SimMapEntry, MAX_FSXS> SimIndexMap;
extern int HighestSimIndex;

// Traffic tables (variables 262 airborne and 263 ground), guarded by the "Traffic" lock.
extern TrafficTable AirborneTraffic;
extern TrafficTable GroundTraffic;
extern std::atomic<bool> AirborneTrafficNew;
extern std::atomic<bool> GroundTrafficNew;

// Process-wide flags. The shutdown flag is one-way: once set, the library's threads stop
// and each program ends its main loop.
extern std::atomic<bool> ShutdownFlag;
extern std::atomic<bool> ConnectedFlag;
extern std::atomic<bool> HubHeardFlag;

// The locks the registry uses; InitUdp (or CreateLibraryLocks) makes them.
extern ResourceHandle DataMutex;     // "DATAMUTEX", system-wide
extern ResourceHandle TrafficMutex;  // "Traffic", process-private

// Called for every stored Update entry with the live record; false is logged.
using DeliveryCallbackFn = bool (*)(const VarRecord* record);
void SetDeliveryCallback(DeliveryCallbackFn callback);

// Builds the catalogue; returns 293.
int InitDB();
void InitEntry(int index, int type, int simIndex, int simKind);

int32_t GetCRi(int index);
double GetCRd(int index);
const char* GetCRc(int index);  // valid until the next refresh; "" on any failure

// Writes an integer variable here and sends it to the hub. Always false, as callers
// have always been told.
bool SetCRi(int index, int32_t value);
// As SetCRi; with writeReaderCopy false the program's own reads keep the old value
// until the next refresh after a received update.
bool SetCRiLocal(int index, int32_t value, bool writeReaderCopy);
// Option bits of one variable, written with the reader copy updated at once.
void SetLocalBit(int index, int bit);
void ClearLocalBit(int index, int bit);

void StampLocalSet(int index);
bool IsLocalSetRecent(const VarRecord& record);

void FreshenCopy();
bool ValidateAndFreshen(int index);

// Files one received Update (header and entries, `length` bytes in all) into the live table.
void ParseStdUpdate(const uint8_t* message, size_t length);

bool GetTrafficResource(const char* caller);
void ReleaseTrafficResource(const char* caller);

// Millisecond tick, as LocalSetTick holds it: the steady clock unless a source is set
// (tests hold time still with one; null returns to the clock).
uint32_t TickCount();
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

}  // namespace common
