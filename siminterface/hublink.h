// The simulator interface's own link to the hub: its monitor socket, the broadcast register
// request that finds the hub, keep-alive supervision, the socket to the hub and the receive
// loop.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace siminterface {

inline constexpr int16_t SimNodeId = 14;
inline constexpr int SimVersionMajor = 1;
inline constexpr int SimVersionMinor = 1502;
inline constexpr uint16_t RemotePort = 9102;

extern std::atomic<bool> HubConnected;
// How often the link has come up; what must be sent once per connection compares it.
int HubConnections();

// Address selection, monitor socket, broadcast socket. False (logged) on failure.
bool InitSimUDP(const std::string& address, const std::string& mask, uint16_t monitorPort);
// (ip AND mask) OR NOT mask with `port`, logged; the stored address (one for the hub's
// port, one for any other), or null when ip or mask is not a dotted address.
const sockaddr_in* InitBroadcastAddress(bool verbose, const std::string& ip, const std::string& mask, uint16_t port);
const sockaddr_in* InitBroadcastAddressDefault(bool verbose, const std::string& ip, const std::string& mask);
// The broadcast address of the selected address and mask ("" when they do not parse).
std::string BroadcastAddressText();
std::string SelectedAddress();

// Sends a message to the hub (stamps Version, To and From); nothing while disconnected.
void UDPSend(void* message, size_t length);
// Sends to the remote-data port by broadcast (opened by PhoneHome).
void PhoneHome();
void RemoteBroadcast(const void* message, size_t length);

// Receives and handles one datagram (waits up to `waitMs`).
void PollUDP(int waitMs);
// A control message from `sender`; an Address is taken only when it names its sender and,
// while connected, only from the hub.
void HandleNetworkMessages(const uint8_t* message, size_t length, in_addr sender);

// One second of supervision: heartbeat, keep-alive count, register request.
void SimMonitorSecond();

// Threads of the link; they run until StopHubLink.
void StartHubLink();
void StopHubLink();

}  // namespace siminterface
