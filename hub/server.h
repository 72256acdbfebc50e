// The hub's server side: one UDP socket on port 9019, the table of 30 client slots (one
// per node id), loss counting, the watchdog, dispatch of every received datagram, and the
// one guarded send routine all hub messages go through.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace hub {

inline constexpr int CLIENT_SLOTS = 30;
inline constexpr uint16_t HubPort = 9019;

struct ClientRecord {
  int32_t MsgSeen = 0;
  int32_t VersionMajor = 0;
  int32_t VersionMinor = 0;
  int32_t MonitorPort = 0;
  int ClientSocket = -1;
  int32_t SilentSeconds = 0;
  int32_t NodeId = 0;
  int32_t ExpectedSerial = 0;
  int32_t NextSerial = 0;
  int32_t ReceivedCount = 0;
  int32_t LostCount = 0;
  int32_t MaxSenderStatus = 0;
  uint8_t Connected = 0;
  uint8_t EverConnected = 0;
  char IpText[50] = "   ";
  sockaddr_in Destination{};
  int32_t DisplayX = 0;  // "xloc" of NodeInfo.txt
};

extern std::array<ClientRecord, CLIENT_SLOTS> ClientTable;
extern std::string HubIpText;  // the hub's own address, "0.0.0.0" until chosen

// Everything that reads or writes the client table, the store or the relay state holds
// this: the receive thread per datagram, the relay thread per second.
extern std::recursive_mutex HubStateMutex;

// Options from "QelCom.cfg".
struct HubOptions {
  bool console = false;
  bool alarms = false;
  int xloc = 10;
  int yloc = 15;
};
extern HubOptions Options;

// Prints to standard output when the console option is on.
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

const char* NodeName(int nodeId);
bool IsConnected(int nodeId);

// Opens and binds the hub socket (0.0.0.0:9019) and settles HubIpText. -1 on failure.
int InitInputSocket();
// Receives and handles one datagram (waits up to `waitMs` for one).
void ReadUdpMsg(int waitMs = 200);
// Handles one received datagram of `length` bytes from `sender`. A registration is taken only
// when it names its sender and no live node holds the id elsewhere; every other message only
// from the address registered for its `From`.
void HandleDatagram(const uint8_t* data, size_t length, in_addr sender);

// Stamps Serial, To and Version and sends `length` bytes to a slot, under "SimMutex".
void UDPSend(int slot, void* message, size_t length);
void SendHubAddress(int nodeId);
void SendShutDown();
void SendPanelKeepAlive();
void GotMsg(int slot);

// One second of the relay thread: watchdog, timed relay, keep-alives.
void RelaySecond();

// Starts the receive, relay and tick threads; StopHubThreads ends them.
void StartHubThreads();
void StopHubThreads();

}  // namespace hub
