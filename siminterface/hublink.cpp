#include "siminterface/hublink.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/messages.h"
#include "common/nodelink.h"
#include "common/parmfile.h"
#include "siminterface/fsuipc.h"
#include "siminterface/simdata.h"
#include "siminterface/simwrites.h"

namespace siminterface {

using namespace common;

std::atomic<bool> HubConnected{false};

namespace {

constexpr size_t kReceiveBuffer = 5000;
constexpr uint32_t kHeartbeatOffset = 0x7800;

std::string g_Address, g_Mask, g_Broadcast;
uint16_t g_MonitorPort = 9030;
int g_MonitorSock = -1, g_BroadcastSock = -1, g_RemoteSock = -1;
sockaddr_in g_BroadcastAddr{}, g_RemoteAddr{};
// The hub's socket and address are replaced by the receive thread while others send: one
// long-lived socket, and the address under a lock.
int g_HubSock = -1;
std::mutex g_HubMutex;
sockaddr_in g_HubAddr{};
std::atomic<bool> g_KeepAliveSeen{false};
// Set by the first Address. Keep-alives alone do not connect: a copy restarted on the same
// port hears those the hub still sends to the copy before it, and must register itself.
std::atomic<bool> g_HubKnown{false};
std::atomic<int> g_Connections{0};
std::atomic<int> g_Missed{0};
uint8_t g_Heartbeat = 0;
std::atomic<bool> g_Stop{false};
std::thread g_ReceiveThread, g_MonitorThread;

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool SetAddress(sockaddr_in& out, const std::string& ip, uint16_t port) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  return inet_pton(AF_INET, ip.c_str(), &out.sin_addr) == 1;
}

// The serial of a message this interface sends, taken as it goes out: the hub counts every
// gap as a lost message, so what is built while the hub is not connected (and not sent) must
// not use one up, and the polling and traffic threads must never take the same one.
// Taken with g_SendMutex held across the send, so serials leave in order.
std::mutex g_SendMutex;
int32_t g_SentSerial = 0;
int32_t NextSentSerial() {
  g_SentSerial = (g_SentSerial + 1) % 1000;
  return g_SentSerial;
}

void SendRegisterRequest() {
  char text[400];
  std::snprintf(text, sizeof text, "%s %d %d %d\n", g_Address.c_str(), g_MonitorPort, SimVersionMajor, SimVersionMinor);
  const size_t n = std::strlen(text);
  std::vector<uint8_t> msg(sizeof(MsgHeader) + n);
  MsgHeader h{};
  h.MsgClass = MsgClassControl;
  h.MsgType = MsgTypeKeepAlive;
  h.From = SimNodeId;
  h.Version = ProtocolVersion;
  h.Length = static_cast<int32_t>(msg.size());
  std::memcpy(msg.data(), &h, sizeof h);
  std::memcpy(msg.data() + sizeof h, text, n);
  std::lock_guard lock(g_SendMutex);
  h.Serial = NextSentSerial();
  std::memcpy(msg.data(), &h, sizeof h);
  if (sendto(g_BroadcastSock, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&g_BroadcastAddr),
             sizeof g_BroadcastAddr) < 0) {
    Say("Broadcast send error\n");
    WriteLog("Broadcast send error\n");
  }
}

// Whether `sender` is the hub an Address has named: only the hub writes into the simulator.
bool FromHub(in_addr sender) {
  if (!g_HubKnown) return false;
  std::lock_guard lock(g_HubMutex);
  return g_HubAddr.sin_addr.s_addr == sender.s_addr;
}

void OnAddress(const uint8_t* message, size_t length, const MsgHeader& h, in_addr sender) {
  if (!ValidateMsgVersion(h, "HandleNetworkMsgs(ADR)")) {
    Say("HandleNetworkMsgs(Address) - Invalid message received\n");
    LogMsgHeader(h, "HandleNetworkMessages(Address)");
    return;
  }
  // The text ends at the datagram's end; the address must be a dotted IPv4 address.
  const std::string text(reinterpret_cast<const char*>(message) + sizeof(MsgHeader), length - sizeof(MsgHeader));
  char ip[200] = {};
  int port = 0;
  sockaddr_in addr{};
  if (std::sscanf(text.c_str(), "%199s %d", ip, &port) != 2 || port <= 0 || port > 65535 ||
      !SetAddress(addr, ip, static_cast<uint16_t>(port))) {
    WriteLogF("HandleNetworkMsgs(Address) - Bad address text dropped (%zu bytes)\n", text.size());
    return;
  }
  // A hub names itself, and a connected link keeps its hub: anything else would divert the
  // simulator's data to whoever sent it.
  if (addr.sin_addr.s_addr != sender.s_addr || (HubConnected && !FromHub(sender))) {
    LogDropped("address", "HandleNetworkMsgs(Address) - Address naming %s sent from %s; dropped", ip,
               Ipv4Text(sender).c_str());
    return;
  }
  {
    std::lock_guard lock(g_HubMutex);
    g_HubAddr = addr;
  }
  g_HubKnown = true;
  // Seen and counted afresh before the link counts as up, so that the monitor's next
  // second cannot take a fresh link for one that has gone silent.
  g_KeepAliveSeen = true;
  g_Missed = 0;
  if (!HubConnected) {
    std::printf("Connected to Hubkeeper\n   Port: %d\n     IP: %s\n", port, ip);
    std::fflush(stdout);
    WriteLogF("Connected to Hubkeeper at %s %d\n", ip, port);
    ++g_Connections;
    HubConnected = true;
  }
}

void ReceiveMonitorThread() {
  WriteLog("Receive Monitor Thread has started\n");
  while (!g_Stop) PollUDP(200);
}

void SimMonitor() {
  WriteLog("Monitor has started\n");
  // The first request at once: a restarted interface is back within a second.
  if (!HubConnected) SendRegisterRequest();
  while (!g_Stop) {
    for (int i = 0; i < 10 && !g_Stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!g_Stop) SimMonitorSecond();
  }
}

}  // namespace

int HubConnections() { return g_Connections.load(); }

std::string BroadcastAddressText() { return g_Broadcast; }
std::string SelectedAddress() { return g_Address; }

bool InitSimUDP(const std::string& address, const std::string& mask, uint16_t monitorPort) {
  WriteLog("Starting UDP Services\n");
  g_MonitorPort = monitorPort;
  g_Mask = mask.empty() ? "255.255.255.0" : mask;
  g_Address = SelectOwnIp(address);
  if (g_Address.empty()) {
    WriteLog("Unable to find valid IP Address\n");
    return false;
  }
  WriteLogF("Selected IP: %s\n", g_Address.c_str());
  WriteLogF("Monitor Port is %d\n", g_MonitorPort);
  g_MonitorSock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (g_MonitorSock < 0) {
    WriteLog("InitUDP() - InitUdp() - Error creating monitor socket.\n");
    return false;
  }
  std::printf("     IP: %s\n   Port: %d\n\n", g_Address.c_str(), g_MonitorPort);
  sockaddr_in local{};
  if (!SetAddress(local, g_Address, g_MonitorPort)) {
    WriteLogF("InitUDP() - Bad IP address: \"ipaddress\" %s in %s is not a dotted address\n",
              Printable(g_Address, 40).c_str(), ParmFilePath("Orvane").c_str());
    return false;
  }
  // A restarted copy starts while the copy before it still holds the port for up to a
  // second: it tries for a few seconds before it gives up.
  bool bound = false;
  for (int attempt = 0; attempt < 40 && !bound; ++attempt) {
    bound = bind(g_MonitorSock, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!bound) {
    WriteLog("InitUDP() - Monitor socket bind error\n");
    return false;
  }
  const sockaddr_in* hubBroadcast = InitBroadcastAddressDefault(false, g_Address, g_Mask);
  if (!hubBroadcast) {
    WriteLogF("InitUDP() - Bad IP address: \"ipmask\" %s in %s is not a dotted mask\n", Printable(g_Mask, 40).c_str(),
              ParmFilePath("Orvane").c_str());
    return false;
  }
  g_BroadcastAddr = *hubBroadcast;
  int yes = 1;
  g_BroadcastSock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  g_HubSock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (g_BroadcastSock < 0 || g_HubSock < 0 ||
      setsockopt(g_BroadcastSock, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0) {
    WriteLog("PhoneHome() - Broadcast Socket Open Failure\n");
    return false;
  }
  // Sends leave from the address the registration names: the hub takes nothing from elsewhere.
  sockaddr_in own{};
  SetAddress(own, g_Address, 0);
  for (int fd : {g_BroadcastSock, g_HubSock}) {
    if (bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
      WriteLogF("InitUDP() - Cannot send from %s: %s\n", g_Address.c_str(), std::strerror(errno));
    }
  }
  WriteLogF("UDP services ver. %d.%03d successfully initialized\n", 0, 27);
  return true;
}

const sockaddr_in* InitBroadcastAddress(bool verbose, const std::string& ip, const std::string& mask, uint16_t port) {
  // One stored address for the hub's port and one for every other port.
  static sockaddr_in hubPortAddress{}, otherPortAddress{};
  WriteLog("IP/Mask.\n");
  WriteLogF("     IP: \t%s\n", ip.c_str());
  WriteLogF("   Mask: \t%s\n", mask.c_str());
  if (verbose) std::printf("IP/Mask.\n     IP: \t%s\n   Mask: \t%s\n", ip.c_str(), mask.c_str());
  const std::string broadcast = BroadcastAddressFor(ip, mask);
  sockaddr_in& stored = port == BroadcastPort ? hubPortAddress : otherPortAddress;
  if (broadcast.empty() || !SetAddress(stored, broadcast, port)) return nullptr;
  g_Broadcast = broadcast;
  std::printf("    Net: \t%s\n\n", broadcast.c_str());
  WriteLog("Network successfully initialized.\n");
  if (verbose) Say("Network successfully initialized.\n");
  std::fflush(stdout);
  return &stored;
}

const sockaddr_in* InitBroadcastAddressDefault(bool verbose, const std::string& ip, const std::string& mask) {
  return InitBroadcastAddress(verbose, ip, mask, BroadcastPort);
}

void PhoneHome() {
  int yes = 1;
  const sockaddr_in* remote = InitBroadcastAddress(false, g_Address, g_Mask, RemotePort);
  if (remote) g_RemoteAddr = *remote;
  g_RemoteSock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (!remote || g_RemoteSock < 0 || setsockopt(g_RemoteSock, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0) {
    WriteLog("PhoneHome() - Broadcast Socket Open Failure\n");
    ExitCode(7373);
  }
}

void RemoteBroadcast(const void* message, size_t length) {
  if (g_RemoteSock < 0) return;
  if (sendto(g_RemoteSock, message, length, 0, reinterpret_cast<sockaddr*>(&g_RemoteAddr), sizeof g_RemoteAddr) < 0) {
    Say("Broadcast send error\n");
    WriteLog("Broadcast send error\n");
  }
}

void UDPSend(void* message, size_t length) {
  if (!HubConnected || length < sizeof(MsgHeader)) return;
  sockaddr_in to;
  {
    std::lock_guard lock(g_HubMutex);
    to = g_HubAddr;
  }
  std::lock_guard lock(g_SendMutex);
  MsgHeader h;
  std::memcpy(&h, message, sizeof h);
  h.Serial = NextSentSerial();
  h.Version = ProtocolVersion;
  h.To = NodeHub;
  h.From = SimNodeId;
  std::memcpy(message, &h, sizeof h);
  if (sendto(g_HubSock, message, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
    WriteLog("UDPSend() - Client send error\n");
  }
}

bool SendSysLog(std::string_view text) {
  if (!HubConnected) return false;
  text = text.substr(0, 400);
  std::vector<uint8_t> msg(sizeof(MsgHeader) + text.size() + 1, 0);
  MsgHeader h{};
  h.MsgClass = MsgClassData;
  h.MsgType = MsgTypeSysLog;
  h.Count = 1;
  h.Length = static_cast<int32_t>(msg.size());
  std::memcpy(msg.data(), &h, sizeof h);
  std::memcpy(msg.data() + sizeof h, text.data(), text.size());
  UDPSend(msg.data(), msg.size());
  return true;
}

void PollUDP(int waitMs) {
  static std::array<uint8_t, kReceiveBuffer + 1> buffer;  // the receive thread's
  pollfd p{g_MonitorSock, POLLIN, 0};
  if (g_MonitorSock < 0 || poll(&p, 1, waitMs) <= 0) return;
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  const ssize_t n = recvfrom(g_MonitorSock, buffer.data(), kReceiveBuffer, MSG_TRUNC | MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR) return;
    // The socket itself is broken: the program starts afresh.
    WriteLogF("PollUDP() - Receive error: %s\n", std::strerror(errno));
    Say("Fatal Error. Check log for details\n");
    Restart();
    return;
  }
  if (static_cast<size_t>(n) >= kReceiveBuffer) {
    LogDropped("size", "PollUDP() - Datagram of %zu bytes dropped", static_cast<size_t>(n));
    return;
  }
  if (static_cast<size_t>(n) < sizeof(MsgHeader)) {
    LogDropped("size", "PollUDP() - Datagram of %zu bytes dropped", static_cast<size_t>(n));
    return;
  }
  buffer[static_cast<size_t>(n)] = 0;
  MsgHeader h;
  std::memcpy(&h, buffer.data(), sizeof h);
  if (!(h.MsgClass == MsgClassControl && h.MsgType == MsgTypeAddress) && !FromHub(from.sin_addr)) {
    // Simulator writes, keep-alives and Shutdown are the hub's alone.
    LogDropped("stranger", "PollUDP() - Message class %d type %d from %s, which is not the hub; dropped", h.MsgClass,
               h.MsgType, Ipv4Text(from.sin_addr).c_str());
    return;
  }
  if (h.MsgClass == MsgClassData) {
    HandleDataMessages(buffer.data(), static_cast<size_t>(n));
  } else if (h.MsgClass == MsgClassControl) {
    HandleNetworkMessages(buffer.data(), static_cast<size_t>(n), from.sin_addr);
  } else {
    std::printf("PollUDP() - Unhandled MSG CLASS: %d\n", h.MsgClass);
    WriteLogF("PollUDP() - Unhandled MSG CLASS: %d\n", h.MsgClass);
    LogMsgHeader(h, "PollUDP");
  }
}

void HandleNetworkMessages(const uint8_t* message, size_t length, in_addr sender) {
  MsgHeader h;
  std::memcpy(&h, message, sizeof h);
  switch (h.MsgType) {
    case MsgTypeKeepAlive:
      if (!ValidateMsgVersion(h, "HandleNetworkMsgs(KA)")) {
        Say("HandleNetworkMsgs(Keep Alive) - Invalid message received\n");
        LogMsgHeader(h, "HandleNetworkMessages(Keep Alive)");
        return;
      }
      g_KeepAliveSeen = true;
      return;
    case MsgTypeAddress:
      OnAddress(message, length, h, sender);
      return;
    case MsgTypeShutdown:
      WriteLog("Shutdown message received. Bye\n");
      std::fflush(nullptr);
      std::_Exit(100);
    default: {
      char line[80];
      std::snprintf(line, sizeof line, "HandleNetworkMsgs() - Unhandled MSG_TYPE: %d\n", h.MsgType);
      Say(line);
      WriteLog(line);
      LogMsgHeader(h, "HandleNetworkMsgs");
    }
  }
}

void SimMonitorSecond() {
  if (IsSimConnected()) {
    ++g_Heartbeat;
    FSUIPCWrite(kHeartbeatOffset, 1, &g_Heartbeat);
  }
  const bool seen = g_KeepAliveSeen.exchange(false);
  if (HubConnected && !seen) {
    if (++g_Missed >= 6) {
      HubConnected = false;
      Say("Connection with Hubkeeper lost\n");
      WriteLog("Connection with Hubkeeper lost\n");
    }
  } else if (!HubConnected && seen && g_HubKnown) {
    g_Missed = 0;
    ++g_Connections;
    HubConnected = true;
    Say("Connected to Hubkeeper\n");
    WriteLog("Connected to Hubkeeper\n");
  } else if (seen) {
    g_Missed = 0;
  }
  if (!HubConnected) SendRegisterRequest();
}

void StartHubLink() {
  g_Stop = false;
  g_ReceiveThread = std::thread(ReceiveMonitorThread);
  g_MonitorThread = std::thread(SimMonitor);
}

void StopHubLink() {
  g_Stop = true;
  if (g_ReceiveThread.joinable()) g_ReceiveThread.join();
  if (g_MonitorThread.joinable()) g_MonitorThread.join();
}

}  // namespace siminterface
