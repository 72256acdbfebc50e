/*
 * Polls the simulator through the offset client and forwards what it reads to the hub. The poll
 * thread runs PollPass, which turns through three phases. Each phase reads one block (Block10,
 * Block20 or Block30) into a scratch array with ReadGroup, stores it under g_BlocksMutex and sends
 * it. Each pass then checks the simulator's flight plan file and reports a new plan. A traffic
 * thread reads the air and ground TCAS tables about once a second, compacts them and leaves them
 * in messages under the "TrafficMutex" lock, and PollPass sends one of those every sixth pass. An
 * optional thread broadcasts a short remote record every 200 ms.
 */
#include "siminterface/polling.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/messages.h"
#include "common/resource.h"
#include "siminterface/fsuipc.h"
#include "siminterface/hublink.h"
#include "siminterface/simplan.h"
#include "siminterface/simwrites.h"

namespace siminterface {

using namespace common;

// Read by the poll thread: udpInterval before each pass, udpWait after every third, and the
// switches that fill block bytes 106 and 236.
PollOptions Polling;
// While true, every pass prints one flaps line from the last Block20.
std::atomic<bool> FlapsInfoFlag{false};
std::atomic<bool> IncomingFlag{false};

namespace {

// One queued read: `size` bytes from simulator `offset` land at byte `at` of the block being
// built.
struct Read {
  uint16_t at;  // byte in the block
  uint16_t size;
  uint32_t offset;  // simulator offset
};

// Block10: engines and fuel.
constexpr Read kBlock10[] = {
    {0, 8, 0x3B70},   {8, 8, 0x3AB0},   {16, 8, 0x39F0},  {24, 8, 0x3930},  {32, 8, 0x2010},  {40, 8, 0x2110},
    {48, 8, 0x2210},  {56, 8, 0x2310},  {64, 8, 0x3B60},  {72, 8, 0x3AA0},  {80, 8, 0x39E0},  {88, 8, 0x3920},
    {96, 8, 0x3B58},  {104, 8, 0x3A98}, {112, 8, 0x39D8}, {120, 8, 0x3918}, {128, 8, 0x0918}, {136, 8, 0x09B0},
    {144, 8, 0x0A48}, {152, 8, 0x0AE0}, {184, 8, 0x08E8}, {192, 8, 0x0980}, {200, 8, 0x0A18}, {208, 8, 0x0AB0},
    {216, 8, 0x2400}, {224, 8, 0x2500}, {232, 8, 0x2600}, {240, 8, 0x2700}, {248, 4, 0x0320}, {252, 4, 0x08D0},
    {256, 4, 0x0968}, {260, 4, 0x0A00}, {264, 4, 0x0A98}, {268, 4, 0x08D4}, {272, 4, 0x096C}, {276, 4, 0x0A04},
    {280, 4, 0x0A9C}, {284, 4, 0x0318}, {288, 4, 0x281C}, {292, 4, 0x34E8}, {296, 4, 0x3B00}, {300, 4, 0x3A40},
    {304, 2, 0x0AEC}, {306, 2, 0x11D0}, {308, 2, 0x0896}, {310, 2, 0x092E}, {312, 2, 0x09C6}, {314, 2, 0x0A5E},
    {316, 1, 0x0609},
};
// The fuel tanks: capacity and level offsets, for bytes 160, 168 and 176.
constexpr uint32_t kFuelTanks[3][2] = {{0x0B80, 0x0B7C}, {0x0B98, 0x0B94}, {0x0B78, 0x0B74}};

// Block20: radios, wind, time, switch record, idents.
constexpr Read kBlock20[] = {
    {0, 8, 0x3AE8},   {8, 8, 0x3488},   {16, 8, 0x3490},  {24, 8, 0x2ED0},  {32, 8, 0x6028},   {40, 4, 0x085C},
    {44, 4, 0x0864},  {48, 4, 0x0858},  {52, 4, 0x0860},  {56, 4, 0x0BE0},  {60, 4, 0x0BFC},   {64, 4, 0x0BE8},
    {68, 4, 0x0800},  {72, 2, 0x3BF8},  {76, 4, 0x2E80},  {80, 2, 0x0350},  {82, 2, 0x0352},   {84, 2, 0x311E},
    {86, 2, 0x3120},  {88, 2, 0x0C4E},  {90, 2, 0x0C5E},  {92, 2, 0x034E},  {94, 2, 0x3118},   {96, 2, 0x311A},
    {98, 2, 0x311C},  {100, 2, 0x0C50}, {102, 2, 0x0C60}, {104, 2, 0x023B}, {108, 10, 0x7800}, {118, 6, 0x3000},
    {124, 6, 0x301F}, {130, 1, 0x0C4B}, {131, 1, 0x0C5B},
};

// Block30: position, attitude, autopilot, radio needles, and at byte 52 (spare before) the
// simulator's pause indicator. Byte 112 takes 4 bytes: 8 would run into the selected
// altitude at 116.
constexpr Read kBlock30[] = {
    {0, 8, 0x6010},   {8, 8, 0x6018},   {16, 8, 0x2EE8},  {24, 8, 0x2EF0},  {32, 8, 0x3428},  {40, 8, 0x2ED8},
    {48, 2, 0x0870},  {50, 2, 0x0844},  {52, 2, 0x0264},  {64, 8, 0x2B00},  {72, 4, 0x2AAC},  {76, 4, 0x2AB4},
    {80, 4, 0x2AB0},  {84, 4, 0x2AB8},  {88, 4, 0x02BC},  {92, 4, 0x0020},  {96, 4, 0x0C52},  {100, 4, 0x0C62},
    {104, 4, 0x3324}, {108, 4, 0x057C}, {112, 4, 0x02C8}, {116, 4, 0x07D4}, {120, 4, 0x31E4}, {124, 4, 0x0578},
    {128, 4, 0x2EE0}, {132, 4, 0x07BC}, {136, 4, 0x02B8}, {140, 4, 0x02B4}, {152, 4, 0x0BDC}, {156, 4, 0x07C8},
    {160, 4, 0x0810}, {164, 4, 0x07DC}, {172, 4, 0x0BF0}, {176, 4, 0x07D0}, {180, 4, 0x07C4}, {192, 1, 0x0C4D},
    {196, 1, 0x0C70}, {210, 2, 0x0E8C}, {212, 2, 0x07E2}, {214, 2, 0x07F2}, {216, 2, 0x07CC}, {218, 2, 0x0300},
    {220, 2, 0x0306}, {222, 2, 0x0BC4}, {224, 2, 0x0330}, {226, 2, 0x034C}, {228, 2, 0x0356}, {230, 2, 0x02D4},
    {232, 2, 0x02D6}, {234, 2, 0x3300}, {237, 1, 0x0C4C}, {238, 1, 0x0C6F},
};

// True when every read ends inside a block of S bytes; the static_asserts below turn a table entry
// that runs past its block into a compile error.
template <size_t N, size_t S>
constexpr bool FitsBlock(const Read (&reads)[N], size_t) {
  for (const Read& r : reads) {
    if (r.at + r.size > S) return false;
  }
  return true;
}
static_assert(FitsBlock<std::size(kBlock10), Block10Size>(kBlock10, 0));
static_assert(FitsBlock<std::size(kBlock20), Block20Size>(kBlock20, 0));
static_assert(FitsBlock<std::size(kBlock30), Block30Size>(kBlock30, 0));

// 96 slots of 40 bytes, so each table read is 3840 bytes.
constexpr size_t kTcasSlots = 96, kTcasSlotSize = 40, kTcasSize = kTcasSlots * kTcasSlotSize;
constexpr uint32_t kAirTcas = 0xF080, kGroundTcas = 0xE080;

// The blocks are written by the polling thread; the receive thread copies Block20/30 for
// its step commands, under this lock.
std::mutex g_BlocksMutex;
// The last good copy of each block; a failed read leaves the previous copy in place.
std::array<uint8_t, Block10Size> g_Block10{};
std::array<uint8_t, Block20Size> g_Block20{};
std::array<uint8_t, Block30Size> g_Block30{};
std::array<char, 256> g_PlanPath{};
// The two change values from the last Block20 read; each one that differs on a read adds one to
// g_ChangeCounter, which Block30 carries at byte 200.
uint16_t g_LastChange1 = 0, g_LastChange2 = 0;
int32_t g_ChangeCounter = 0;
int g_DebugCounter = 0;

// Traffic: converted tables (traffic thread) and the two messages (under "TrafficMutex").
ResourceHandle g_TrafficMutex = nullptr;
// Compacted tables built by the traffic thread, and the messages (header, 4 spare bytes, table)
// that Transfer copies them into and SendTraffic copies out of.
TrafficTable g_AirTable{}, g_GroundTable{};
std::array<uint8_t, sizeof(MsgHeader) + 4 + sizeof(TrafficTable)> g_AirMessage{}, g_GroundMessage{};
// Set once a ground table is in its message; PollPass's next traffic turn sends ground instead of
// air and clears it.
std::atomic<bool> g_GroundReady{false};
// Rounds since the last ground read; touched by the traffic thread alone.
int g_GroundReads = 0;

std::atomic<bool> g_Stop{false};
std::thread g_PollThread, g_TrafficThread, g_RemoteThread;
// Poll-thread state: the phase 0..2 picks the block, the pass count times traffic sends, and the
// flaps line number wraps at 100.
int g_Phase = 0, g_Passes = 0, g_FlapsLine = 0;

// Queues every read of a block into `scratch`, processes, and copies into the block on
// success; 0, 5 or 6.
template <size_t N, size_t S>
int ReadGroup(const Read (&reads)[N], std::array<uint8_t, S>& scratch, const char* label,
              const std::function<bool()>& extra = {}) {
  // The whole batch holds the offset-client lock, so no other thread's requests mix into this
  // exchange; 6 when the lock cannot be taken.
  if (!GetResource(FsuipcLock(), label)) return 6;
  uint32_t r;
  int result = 0;
  for (const Read& read : reads) {
    // Each read is only queued here; its bytes arrive in scratch when IpcProcess exchanges the
    // batch.
    if (!IpcRead(read.offset, read.size, scratch.data() + read.at, &r)) {
      result = 5;
      break;
    }
  }
  // `extra` queues further reads into the same exchange; their destinations are likewise filled
  // only once IpcProcess succeeds.
  if (result == 0 && extra && !extra()) result = 5;
  if (result == 0 && !IpcProcess(&r)) result = 6;
  // Reached on every path once the lock was taken, so a failed queue or exchange still releases
  // it.
  ReleaseResource(FsuipcLock(), label);
  return result;
}

void SendBlock(int32_t type, const uint8_t* block, size_t size) {
  std::vector<uint8_t> msg(sizeof(MsgHeader) + 4 + size, 0);
  MsgHeader h{};
  h.MsgClass = MsgClassData;
  h.MsgType = type;
  h.From = 14;
  h.To = NodeHub;
  h.Version = ProtocolVersion;
  std::memcpy(msg.data(), &h, sizeof h);
  std::memcpy(msg.data() + sizeof h + 4, block, size);
  UDPSend(msg.data(), msg.size());
}

void SendTraffic(std::array<uint8_t, sizeof(MsgHeader) + 4 + sizeof(TrafficTable)>& message, int32_t type,
                 const char* label) {
  if (!GetResource(g_TrafficMutex, label)) return;
  // Copied under the lock, so the traffic thread can rewrite the message while this copy is being
  // sent.
  auto copy = message;
  ReleaseResource(g_TrafficMutex, label);
  MsgHeader h{};
  h.MsgClass = MsgClassData;
  h.MsgType = type;
  h.From = 14;
  // Only the copy's header is stamped; the shared message keeps its zeroed header, as Transfer
  // writes only past it.
  std::memcpy(copy.data(), &h, sizeof h);
  UDPSend(copy.data(), copy.size());
}

void Transfer(TrafficTable& table, std::array<uint8_t, sizeof(MsgHeader) + 4 + sizeof(TrafficTable)>& message,
              const char* label) {
  if (!GetResource(g_TrafficMutex, label)) return;
  std::memcpy(message.data() + sizeof(MsgHeader) + 4, &table, sizeof table);
  ReleaseResource(g_TrafficMutex, label);
  // Ids are cleared after the copy, so a slot the next conversion does not refill goes out with id
  // 0 rather than a stale id.
  for (TrafficSlot& s : table.Slots) s.ObjectId = 0;
}

void PrintFlapsInfo() {
  std::array<uint8_t, Block20Size> b = LastBlock20();
  int32_t total, pos, extended;
  // Byte 72 holds a 2-byte read and no read fills bytes 74-75, which stay zero from Block20's
  // zeroed start; on a little-endian host the 4-byte copy yields the 2-byte value.
  std::memcpy(&total, b.data() + 72, 4);
  std::memcpy(&pos, b.data() + 60, 4);
  std::memcpy(&extended, b.data() + 56, 4);
  // The model prints at most nine characters; a raw 8192 at byte 56 prints as 0.500031.
  std::printf("%3d Model: %.9s Tot: %2d  Pos: %2d  %% Extended: %f\n", g_FlapsLine, b.data() + 132, total, pos,
              extended / 16383.0);
  g_FlapsLine = (g_FlapsLine + 1) % 100;
}

void PollSimThread() {
  while (!g_Stop) {
    // The stop flag is checked again after the sleep, so StopPolling does not wait for one more
    // pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(Polling.udpInterval));
    if (g_Stop) break;
    PollPass();
  }
}

void TrafficThread() {
  // Waits five seconds first, in 100 ms steps, so StopPolling is not held up.
  for (int i = 0; i < 50 && !g_Stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<uint8_t> tcas(kTcasSize);
  while (!g_Stop) {
    if (IsSimConnected()) {
      // A failed air read is taken as the simulator being lost, and SimNotResponding closes the
      // client.
      if (FSUIPCRead(kAirTcas, kTcasSize, tcas.data())) {
        ConvertTcasTable(g_AirTable, tcas.data());
        TransferAirTraffic();
      } else {
        SimNotResponding();
      }
    }
    // Counted every round. The ground table is read at most every fifth round and only while
    // StoredMapScale is 0, and the count restarts only after a successful read.
    ++g_GroundReads;
    if (StoredMapScale() == 0 && g_GroundReads >= 5 && FSUIPCRead(kGroundTcas, kTcasSize, tcas.data())) {
      g_GroundReads = 0;
      ConvertTcasTable(g_GroundTable, tcas.data());
      TransferGndTraffic();
    }
    // About one second per round: 99 steps of 10 ms plus the reads.
    for (int i = 0; i < 99 && !g_Stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Reads the six fields into a scratch record and copies them out only on success, so a failed read
// leaves `record` untouched; returns ReadGroup's code.
int ReadRemoteData(uint8_t (&record)[36]) {
  static constexpr Read kRemote[] = {{0, 4, 0x0580},  {4, 4, 0x0578},  {8, 4, 0x057C},
                                     {12, 8, 0x0570}, {20, 8, 0x0560}, {28, 8, 0x0568}};
  std::array<uint8_t, 36> scratch{};
  const int r = ReadGroup(kRemote, scratch, "ReadRemoteData()");
  if (r == 0) std::memcpy(record, scratch.data(), sizeof record);
  return r;
}

void RemoteBroadcastThread() {
  // Starts five seconds late, then opens the remote socket with PhoneHome before the first
  // broadcast.
  for (int i = 0; i < 50 && !g_Stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (g_Stop) return;
  WriteLog("Remote Broadcast has started\n");
  PhoneHome();
  while (!g_Stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::printf("Send Remote Data\n");
    uint8_t record[36];
    // A failed read skips this round's broadcast, and the loop tries again 200 ms later.
    if (ReadRemoteData(record) != 0) {
      std::printf("ReadRemoteData() - fail\n");
      continue;
    }
    std::array<uint8_t, 72> msg{};
    MsgHeader h{};
    h.MsgClass = MsgClassData;
    h.MsgType = MsgTypeRemoteData;
    h.From = 14;
    h.Version = ProtocolVersion;
    std::memcpy(msg.data(), &h, sizeof h);
    std::memcpy(msg.data() + sizeof h, record, sizeof record);
    RemoteBroadcast(msg.data(), msg.size());
  }
}

// A newly imported plan is logged and handed to the hub, which keeps it. A hub that was
// away, or restarted, has lost it: each time the link comes up the plan goes again.
void ReportNewPlan(const std::string& path) {
  // Kept across calls: the last version logged, the last version sent, and the HubConnections
  // count it was sent on.
  static int32_t loggedVersion = 0, sentVersion = 0;
  static int sentOnConnection = 0;
  if (!SimPlanPresent()) return;
  const SimFlightPlan plan = CurrentSimFlightPlan();
  if (plan.PlanVersion != loggedVersion) {
    loggedVersion = plan.PlanVersion;
    WriteLogF("Imported %s: %d waypoints, version %d\n", path.c_str(), plan.WaypointCount, plan.PlanVersion);
  }
  const int connection = HubConnections();
  // Example: version 3 sent on connection 1 is not sent again on later passes; after the link
  // drops and comes back, HubConnections is 2 and version 3 goes again.
  if (!HubConnected || (plan.PlanVersion == sentVersion && connection == sentOnConnection)) return;
  sentVersion = plan.PlanVersion;
  sentOnConnection = connection;
  WriteLogF("Flight plan version %d sent to the hub\n", plan.PlanVersion);
  std::array<uint8_t, sizeof(MsgHeader) + sizeof(SimFlightPlan)> msg{};
  MsgHeader h{};
  h.MsgClass = MsgClassData;
  h.MsgType = MsgTypeSimFlightPlan;
  h.From = 14;
  h.Length = static_cast<int32_t>(msg.size());
  std::memcpy(msg.data(), &h, sizeof h);
  std::memcpy(msg.data() + sizeof h, &plan, sizeof plan);
  UDPSend(msg.data(), msg.size());
}

}  // namespace

// A whole copy taken under the lock, so callers on other threads never see a block half written.
std::array<uint8_t, Block20Size> LastBlock20() {
  std::lock_guard lock(g_BlocksMutex);
  return g_Block20;
}

std::array<uint8_t, Block30Size> LastBlock30() {
  std::lock_guard lock(g_BlocksMutex);
  return g_Block30;
}

std::string SimFlightPlanPath() {
  std::lock_guard lock(g_BlocksMutex);
  return std::string(g_PlanPath.data(), strnlen(g_PlanPath.data(), g_PlanPath.size()));
}

int FSUIPCReadBlock10() {
  // 4 when the simulator client is not connected, otherwise ReadGroup's 0, 5 or 6.
  if (!IsSimConnected()) return 4;
  std::array<uint8_t, Block10Size> block{};
  int32_t tanks[3][2] = {};
  const int r = ReadGroup(kBlock10, block, "FSUIPCReadBlock10()", [&] {
    uint32_t code;
    for (int t = 0; t < 3; ++t) {
      if (!IpcRead(kFuelTanks[t][0], 4, &tanks[t][0], &code) || !IpcRead(kFuelTanks[t][1], 4, &tanks[t][1], &code)) {
        return false;
      }
    }
    return true;
  });
  if (r != 0) return r;
  for (int t = 0; t < 3; ++t) {
    // Computed only after the exchange has filled `tanks`. Example: capacity 100 and level 4194304
    // give 100 × 4194304 / 8388608 = 50.
    const double fuel = static_cast<double>(tanks[t][0]) * tanks[t][1] / 8388608.0;
    std::memcpy(block.data() + 160 + 8 * t, &fuel, 8);
  }
  // The shared block is replaced only after every step has succeeded.
  std::lock_guard lock(g_BlocksMutex);
  g_Block10 = block;
  return 0;
}

int FSUIPCReadBlock20() {
  if (!IsSimConnected()) return 4;
  std::array<uint8_t, Block20Size> block{};
  char model[24] = {};
  std::array<char, 256> path{};
  uint16_t change1 = 0, change2 = 0;
  // The model, the plan path and the two change values ride in the same exchange as the block's
  // reads.
  const int r = ReadGroup(kBlock20, block, "FSUIPCReadBlock20()", [&] {
    uint32_t code;
    return IpcRead(0x3500, sizeof model, model, &code) && IpcRead(0x0130, 256, path.data(), &code) &&
           IpcRead(0x32FC, 2, &change1, &code) && IpcRead(0x3F02, 2, &change2, &code);
  });
  if (r != 0) return r;
  // Bytes 106-107 carry the activateOffset option as 0 or 1, not a simulator value.
  const uint16_t activate = Polling.activateOffset ? 1 : 0;
  std::memcpy(block.data() + 106, &activate, 2);
  std::memcpy(block.data() + 132, model, 9);  // the first nine characters, then the NUL
  block[141] = 0;
  // Forces a terminator, so SimFlightPlanPath and the plan watcher stay inside the 256 bytes.
  path.back() = '\0';
  if (Polling.debugOffset) g_DebugCounter = (g_DebugCounter + 1) % 9900;
  std::lock_guard lock(g_BlocksMutex);
  // Example: when both values differ from the last read, the counter rises by 2.
  if (change1 != g_LastChange1) ++g_ChangeCounter;
  if (change2 != g_LastChange2) ++g_ChangeCounter;
  g_LastChange1 = change1;
  g_LastChange2 = change2;
  g_Block20 = block;
  g_PlanPath = path;
  return 0;
}

int FSUIPCReadBlock30() {
  if (!IsSimConnected()) return 1;
  // Built on the last block, so bytes no read fills (200, 208, 236 and the spares) keep their
  // previous values until they are set below or at send.
  std::array<uint8_t, Block30Size> block = LastBlock30();
  const int r = ReadGroup(kBlock30, block, "FSUIPCReadBlock30()");
  if (r != 0) return r;
  // Byte 236 takes ReadKeyPressed's value only when a key is configured; otherwise it keeps its
  // last value.
  if (Polling.keyConfigured) block[236] = ReadKeyPressed();
  std::lock_guard lock(g_BlocksMutex);
  // Written under the same lock Block20 counts under.
  std::memcpy(block.data() + 200, &g_ChangeCounter, 4);
  g_Block30 = block;
  return 0;
}

// Dispatches a block id (10, 20 or 30) to its reader; any other id is logged and handed to
// ExitCode(101).
int ReadBlock(int blockId) {
  switch (blockId) {
    case 10:
      return FSUIPCReadBlock10();
    case 20:
      return FSUIPCReadBlock20();
    case 30:
      return FSUIPCReadBlock30();
    default:
      WriteLogF("ReadBlock() - Unknown block id %d\n", blockId);
      ExitCode(101);
  }
}

void SendBlock1() {
  std::array<uint8_t, Block10Size> b;
  {
    std::lock_guard lock(g_BlocksMutex);
    b = g_Block10;
  }
  SendBlock(MsgTypeBlock10, b.data(), b.size());
}

void SendBlock2() {
  const auto b = LastBlock20();
  SendBlock(MsgTypeBlock20, b.data(), b.size());
}

void SendBlock3() {
  std::array<uint8_t, Block30Size> b;
  {
    std::lock_guard lock(g_BlocksMutex);
    // Byte 208 is stamped at send time, so each Block30 message carries the current connection
    // state even after a failed read.
    g_Block30[208] = IsSimConnected() ? 1 : 0;
    b = g_Block30;
  }
  SendBlock(MsgTypeBlock30, b.data(), b.size());
}

void SimNotResponding() {
  // Nothing is closed or reported while the client is already disconnected.
  if (!IsSimConnected()) return;
  FSUIPCClose();
  std::printf("Simulator disconnected\n");
  std::fflush(stdout);
  WriteLog("Simulator disconnected\n");
  SendAlarmText(AlarmBadMessage, "Sim Not Responding.");
}

void ConvertTcasTable(TrafficTable& table, const uint8_t* tcas) {
  size_t filled = 0;
  // Compacts the table: slots with id 0 or 1 are skipped and the rest fill it from index 0, up to
  // MAX_TRAFFIC entries. Example: ids 0, 7, 1, 9 give Slots[0] = 7 and Slots[1] = 9, and later
  // slots keep what they held.
  for (size_t slot = 0; slot < kTcasSlots && filled < MAX_TRAFFIC; ++slot) {
    const uint8_t* s = tcas + slot * kTcasSlotSize;
    uint32_t id;
    float lat, lon, alt;
    uint16_t heading, speed;
    std::memcpy(&id, s, 4);
    if (id == 0 || id == 1) continue;
    std::memcpy(&lat, s + 4, 4);
    std::memcpy(&lon, s + 8, 4);
    std::memcpy(&alt, s + 12, 4);
    std::memcpy(&heading, s + 16, 2);
    std::memcpy(&speed, s + 18, 2);
    TrafficSlot& t = table.Slots[filled++];
    t.ObjectId = id;
    t.Latitude = lat;
    t.Longitude = lon;
    t.Altitude = alt;
    // A 16-bit fraction of a full turn: 16384 gives 90 degrees.
    t.Heading = heading / 65536.0 * 360.0;
    t.Speed = speed;
    std::memset(t.Callsign, 0, sizeof t.Callsign);
    // At most eight callsign bytes, stopping at a NUL, over a zeroed field.
    std::memcpy(t.Callsign, s + 22, strnlen(reinterpret_cast<const char*>(s + 22), 8));
  }
}

void TransferAirTraffic() { Transfer(g_AirTable, g_AirMessage, "TransferAirTraffic()"); }

void TransferGndTraffic() {
  Transfer(g_GroundTable, g_GroundMessage, "TransferGndTraffic()");
  // Set after the copy, so the poll thread never sends a ground message before its table is in it.
  g_GroundReady = true;
}

void SendAirTraffic() { SendTraffic(g_AirMessage, MsgTypeAirTraffic, "SendAirTraffic()"); }
void SendGndTraffic() { SendTraffic(g_GroundMessage, MsgTypeGndTraffic, "SendGndTraffic()"); }

void PollPass() {
  if (FlapsInfoFlag) PrintFlapsInfo();
  // Phases 0 and 1 read only while connected; phase 2 runs either way, so Block30 still goes out.
  if (g_Phase == 0 && IsSimConnected()) {
    if (ReadBlock(10) == 0) {
      SendBlock1();
    } else {
      SimNotResponding();
    }
  } else if (g_Phase == 1 && IsSimConnected()) {
    if (ReadBlock(20) == 0) {
      SendBlock2();
    } else {
      SimNotResponding();
    }
  } else if (g_Phase == 2) {
    // After a failed read, the previous Block30 is still sent with the current connected flag.
    if (ReadBlock(30) != 0) SimNotResponding();
    SendBlock3();  // every cycle: the hub sees the connected flag
  }
  const std::string planPath = SimFlightPlanPath();
  CheckFlightPlanFile(planPath);
  ReportNewPlan(planPath);
  // After phase 2 the cycle restarts, with an extra udpWait pause.
  if (++g_Phase > 2) {
    g_Phase = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(Polling.udpWait));
  }
  // Every sixth pass sends one traffic message: ground when a fresh ground table is waiting, air
  // otherwise.
  if (++g_Passes >= 6) {
    g_Passes = 0;
    if (g_GroundReady.exchange(false)) {
      SendGndTraffic();
    } else {
      SendAirTraffic();
    }
  }
}

void ResetSimData() {
  // The traffic lock is registered on the first call and reused after that.
  if (!g_TrafficMutex) g_TrafficMutex = RegisterResource("TrafficMutex");
  std::lock_guard lock(g_BlocksMutex);
  g_Block10 = {};
  g_Block20 = {};
  g_Block30 = {};
  // The model field reads EMPTY until the first Block20 read; the 6 bytes include the NUL.
  std::memcpy(g_Block20.data() + 132, "EMPTY", 6);
  g_ChangeCounter = 0;
  g_AirTable = {};
  g_GroundTable = {};
  g_AirMessage = {};
  g_GroundMessage = {};
}

void StartPolling(bool remote) {
  g_Stop = false;
  g_PollThread = std::thread(PollSimThread);
  g_TrafficThread = std::thread(TrafficThread);
  // The remote broadcast thread is started only when asked.
  if (remote) g_RemoteThread = std::thread(RemoteBroadcastThread);
}

void StopPolling() {
  g_Stop = true;
  // Threads that were never started are not joinable and are skipped.
  for (std::thread* t : {&g_PollThread, &g_TrafficThread, &g_RemoteThread}) {
    if (t->joinable()) t->join();
  }
}

}  // namespace siminterface
