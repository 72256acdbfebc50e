// The node side of the UDP link: start-up, finding the hub by broadcast, keep-alive and
// disconnection, sending, and receiving with dispatch into the registry and the received
// flight plan and aircraft profile.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "common/records.h"
#include "common/resource.h"

namespace common {

struct UdpSettings {
  int16_t nodeId = 0;
  uint16_t monitorPort = 0;
  std::string ip;        // own address; empty: picked from the interfaces
  std::string mask;      // empty: 255.255.255.0
  std::string parmFile;  // the file "ip" and "mask" came from, named when they are unusable
  int versionMajor = 1;
  int versionMinor = 0;
  // Called from the receiving thread when the hub says Shutdown (node 14 exits instead).
  std::function<void()> onShutdown;
};

// 0 on success, -1 on failure (logged).
int InitUdp(const UdpSettings& settings);

// Makes the library's locks ("DATAMUTEX", "Traffic", "XMTMUTEX", "FLIGHTMUTEX",
// "PROFILEMUTEX"); InitUdp calls it. False (logged) on failure.
bool CreateLibraryLocks();

// Stops the receiving and Monitor threads (sets the shutdown flag) and waits for them.
void StopUdp();

// 0 sent, -1 not connected (nothing sent), -2 send error. Sets Version, To, SenderStatus
// and Length in the message's header.
int SendUpdateMessage(void* message, size_t length);
void Broadcast(void* message, size_t length);
bool RegisterRequest();
bool SysLog(std::string_view text);

// One receive and dispatch; the receiving thread calls it.
void GetUDPMsg();
// One datagram from `sender` as the socket reported its `length` (MSG_TRUNC: possibly more
// than was kept): one too long for the protocol is dropped, the rest dispatched. `data` holds
// the first min(length, MaxDatagram) bytes and has room for one more.
void ReceiveDatagram(uint8_t* data, size_t length, in_addr sender);
// Dispatch of one received datagram (`length` bytes) from `sender`; `data` must have room for
// one more byte, which receives a NUL. An Address is taken only when it names its sender;
// every other message only from the hub's address, once an Address has named it.
void DispatchDatagram(uint8_t* data, size_t length, in_addr sender);

bool CreateNodeDBConnection(const char* ip, int port);
void LogMsgHeader(const MsgHeader& header, const char* caller);
bool ValidateMsgVersion(const MsgHeader& header, const char* label);

// Copies of the received records under their locks; false (destination untouched) on a
// wrong size or a lock that cannot be had.
bool GetFlightPlanCopy(void* destination, size_t size);
bool GetProfileCopy(void* destination, size_t size);

// The received records, for programs that copy them under the locks themselves.
extern FlightPlanRecord ReceivedFlightPlan;
extern AircraftProfile ReceivedProfile;
extern ResourceHandle FlightMutex;   // "FLIGHTMUTEX"
extern ResourceHandle ProfileMutex;  // "PROFILEMUTEX"
extern ResourceHandle XmtMutex;      // "XMTMUTEX"

// Datagrams received so far, 1..9999 then 1 again.
int ReceivedCount();
// The address the node picked, and its broadcast address ("" before InitUdp).
std::string OwnIp();
std::string BroadcastIp();

// Address selection: the configured one when set, else the first private-range
// (192./172./10.) address of the interfaces, else the last one found.
std::string SelectOwnIp(const std::string& configured);
// (ip AND mask) OR NOT mask; "" when either is not a dotted address.
std::string BroadcastAddressFor(const std::string& ip, const std::string& mask);
// Dotted text of an address, for log lines.
std::string Ipv4Text(in_addr addr);

}  // namespace common
