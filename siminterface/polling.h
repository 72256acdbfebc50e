// Polling the simulator: three groups of offsets read in turn, packed raw into fixed
// blocks and sent to the hub, the traffic tables about once a second, and the optional
// remote-position broadcast.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/records.h"
#include "siminterface/simdata.h"

namespace siminterface {

struct PollOptions {
  int udpInterval = 50;  // ms before each block read
  int udpWait = 100;     // ms after each third block
  bool activateOffset = false;
  bool debugOffset = false;
  bool keyConfigured = true;  // a hot key character is set
};
extern PollOptions Polling;

// 0 success; 5 a request refused by the queue; 6 the batch failed; 4 (blocks 10 and 20)
// or 1 (block 30) while the simulator is not connected.
int FSUIPCReadBlock10();
int FSUIPCReadBlock20();
int FSUIPCReadBlock30();
int ReadBlock(int blockId);

void SendBlock1();
void SendBlock2();
void SendBlock3();
void SimNotResponding();

// The traffic tables as the simulator gives them (96 slots of 40 bytes), converted.
void ConvertTcasTable(common::TrafficTable& table, const uint8_t* tcas);
void TransferAirTraffic();
void TransferGndTraffic();
void SendAirTraffic();
void SendGndTraffic();

// The simulator's current flight-plan file path (from Block20's batch).
std::string SimFlightPlanPath();

// One pass of the polling thread (phase 0, 1 or 2).
void PollPass();

// Resets the blocks, the traffic tables and the counters (start-up).
void ResetSimData();

void StartPolling(bool remote);
void StopPolling();

// The flaps-info console line (key f).
extern std::atomic<bool> FlapsInfoFlag;

}  // namespace siminterface
