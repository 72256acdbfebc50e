#include "common/registry.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/nodelink.h"

namespace common {

VarTable LiveTable;
VarTable ReaderCopy;
std::array<SimMapEntry, MAX_FSXS> SimIndexMap;
int HighestSimIndex = 0;

TrafficTable AirborneTraffic;
TrafficTable GroundTraffic;
std::atomic<bool> AirborneTrafficNew{false};
std::atomic<bool> GroundTrafficNew{false};

std::atomic<bool> ShutdownFlag{false};
std::atomic<bool> ConnectedFlag{false};
std::atomic<bool> HubHeardFlag{false};

ResourceHandle DataMutex = nullptr;
ResourceHandle TrafficMutex = nullptr;

namespace {

std::atomic<bool> g_CatalogueReady{false};
std::atomic<bool> g_Changed{true};  // the first read copies the whole live table
std::atomic<DeliveryCallbackFn> g_DeliveryCallback{nullptr};

// Log-once latches, one per message that a flood must not repeat.
struct Once {
  std::atomic<bool> done{false};
  bool First() { return !done.exchange(true); }
};
Once g_OnceGetCRi, g_OnceGetCRd, g_OnceGetCRc, g_OnceValidateHigh, g_OnceValidate297, g_OnceSetCRi, g_OnceNullMutex,
    g_OnceRange, g_OnceType, g_OnceTraffic, g_OnceTruncated, g_OnceDataLock;

constexpr char kEmpty[] = "";

bool OutOfRange(int index) { return static_cast<unsigned>(index) > static_cast<unsigned>(STD_VAR_COUNT); }

void Alarm(int16_t alarmClass, const char* text) { SendAlarmText(alarmClass, text); }

// The live table is written by the receiving thread and by SetCRi; both hold DATAMUTEX
// only while they do, so a refresh never copies half a message and never waits on
// anything but a table change.
bool LockLiveTable(const char* caller) {
  if (!DataMutex) return false;
  return GetResource(DataMutex, caller);
}

void CallDelivery(const VarRecord& record, const MsgHeader& header) {
  DeliveryCallbackFn callback = g_DeliveryCallback.load();
  if (!callback || callback(&record)) return;
  const char* kind = record.Type == VarTypeDouble ? "Double" : record.Type == VarTypeText ? "Char" : "Int";
  const std::string alarm = std::string("Delivery Call Back (") + kind + ") Error";
  Alarm(record.Type == VarTypeInt ? AlarmBadMessage : AlarmFault, alarm.c_str());
  WriteLogF("ParseStdUpdate() - DeliveryCallback(%s) failed\n", kind);
  LogMsgHeader(header, (std::string("ParseStdUpdate(") + kind + ")").c_str());
}

// Width of an entry's value by catalogue type; 0 for a type that carries none.
size_t ValueWidth(int32_t type) {
  switch (type) {
    case VarTypeDouble:
      return sizeof(double);
    case VarTypeText:
      return sizeof(VarRecord::StringValue);
    case VarTypeInt:
      return sizeof(int32_t);
    case VarTypeBlock:
      return sizeof(TrafficTable);
    default:
      return 0;
  }
}

std::atomic<TickSource> g_TickSource{nullptr};  // null: the steady clock

}  // namespace

void SetTickSource(TickSource source) { g_TickSource = source; }

uint32_t TickCount() {
  if (TickSource source = g_TickSource.load()) return source();
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetDeliveryCallback(DeliveryCallbackFn callback) { g_DeliveryCallback = callback; }

void InitEntry(int index, int type, int simIndex, int simKind) {
  if (simIndex >= MAX_FSXS) {
    WriteLog("InitEntry() - FsxIndex >= MAX_FSXS. Exiting\n");
    ExitCode(100);
  }
  if (index >= STD_VAR_COUNT || index < 0) {
    WriteLog("InitEntry() - Index >= STD_VAR_COUNT\n");
    ExitCode(100);
  }
  VarRecord& r = LiveTable[static_cast<size_t>(index)];
  if (r.Type >= 0) WriteLogF("InitEntry() - Duplicate Index: %d\n", index);
  r = VarRecord{};
  r.Type = type;
  r.SimKind = simKind;
  r.Index = index;
  r.SimIndex = simIndex;
  std::memcpy(r.StringValue, "nill", 5);
  if (simIndex >= 0) {
    SimMapEntry& e = SimIndexMap[static_cast<size_t>(simIndex)];
    if (!e.Used) {
      e.Used = 1;
      if (simIndex > HighestSimIndex) HighestSimIndex = simIndex;
    }
    e.SimKind = simKind;  // a later row sharing the index owns the entry
    e.Index = index;
  }
}

int InitDB() {
  SimIndexMap = {};
  HighestSimIndex = 0;
  for (size_t i = 0; i < LiveTable.size(); ++i) {
    LiveTable[i] = VarRecord{};
    LiveTable[i].Index = static_cast<int32_t>(i);
    LiveTable[i].Type = VarTypeNone;
    LiveTable[i].SimIndex = -1;
    LiveTable[i].SimKind = SimKindNone;
  }
  for (int16_t index : CatalogueDefinitionOrder) {
    const CatalogueRow& row = CatalogueRows[static_cast<size_t>(index)];
    InitEntry(index, row.type, row.simIndex, row.simKind);
  }
  for (const CatalogueRow& row : CatalogueRows) {
    VarRecord& r = LiveTable[static_cast<size_t>(row.index)];
    if (row.type == VarTypeInt) r.IntValue = static_cast<int32_t>(row.defaultNumber);
    if (row.type == VarTypeDouble) r.DoubleValue = row.defaultNumber;
    if (row.type == VarTypeText && row.defaultText) {
      std::snprintf(r.StringValue, sizeof r.StringValue, "%s", row.defaultText);
    }
  }
  ReaderCopy = LiveTable;
  g_CatalogueReady = true;
  return CATALOGUE_ENTRY_COUNT + 1;
}

void FreshenCopy() {
  if (ShutdownFlag || !g_Changed) return;
  if (!DataMutex) {
    if (g_OnceNullMutex.First()) {
      Alarm(AlarmFault, "Data Mutex is NULL");
      WriteLog("FreshenCopy() - DataMutex is NULL\n");
    }
    ShutdownFlag = true;
    return;
  }
  if (!GetResourceNoTimeout(DataMutex, "FreshenCopy")) {
    WriteLog("FreshenCopy() - Wait Failed\n");
    ShutdownFlag = true;
    return;
  }
  // Cleared before the copy: an entry filed from now on raises it again.
  g_Changed = false;
  ReaderCopy = LiveTable;
  if (!ReleaseResource(DataMutex, "FreshenCopy")) {
    Alarm(AlarmFault, "Freshen Copy Mutex Error (2)");
    WriteLog("FreshenCopy() - Mutex release error. Exiting\n");
    ExitCode(100);
  }
}

bool ValidateAndFreshen(int index) {
  if (OutOfRange(index)) {
    if (g_OnceValidateHigh.First()) {
      Alarm(AlarmFault, "Invalid Index (5)");
      WriteLogF("ValidateAndFreshen() - Invalid index: %d\n", index);
    }
    ShutdownFlag = true;
    return false;
  }
  FreshenCopy();
  if (index == STD_VAR_COUNT) {
    if (g_OnceValidate297.First()) {
      Alarm(AlarmFault, "Index Error (6)");
      WriteLogF("ValidateAndFreshen() - Index error: %d\n", index);
    }
    return false;
  }
  return true;
}

namespace {

// The steps every read shares; null when the read must answer 0 or "".
const VarRecord* ReadRecord(int index, int32_t wantType, Once& once, const char* op, const char* rangeAlarm,
                            const char* mismatchAlarm) {
  if (OutOfRange(index)) {
    if (once.First()) {
      if (rangeAlarm) Alarm(AlarmFault, rangeAlarm);
      WriteLogF("%s() - Invalid index: %d\n", op, index);
    }
    ShutdownFlag = true;
    return nullptr;
  }
  if (!g_CatalogueReady || !ValidateAndFreshen(index)) return nullptr;
  const VarRecord& r = ReaderCopy[static_cast<size_t>(index)];
  if (r.Type != wantType) {
    Alarm(AlarmBadMessage, mismatchAlarm);
    if (wantType == VarTypeText) {
      WriteLogF("GetCRc() - Data type mismatch (%d) for index: %d\n", r.Type, index);
    } else {
      WriteLogF("%s() - Data type mismatch for index: %d\n", op, index);
    }
    return nullptr;
  }
  return &r;
}

}  // namespace

int32_t GetCRi(int index) {
  const VarRecord* r = ReadRecord(index, VarTypeInt, g_OnceGetCRi, "GetCRi", nullptr, "Data Type Mismatch (4)");
  return r ? r->IntValue : 0;
}

double GetCRd(int index) {
  const VarRecord* r =
      ReadRecord(index, VarTypeDouble, g_OnceGetCRd, "GetCRd", "Get CRd() Invalid Index", "Data Type Mismatch (2)");
  return r ? r->DoubleValue : 0.0;
}

const char* GetCRc(int index) {
  const VarRecord* r =
      ReadRecord(index, VarTypeText, g_OnceGetCRc, "GetCRc", "Invalid Index (11)", "Data Type Mismatch(8)");
  return r ? r->StringValue : kEmpty;
}

void StampLocalSet(int index) {
  if (OutOfRange(index)) return;
  LiveTable[static_cast<size_t>(index)].LocalSetTick = TickCount();
}

bool IsLocalSetRecent(const VarRecord& record) { return TickCount() - record.LocalSetTick < 251; }

bool SetCRiLocal(int index, int32_t value, bool writeReaderCopy) {
  if (OutOfRange(index)) {
    if (g_OnceSetCRi.First()) WriteLogF("SetCRi() - Invalid index: %d\n", index);
    ShutdownFlag = true;
    return false;
  }
  const size_t i = static_cast<size_t>(index);
  if (!ConnectedFlag) {
    ReaderCopy[i].IntValue = value;  // this program sees it; the hub does not
    return false;
  }
  if (!g_CatalogueReady || !ValidateAndFreshen(index)) return false;
  if (ReaderCopy[i].Type != VarTypeInt) {
    Alarm(AlarmBadMessage, "Data Type Mismatch (5)");
    WriteLogF("SetCRi() - Data type mismatch for index: %d. Var Type: %d\n", index, ReaderCopy[i].Type);
    return false;
  }
  if (writeReaderCopy) ReaderCopy[i].IntValue = value;
  if (LockLiveTable("SetCRi")) {
    StampLocalSet(index);
    LiveTable[i].IntValue = value;
    ReleaseResource(DataMutex, "SetCRi");
  }

  IntUpdateMessage msg{};
  msg.header.MsgClass = MsgClassData;
  msg.header.MsgType = MsgTypeUpdate;
  msg.header.Count = 1;
  msg.header.From = OwnNodeId();
  msg.index = index;
  msg.value = value;
  SendUpdateMessage(&msg, sizeof msg);
  return false;
}

bool SetCRi(int index, int32_t value) { return SetCRiLocal(index, value, true); }

void SetLocalBit(int index, int bit) {
  if (bit < 0 || bit > 31) return;
  SetCRiLocal(index, static_cast<int32_t>(static_cast<uint32_t>(GetCRi(index)) | (1u << bit)), true);
}

void ClearLocalBit(int index, int bit) {
  if (bit < 0 || bit > 31) return;
  SetCRiLocal(index, static_cast<int32_t>(static_cast<uint32_t>(GetCRi(index)) & ~(1u << bit)), true);
}

bool GetTrafficResource(const char* caller) { return GetResource(TrafficMutex, caller); }
void ReleaseTrafficResource(const char* caller) { ReleaseResource(TrafficMutex, caller); }

namespace {

// The traffic tables have a lock of their own; they are copied outside DATAMUTEX so that a
// program thread holding "Traffic" while it reads a variable can never wait on this thread.
void CopyTrafficBlocks(const uint8_t* airborne, const uint8_t* ground) {
  if (!GetTrafficResource("ParseStdUpdate(1)")) {
    // A program thread held the tables too long: this copy is dropped, and the next update
    // brings the traffic again. Stopping would end the node's link for good.
    if (g_OnceTraffic.First()) {
      WriteLog("GetResource() failed; traffic update dropped\n");
      Alarm(AlarmFault, "Get Resource Failed (3)");
    }
    return;
  }
  if (airborne) {
    std::memcpy(&AirborneTraffic, airborne, sizeof(TrafficTable));
    AirborneTrafficNew = true;
  }
  if (ground) {
    std::memcpy(&GroundTraffic, ground, sizeof(TrafficTable));
    GroundTrafficNew = true;
  }
  ReleaseTrafficResource("ParseStdUpdate(1)");
}

}  // namespace

void ParseStdUpdate(const uint8_t* message, size_t length) {
  if (ShutdownFlag) return;
  HubHeardFlag = true;
  if (length < sizeof(MsgHeader)) return;
  MsgHeader header;
  std::memcpy(&header, message, sizeof header);

  if (!LockLiveTable("ParseStdUpdate")) {
    if (g_OnceDataLock.First()) WriteLog("ParseStdUpdate() - Unable to lock the data table; update dropped\n");
    return;
  }
  // The records to hand to the delivery callback, as each entry left them. The callback runs
  // only after DATAMUTEX is released: a slow one must not stall the readers of every program.
  std::vector<VarRecord> delivered;
  const uint8_t* airborneBlock = nullptr;  // the last traffic tables the message carries
  const uint8_t* groundBlock = nullptr;
  const bool wantDelivery = g_DeliveryCallback.load() != nullptr;
  const uint32_t now = TickCount();  // one time for the whole message
  size_t offset = sizeof(MsgHeader);
  bool truncated = false;
  for (int32_t entry = 0; entry < header.Count; ++entry) {
    int32_t index;
    if (length - offset < sizeof index) {
      truncated = true;
      break;
    }
    std::memcpy(&index, message + offset, sizeof index);
    offset += sizeof index;

    if (header.To == NodeHub && index == VarSystemErrorCode) {
      WriteLogF("ParseStdUpdate() - Sys Error sent by %d\n", header.From);
    }
    // A bad index leaves the entry's width unknown, so the rest of the message is dropped
    // with it. Never a shutdown: a node does not stop for what a peer sent.
    if (index < 0 || index >= STD_VAR_COUNT) {
      if (g_OnceRange.First()) {
        char text[112];
        std::snprintf(text, sizeof text, "ParseStdUpdate() - Index out of range. Ct: %d i: %d Index %d", header.Count,
                      entry, index);
        Alarm(AlarmFault, text);
        LogMsgHeader(header, "ParseStdUpdate");
      }
      LogDropped("index", "ParseStdUpdate() - Index out of range. Ct: %d i: %d Index %d; rest of the update dropped",
                 header.Count, entry, index);
      break;
    }
    VarRecord& r = LiveTable[static_cast<size_t>(index)];
    const size_t width = ValueWidth(r.Type);
    if (width == 0) {
      if (g_OnceType.First()) {
        Alarm(AlarmFault, "Parse Std Update (2)");
        LogMsgHeader(header, "ParseStdUpdate(2)");
      }
      LogDropped("type", "ParseStdUpdate() - Unknown datatype: %d. Index: %d; rest of the update dropped", r.Type,
                 index);
      break;
    }
    if (length - offset < width) {
      truncated = true;
      break;
    }
    const uint8_t* value = message + offset;
    offset += width;

    if (r.Type == VarTypeBlock) {
      // Copied once DATAMUTEX is let go: a reader holding "Traffic" may be waiting for it.
      (index == VarTrafficAirborne ? airborneBlock : groundBlock) = value;
      continue;
    }

    if (now - r.LocalSetTick > LocalSetHoldMs) {  // a local write wins for 250 ms
      switch (r.Type) {
        case VarTypeDouble:
          std::memcpy(&r.DoubleValue, value, sizeof(double));
          break;
        case VarTypeText:
          std::memcpy(r.StringValue, value, sizeof r.StringValue);
          r.StringValue[sizeof r.StringValue - 1] = '\0';
          break;
        default:
          std::memcpy(&r.IntValue, value, sizeof(int32_t));
          if (index == VarSystemErrorCode) {
            Alarm(AlarmFault, "System Error Received");
            WriteLogF("ParseStdUpdate() - System Error Code Received: %d\n", r.IntValue);
          }
          break;
      }
    }
    g_Changed = true;
    if (wantDelivery) delivered.push_back(r);
  }
  ReleaseResource(DataMutex, "ParseStdUpdate");
  if (airborneBlock || groundBlock) CopyTrafficBlocks(airborneBlock, groundBlock);
  for (const VarRecord& record : delivered) CallDelivery(record, header);
  // Entries that run past the datagram: what came before is kept, the rest is dropped.
  if (truncated && g_OnceTruncated.First()) {
    WriteLogF("ParseStdUpdate() - Update from %d runs past its %zu bytes (Count %d); rest dropped\n", header.From,
              length, header.Count);
  }
}

}  // namespace common
