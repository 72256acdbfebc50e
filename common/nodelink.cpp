#include "common/nodelink.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/registry.h"

namespace common {

FlightPlanRecord ReceivedFlightPlan = EmptyReceivedFlightPlan();
AircraftProfile ReceivedProfile;
ResourceHandle FlightMutex = nullptr;
ResourceHandle ProfileMutex = nullptr;
ResourceHandle XmtMutex = nullptr;

namespace {

constexpr int kDelayNothingWaiting = 200;
constexpr int kDelayEmptyDatagram = 50;
constexpr size_t kProfileMessageSize = sizeof(MsgHeader) + sizeof(AircraftProfile);
constexpr size_t kPlanHeadMessageSize = sizeof(MsgHeader) + sizeof(FlightPlanHeader);
constexpr size_t kPlanLegMessageSize = kPlanHeadMessageSize + sizeof(FlightPlanLeg);
static_assert(kProfileMessageSize == 348 && kPlanHeadMessageSize == 48 && kPlanLegMessageSize == 136);

struct Link {
  int16_t nodeId = 0;
  uint16_t monitorPort = 0;
  int major = 1;
  int minor = 0;
  std::string ownIp;
  std::string mask;
  std::string broadcastIp;
  int monitorSock = -1;
  int broadcastSock = -1;
  int hubSock = -1;
  sockaddr_in broadcastAddr{};
  std::function<void()> onShutdown;
  std::thread receiver;
  std::thread monitor;
  bool started = false;
};
Link g;

// The hub's address is set by the receiving thread and read by every sender.
std::mutex g_HubMutex;
sockaddr_in g_HubAddr{};
std::string g_HubIp;
// Set once an Address has named the hub. Hub traffic alone does not make the node
// connected: a copy restarted on the same port hears what the hub still sends to the copy
// before it, and must go on registering until the hub answers it.
std::atomic<bool> g_HubKnown{false};

std::atomic<int> g_ReceiveDelayMs{50};
std::atomic<int> g_ReceivedCount{0};
std::atomic<bool> g_VersionLogged{false};
std::atomic<bool> g_ShortLogged{false};
int32_t g_LastPlanVersion = -1;  // receiving thread only
ResourceHandle g_SysLogMutex = nullptr;
std::once_flag g_SysLogOnce;

void Alarm(int16_t alarmClass, const char* text) { SendAlarmText(alarmClass, text); }

// The serial of a message this node sends, taken under the send lock as it goes out: the
// hub counts every gap as a lost message, so a message built but never sent (not connected
// yet) must not use one up, and serials must leave in order.
int32_t NextSentSerial() {
  static int32_t serial = 0;  // under XmtMutex
  serial = (serial + 1) % 1000;
  return serial;
}

bool ParseIpv4(const std::string& text, in_addr& out) { return inet_pton(AF_INET, text.c_str(), &out) == 1; }

int64_t NowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

std::string RegisterText(bool keepAlive) {
  char text[160];
  std::snprintf(text, sizeof text, keepAlive ? " %s %d %d %d" : "%s %d %d %d\n", g.ownIp.c_str(),
                static_cast<int>(g.monitorPort), g.major, g.minor);
  return text;
}

// A control message of the node: header plus text without its NUL.
std::vector<uint8_t> ControlMessage(int32_t type, const std::string& text) {
  std::vector<uint8_t> msg(sizeof(MsgHeader) + text.size());
  MsgHeader h{};
  h.MsgClass = MsgClassControl;
  h.MsgType = type;
  h.Version = ProtocolVersion;
  h.From = g.nodeId;
  h.To = NodeHub;
  h.Length = static_cast<int32_t>(msg.size());
  std::memcpy(msg.data(), &h, sizeof h);
  std::memcpy(msg.data() + sizeof h, text.data(), text.size());
  return msg;
}

void SendKeepAlive() {
  auto msg = ControlMessage(MsgTypeKeepAlive, RegisterText(true));
  SendUpdateMessage(msg.data(), msg.size());
}

// One step of a link thread. A step that fails (a handler that throws) is logged and the
// thread goes on with the next: a running program's link never ends but with the program.
template <typename Step>
void Supervised(const char* thread, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    LogDropped("failed", "%s - step failed (%s); the thread goes on", thread, e.what());
  } catch (...) {
    LogDropped("failed", "%s - step failed; the thread goes on", thread);
  }
}

void MonitorStep(int64_t& lastHeard, int64_t& lastKeepAlive, int64_t& lastRegister) {
  const int64_t now = NowSeconds();
  if (HubHeardFlag.exchange(false)) {
    lastHeard = now;
    if (g_HubKnown) ConnectedFlag = true;
  } else if (now - lastHeard > 10 && ConnectedFlag) {
    WriteLog("Monitor() - Disconnected\n");
    ConnectedFlag = false;
  }
  if (ConnectedFlag) {
    if (now - lastKeepAlive > 3) {
      lastKeepAlive = now;
      SendKeepAlive();
    }
  } else if (now - lastRegister > 4) {
    lastRegister = now;
    RegisterRequest();
  }
}

void MonitorThread() {
  int64_t lastHeard = NowSeconds(), lastKeepAlive = lastHeard, lastRegister = lastHeard;
  // The first request goes out at once: a restarted program is back in the cockpit within a
  // second, not after the first interval.
  if (!ConnectedFlag) Supervised("Monitor()", [] { RegisterRequest(); });
  while (!ShutdownFlag) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (ShutdownFlag) break;
    Supervised("Monitor()", [&] { MonitorStep(lastHeard, lastKeepAlive, lastRegister); });
  }
  WriteLog("Stopping monitor thread.\n");
}

void ReceiveThread() {
  while (!ShutdownFlag) {
    // Waiting on the socket rather than sleeping: the same pacing, but a datagram that
    // arrives during the wait is taken at once.
    pollfd p{g.monitorSock, POLLIN, 0};
    poll(&p, 1, g_ReceiveDelayMs.load());
    if (ShutdownFlag) break;
    Supervised("GetUDPMsg()", GetUDPMsg);
  }
  WriteLog("Stopping UDP thread\n");
}

void OnShutdownMessage() {
  WriteLog("Shutdown Message Received\n");
  if (g.nodeId == NodeSimInterface) {
    Alarm(AlarmNotice, "Shutting Down");
    WriteLog("Normal Shutdown Exit 200\n");
    std::fflush(nullptr);
    std::_Exit(200);
  }
  ShutdownFlag = true;
  if (g.onShutdown) g.onShutdown();
}

void OnTextMessage(const uint8_t* data, size_t length, const MsgHeader& h) {
  if (length < sizeof(MsgHeader) + sizeof(int16_t)) return;
  int16_t alarmClass;
  std::memcpy(&alarmClass, data + sizeof(MsgHeader), sizeof alarmClass);
  char text[AlarmTextSize + 1] = {};
  const size_t available = length - sizeof(MsgHeader) - sizeof(int16_t);
  std::memcpy(text, data + sizeof(MsgHeader) + sizeof(int16_t), std::min(available, AlarmTextSize));
  WriteLogF("Msg From: %d  Alarm Class: %d  Msg: %s\n", h.From, alarmClass & 0xff,
            Printable(std::string_view(text, std::strlen(text)), AlarmTextSize).c_str());
}

// Whether a datagram from `sender` is the hub's: only the address an Address has named.
bool FromHub(in_addr sender) {
  if (!g_HubKnown) return false;
  std::lock_guard lock(g_HubMutex);
  return g_HubAddr.sin_addr.s_addr == sender.s_addr;
}

void OnAddress(const uint8_t* data, in_addr sender) {
  // The text is NUL-terminated by the caller; the IP is read bounded and must be dotted.
  char ip[100] = {};
  int port = 0;
  in_addr parsed{};
  if (std::sscanf(reinterpret_cast<const char*>(data + sizeof(MsgHeader)), "%99s %d", ip, &port) != 2 ||
      !ParseIpv4(ip, parsed) || port <= 0 || port > 65535) {
    Alarm(AlarmBadMessage, "Invalid ADR message (Ignored)");
    LogDropped("address", "Invalid ADR MSg received. (Ignored)");
    return;
  }
  // A hub names itself: an Address naming another host would send this node's traffic there.
  if (parsed.s_addr != sender.s_addr) {
    LogDropped("address", "GetUDPMsg() - Address naming %s sent from %s; dropped", ip, Ipv4Text(sender).c_str());
    return;
  }
  if (ConnectedFlag) {
    // The hub repeats its Address when a node registers again; anyone else is told.
    if (!FromHub(sender)) {
      LogDropped("address", "GetUDPMsg() - Address from %s while connected to the hub; dropped", ip);
    }
    return;
  }
  if (CreateNodeDBConnection(ip, port)) {
    Alarm(AlarmNotice, (std::string("Connected from IP: ") + ip).c_str());
    WriteLog("GetUdpMsg() - Connected to Hubkeeper\n");
    WriteLogF("Hubkeeper   IP: %s\n", ip);
    WriteLogF("Hubkeeper Port: %d\n", port);
  } else {
    WriteLog("GetUdpMsg() - CreateNodeDBConnection() failure\n");
  }
}

void OnProfile(const uint8_t* data, size_t length) {
  if (length != kProfileMessageSize) {
    WriteLog("GetUDPMsg() - Profile size mismatch\n");
    Alarm(AlarmBadMessage, "Profile Size Mismatch");
    return;
  }
  if (!GetResource(ProfileMutex, "GetUDPMsg")) {
    Alarm(AlarmFault, "Get Profile Mutex Fail");
    WriteLog("GetUpdMsg() - Unable to get ProfileMutex.\n");
    return;
  }
  std::memcpy(&ReceivedProfile, data + sizeof(MsgHeader), sizeof ReceivedProfile);
  ReleaseResource(ProfileMutex, "GetUDPMsg");
}

void OnFlightPlan(const uint8_t* data, size_t length) {
  if (length != kPlanHeadMessageSize && length != kPlanLegMessageSize) {
    Alarm(AlarmBadMessage, "Flight Plan Size Mismatch");
    WriteLog("GetUDPMsg() - Flight Plan size mismatch\n");
    return;
  }
  FlightPlanHeader head;
  std::memcpy(&head, data + sizeof(MsgHeader), sizeof head);
  if (head.LegCount > MAX_LEGS) {
    // Checked before anything is stored: a count above the table would make every reader
    // walk past it.
    WriteLogF("GetUDPMsg() - Flight plan leg count %d above %d; dropped\n", head.LegCount, MAX_LEGS);
    Alarm(AlarmBadMessage, "Invalid Leg Count");
    return;
  }
  if (!GetResource(FlightMutex, "GetUDPMsg()")) {
    WriteLog("GetUpdMsg() - Unable to get FlightMutex.\n");
    return;
  }
  FlightPlanRecord& plan = ReceivedFlightPlan;
  plan.Header = head;
  if (head.PlanVersion != g_LastPlanVersion) {
    for (FlightPlanLeg& leg : plan.Legs) leg.LegNumber = -1;
    g_LastPlanVersion = head.PlanVersion;
  }
  // The copied header brings the sender's flag byte; in the received record that byte is
  // the complete mark, so it is worked out again on every path, refused legs included.
  auto release = [] {
    FlightPlanRecord& p = ReceivedFlightPlan;
    p.Header.HasRoute = p.Header.LegCount >= 1 && IsFlightPlanComplete(p) ? 1 : 0;
    ReleaseResource(FlightMutex, "GetUDPMsg()");
  };
  if (head.LegCount < 1) {
    release();
    return;
  }
  if (length == kPlanHeadMessageSize) {
    release();
    Alarm(AlarmBadMessage, "Invalid Size for FP Message");
    WriteLog("GetUdpMsg() - Invalid data byte size for flight plan message\n");
    return;
  }
  FlightPlanLeg leg;
  std::memcpy(&leg, data + kPlanHeadMessageSize, sizeof leg);
  if (leg.LegNumber < 0 || leg.LegNumber >= MAX_LEGS || leg.LegNumber >= head.LegCount) {
    release();
    Alarm(AlarmBadMessage, "Invalid Leg Number");
    WriteLog("GetUdpMsg() - Invalid leg number received in flight plan leg\n");
    return;
  }
  plan.Legs[leg.LegNumber] = leg;
  release();
}

bool OpenUdpSocket(int& fd, int flags) {
  if (fd >= 0) return true;
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | flags, 0);
  return fd >= 0;
}

// Sends leave from the node's own address, the one its registration names: the hub takes a
// node's messages only from there. Unbound, a host with several addresses could pick another.
void BindToOwnAddress(int fd) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  if (!ParseIpv4(g.ownIp, local.sin_addr) || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    WriteLogF("InitUdp() - Cannot send from %s: %s\n", g.ownIp.c_str(), std::strerror(errno));
  }
}

}  // namespace

std::string Ipv4Text(in_addr addr) {
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &addr, buf, sizeof buf);
  return buf;
}

std::string BroadcastAddressFor(const std::string& ip, const std::string& mask) {
  in_addr a{}, m{};
  if (!ParseIpv4(ip, a) || !ParseIpv4(mask, m)) return {};
  in_addr b{};
  b.s_addr = (a.s_addr & m.s_addr) | ~m.s_addr;
  return Ipv4Text(b);
}

std::string SelectOwnIp(const std::string& configured) {
  if (!configured.empty()) return configured;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    WriteLog("InitUdp() - getifaddrs() failure\n");
    return {};
  }
  std::string chosen;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    const std::string ip = Ipv4Text(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr);
    WriteLogF("Available HostIP: %s\n", ip.c_str());
    chosen = ip;
    if (ip.rfind("192.", 0) == 0 || ip.rfind("172.", 0) == 0 || ip.rfind("10.", 0) == 0) {
      WriteLogF("Non-routable network selected - IP: %s\n", ip.c_str());
      break;
    }
  }
  freeifaddrs(list);
  return chosen;
}

bool CreateLibraryLocks() {
  if (!(DataMutex = OpenSystemResource("DATAMUTEX"))) {
    WriteLog("InitUDP() - failure to create data mutex\n");
    return false;
  }
  WriteLog("InitUdp() - DataMutex has been created\n");
  TrafficMutex = RegisterResource("Traffic");
  if (!(XmtMutex = OpenSystemResource("XMTMUTEX"))) {
    WriteLog("InitUDP() - failure to create xmt mutex\n");
    return false;
  }
  if (!(FlightMutex = OpenSystemResource("FLIGHTMUTEX"))) {
    WriteLog("InitUDP() - failure to create flight mutex\n");
    return false;
  }
  if (!ProfileMutex && !(ProfileMutex = OpenSystemResource("PROFILEMUTEX"))) {
    WriteLog("InitUDP() - failure to create profile mutex\n");
    return false;
  }
  return true;
}

int InitUdp(const UdpSettings& s) {
  if (g.started) {
    WriteLog("InitUdp() - Already initialized\n");
    return -1;
  }
  g.nodeId = s.nodeId;
  g.monitorPort = s.monitorPort;
  g.major = s.versionMajor;
  g.minor = s.versionMinor;
  g.onShutdown = s.onShutdown;
  g.mask = s.mask.empty() ? "255.255.255.0" : s.mask;
  SetOwnNodeId(s.nodeId);
  ReceivedFlightPlan = EmptyReceivedFlightPlan();
  ReceivedProfile = AircraftProfile{};
  ReceivedProfile.ProfileId = -1;

  WriteLogF("InitUdp() - Vars Initialized: %d, DB Size: %d\n", InitDB(), STD_VAR_COUNT);
  if (!CreateLibraryLocks()) return -1;

  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    WriteLogF("Hostname: %s\n", host);
  } else {
    WriteLog("InitUdp() - gethostname failure\n");
  }

  g.ownIp = SelectOwnIp(s.ip);
  if (g.ownIp.empty()) {
    WriteLog("Unable to find valid IP Address\n");
    return -1;
  }
  WriteLogF("Selected IP: %s\n", g.ownIp.c_str());
  WriteLogF("Monitor Port is %d\n", static_cast<int>(g.monitorPort));

  if (!OpenUdpSocket(g.monitorSock, SOCK_NONBLOCK)) {
    WriteLog("InitUdp() - Error creating monitor socket.\n");
    return -1;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(g.monitorPort);
  const std::string from = s.parmFile.empty() ? std::string("the parameter file") : s.parmFile;
  if (!ParseIpv4(g.ownIp, local.sin_addr)) {
    WriteLogF("InitUdp() - Bad address: \"ip\" %.40s in %s is not a dotted address\n", g.ownIp.c_str(), from.c_str());
    return -1;
  }
  if (bind(g.monitorSock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    WriteLogF("InitUdp() - Monitor socket bind error: %s port %d: %s%s\n", g.ownIp.c_str(), g.monitorPort,
              std::strerror(errno),
              errno == EADDRNOTAVAIL ? (" (\"ip\" in " + from + " is not an address of this host)").c_str() : "");
    return -1;
  }

  g.broadcastIp = BroadcastAddressFor(g.ownIp, g.mask);
  WriteLog("IP/Mask.\n");
  WriteLogF("%s\n", g.ownIp.c_str());
  WriteLogF("%s\n", g.mask.c_str());
  if (g.broadcastIp.empty()) {
    WriteLogF("InitUdp() - Bad address: \"mask\" %.40s in %s is not a dotted mask\n", g.mask.c_str(), from.c_str());
    return -1;
  }
  WriteLog("Network successfully initialized.\n");
  g.broadcastAddr.sin_family = AF_INET;
  g.broadcastAddr.sin_port = htons(BroadcastPort);
  ParseIpv4(g.broadcastIp, g.broadcastAddr.sin_addr);
  int yes = 1;
  if (!OpenUdpSocket(g.broadcastSock, 0) ||
      setsockopt(g.broadcastSock, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0) {
    WriteLog("InitBroadcast() - Broadcast Socket Open Failure\n");
    return -1;
  }
  BindToOwnAddress(g.broadcastSock);

  g.started = true;
  g.receiver = std::thread(ReceiveThread);
  g.monitor = std::thread(MonitorThread);
  WriteLogF("UDP services ver. %d.%03d successfully initialized\n", g.major, g.minor);
  return 0;
}

void StopUdp() {
  ShutdownFlag = true;
  if (g.receiver.joinable() && g.receiver.get_id() != std::this_thread::get_id()) g.receiver.join();
  if (g.monitor.joinable() && g.monitor.get_id() != std::this_thread::get_id()) g.monitor.join();
  for (int* fd : {&g.monitorSock, &g.broadcastSock, &g.hubSock}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

int SendUpdateMessage(void* message, size_t length) {
  if (!ConnectedFlag || g.hubSock < 0) return -1;
  if (length < sizeof(MsgHeader)) return -2;
  if (!GetResource(XmtMutex, "SendUpdateMessage()")) return -2;
  MsgHeader h;
  std::memcpy(&h, message, sizeof h);
  h.Serial = NextSentSerial();
  h.Version = ProtocolVersion;
  h.To = NodeHub;
  h.SenderStatus = 0;
  h.Length = static_cast<int32_t>(length);
  std::memcpy(message, &h, sizeof h);
  sockaddr_in to;
  {
    std::lock_guard lock(g_HubMutex);
    to = g_HubAddr;
  }
  const ssize_t sent = sendto(g.hubSock, message, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ReleaseResource(XmtMutex, "SendUpdateMessage()");
  if (sent != static_cast<ssize_t>(length)) {
    WriteLog("Client send error\n");
    return -2;
  }
  return 0;
}

void Broadcast(void* message, size_t length) {
  if (g.broadcastSock < 0 || length < sizeof(MsgHeader)) return;
  if (!GetResource(XmtMutex, "Broadcast()")) return;
  MsgHeader h;
  std::memcpy(&h, message, sizeof h);
  h.Serial = NextSentSerial();
  h.SenderStatus = 0;
  std::memcpy(message, &h, sizeof h);
  if (sendto(g.broadcastSock, message, length, 0, reinterpret_cast<sockaddr*>(&g.broadcastAddr),
             sizeof g.broadcastAddr) != static_cast<ssize_t>(length)) {
    WriteLog("Broadcast() - Broadcast send error\n");
  }
  ReleaseResource(XmtMutex, "Broadcast()");
}

bool RegisterRequest() {
  auto msg = ControlMessage(MsgTypeKeepAlive, RegisterText(false));
  Broadcast(msg.data(), msg.size());
  return true;
}

bool SysLog(std::string_view text) {
  std::call_once(g_SysLogOnce, [] { g_SysLogMutex = RegisterResource("SysLogMutex"); });
  text = text.substr(0, MaxDatagram - sizeof(MsgHeader) - 2);
  if (!GetResource(g_SysLogMutex, "SysLog()")) return true;
  std::vector<uint8_t> msg(sizeof(MsgHeader) + text.size() + 1, 0);
  MsgHeader h{};
  h.MsgClass = MsgClassData;
  h.MsgType = MsgTypeSysLog;
  h.Count = 1;
  h.From = g.nodeId;
  std::memcpy(msg.data(), &h, sizeof h);
  std::memcpy(msg.data() + sizeof h, text.data(), text.size());
  SendUpdateMessage(msg.data(), msg.size());
  ReleaseResource(g_SysLogMutex, "SysLog()");
  return true;
}

void GetUDPMsg() {
  static std::array<uint8_t, MaxDatagram + 1> buffer;  // receiving thread only
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  const ssize_t n =
      recvfrom(g.monitorSock, buffer.data(), MaxDatagram, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n < 0) {
    g_ReceiveDelayMs = kDelayNothingWaiting;
    return;
  }
  if (n == 0) {
    g_ReceiveDelayMs = kDelayEmptyDatagram;
    return;
  }
  g_ReceiveDelayMs = 0;
  ReceiveDatagram(buffer.data(), static_cast<size_t>(n), from.sin_addr);
}

void ReceiveDatagram(uint8_t* data, size_t length, in_addr sender) {
  if (length >= MaxDatagram) {
    // Too long for any message of the protocol: what a stray or hostile sender makes. Dropped;
    // a node never stops for what a peer sent.
    LogDropped("big", "GetUDPMsg() - Buffer over run on DGRAM. Length = %zu; dropped", length);
    return;
  }
  int count = g_ReceivedCount.load();
  g_ReceivedCount = count >= 9999 ? 1 : count + 1;
  DispatchDatagram(data, length, sender);
}

void DispatchDatagram(uint8_t* data, size_t length, in_addr sender) {
  data[length] = 0;
  if (length < sizeof(MsgHeader)) {
    if (!g_ShortLogged.exchange(true)) {
      WriteLogF("GetUDPMsg() - Datagram of %zu bytes is shorter than a header; dropped\n", length);
    }
    return;
  }
  MsgHeader h;
  std::memcpy(&h, data, sizeof h);
  const bool address = h.MsgClass == MsgClassControl && h.MsgType == MsgTypeAddress;
  if (!address && !FromHub(sender)) {
    // Anyone may reach a node's port: what does not come from the hub must not stop or steer it.
    LogDropped("stranger", "GetUDPMsg() - Message class %d type %d from %s, which is not the hub; dropped", h.MsgClass,
               h.MsgType, Ipv4Text(sender).c_str());
    return;
  }
  if (h.MsgClass == MsgClassControl) {
    switch (h.MsgType) {
      case MsgTypeShutdown:
        OnShutdownMessage();  // no version check: a hub of another version may stop us
        return;
      case MsgTypeTextMessage:
        if (ValidateMsgVersion(h, "Text")) OnTextMessage(data, length, h);
        return;
      case MsgTypeKeepAlive:
        if (ValidateMsgVersion(h, "GetUdpMsg")) HubHeardFlag = true;
        return;
      case MsgTypeAddress:
        if (ValidateMsgVersion(h, "Address")) OnAddress(data, sender);
        return;
      default:
        return;
    }
  }
  if (h.MsgClass == MsgClassData) {
    switch (h.MsgType) {
      case MsgTypeProfile:
        if (ValidateMsgVersion(h, "Profile")) OnProfile(data, length);
        return;
      case MsgTypeFlightPlan:
        if (ValidateMsgVersion(h, "FlightPlan")) OnFlightPlan(data, length);
        return;
      case MsgTypeUpdate:
        if (ValidateMsgVersion(h, "Update")) ParseStdUpdate(data, length);
        return;
      default:
        return;
    }
  }
}

bool CreateNodeDBConnection(const char* ip, int port) {
  in_addr addr{};
  if (!ParseIpv4(ip, addr) || port <= 0 || port > 65535) return false;
  // One socket for the life of the link: a new Address after a disconnection reuses it.
  const bool fresh = g.hubSock < 0;
  if (!OpenUdpSocket(g.hubSock, 0)) {
    WriteLog("CreateNodeDBConnection() - Simulator Socket Open Failure\n");
    return false;
  }
  if (fresh && !g.ownIp.empty()) BindToOwnAddress(g.hubSock);
  {
    std::lock_guard lock(g_HubMutex);
    g_HubIp = std::string(ip).substr(0, 143);
    g_HubAddr = sockaddr_in{};
    g_HubAddr.sin_family = AF_INET;
    g_HubAddr.sin_port = htons(static_cast<uint16_t>(port));
    g_HubAddr.sin_addr = addr;
  }
  g_HubKnown = true;
  ConnectedFlag = true;
  HubHeardFlag = true;
  return true;
}

void LogMsgHeader(const MsgHeader& h, const char* caller) {
  WriteLogF("Message logged by: %s\n", caller);
  WriteLogF("   To: %d  From: %d\n", h.To, h.From);
  WriteLogF("   Version: %d  Length: %d\n", h.Version, h.Length);
  if (h.MsgType == MsgTypeUpdate) WriteLog("   Type: Update\n");
  if (h.MsgType == MsgTypeKeepAlive) WriteLog("   Type: Keep Alive\n");
}

bool ValidateMsgVersion(const MsgHeader& h, const char* label) {
  if (h.Version == ProtocolVersion) return true;
  if (!g_VersionLogged.exchange(true)) {
    WriteLogF("ValidateMsgVersion(%s) - Incorrect Version. Found: %d  Required: %d\n", label, h.Version,
              ProtocolVersion);
    WriteLogF("  Source: %d   Destination %d\n", h.From, h.To);
  }
  return false;
}

namespace {
// A received record copied out under its lock; a wrong size or a lock that cannot be had
// leaves the destination as it was.
bool CopyUnderLock(ResourceHandle lock, const char* caller, const void* record, size_t recordSize, void* destination,
                   size_t size, const char* sizeAlarm) {
  if (size != recordSize) {
    WriteLogF("%s() - Invalid size\n", caller);
    Alarm(AlarmFault, sizeAlarm);
    return false;
  }
  if (!GetResource(lock, caller)) return false;
  std::memcpy(destination, record, size);
  ReleaseResource(lock, caller);
  return true;
}
}  // namespace

bool GetFlightPlanCopy(void* destination, size_t size) {
  return CopyUnderLock(FlightMutex, "GetFlightPlanCopy", &ReceivedFlightPlan, sizeof ReceivedFlightPlan, destination,
                       size, "Invalid Flight Plan Size");
}

bool GetProfileCopy(void* destination, size_t size) {
  return CopyUnderLock(ProfileMutex, "GetProfileCopy", &ReceivedProfile, sizeof ReceivedProfile, destination, size,
                       "Invalid Profile Size");
}

int ReceivedCount() { return g_ReceivedCount.load(); }
std::string OwnIp() { return g.ownIp; }
std::string BroadcastIp() { return g.broadcastIp; }

}  // namespace common
