#include "hub/server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/messages.h"
#include "common/nodelink.h"
#include "common/resource.h"
#include "hub/blocks.h"
#include "hub/flightplans.h"
#include "hub/relay.h"
#include "hub/store.h"
#include "hub/ui.h"
#include "hub/versioncheck.h"

namespace hub {

using namespace common;

std::array<ClientRecord, CLIENT_SLOTS> ClientTable;
std::string HubIpText = "0.0.0.0";
std::recursive_mutex HubStateMutex;
HubOptions Options;

namespace {

int g_Socket = -1;
int g_ReceiveErrors = 0;
ResourceHandle g_SimMutex = nullptr;
std::once_flag g_SimMutexOnce;

// "SimMutex" guards every slot's send state (socket, destination, serial).
ResourceHandle SendMutex() {
  std::call_once(g_SimMutexOnce, [] { g_SimMutex = RegisterResource("SimMutex"); });
  return g_SimMutex;
}
ResourceHandle g_SimFlightPlanMutex = nullptr;
std::array<uint8_t, 1016> g_SimFlightPlan{};
int64_t g_LastSimKeepAlive = 0;
std::atomic<bool> g_StopThreads{false};
std::thread g_ReceiveThread, g_RelayThread, g_StatusThread;
std::array<bool, CLIENT_SLOTS> g_VersionErrorShown{};

constexpr int32_t kMaxFrom = 25;
constexpr size_t kSimFlightPlanSize = 1052;
constexpr size_t kTrafficMessageSize = sizeof(MsgHeader) + 4 + sizeof(TrafficTable);
constexpr size_t kMaxFlightPlanMessage = 1000;

int64_t NowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

MsgHeader HeaderOf(const uint8_t* data) {
  MsgHeader h;
  std::memcpy(&h, data, sizeof h);
  return h;
}

// A text payload as the datagram carries it: ends at its NUL or at the datagram's end.
std::string PayloadText(const uint8_t* data, size_t length, size_t offset) {
  if (length <= offset) return {};
  const char* p = reinterpret_cast<const char*>(data + offset);
  return std::string(p, strnlen(p, length - offset));
}

// A protocol-version mismatch: told once per sender, and the datagram is dropped. The hub
// keeps serving the nodes that speak its version.
bool VersionOk(const MsgHeader& h, const char* label) {
  if (ValidateMsgVersion(h, label)) return true;
  const size_t slot = static_cast<size_t>(h.From);
  if (slot < g_VersionErrorShown.size() && !g_VersionErrorShown[slot]) {
    g_VersionErrorShown[slot] = true;
    WriteLogF("Version %d from %s (node %d) refused; expected %d\n", h.Version, NodeName(h.From), h.From,
              ProtocolVersion);
    ShowVersionError();
  }
  return false;
}

void MarkSimAlive() {
  ClientRecord& c = ClientTable[NodeSimInterface];
  c.MsgSeen = 1;
  c.SilentSeconds = 0;
}

// The serial expected after `serial`. Nodes count 0..999; the value comes from the network
// and may be anything, so one outside that cycle is never counted on from: the count starts
// again at 0.
int32_t SerialAfter(int32_t serial) { return serial >= 0 && serial < 999 ? serial + 1 : 0; }

void ProcessSerial(ClientRecord& c, int32_t serial) {
  if (serial != c.ExpectedSerial) ++c.LostCount;
  c.ExpectedSerial = SerialAfter(serial);
}

// One message taken from a node: its serial, received count and sender status.
void CountReceived(ClientRecord& c, const MsgHeader& h) {
  ProcessSerial(c, h.Serial);
  if (++c.ReceivedCount > 30000) c.ReceivedCount = c.LostCount = 0;
  if (h.SenderStatus > c.MaxSenderStatus) c.MaxSenderStatus = h.SenderStatus;
}

// The hub's messages leave from the address its Address names: nodes take nothing else.
void BindToHubAddress(int fd) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  if (inet_pton(AF_INET, HubIpText.c_str(), &local.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    LogDropped("bind", "Cannot send from %s: %s", HubIpText.c_str(), std::strerror(errno));
  }
}

void HeaderOnlyMessage(int slot, int32_t type) {
  MsgHeader h{};
  h.MsgClass = MsgClassControl;
  h.MsgType = type;
  h.From = NodeHub;
  h.Length = sizeof h;
  UDPSend(slot, &h, sizeof h);
}

// Whether `sender` is the address registered for node `from`: a node's messages come from
// where its registration said it is, and from nowhere else.
bool FromRegistered(int32_t from, in_addr sender) {
  if (from < 0 || from >= CLIENT_SLOTS) return false;
  const ClientRecord& c = ClientTable[static_cast<size_t>(from)];
  return c.Destination.sin_family == AF_INET && c.Destination.sin_addr.s_addr == sender.s_addr;
}

void Registration(const MsgHeader& h, const uint8_t* data, size_t length, in_addr sender) {
  // The version is looked at only once the sender is known to be the node: a stranger must
  // not raise the hub's version box, nor use up a node's one telling of it.
  const std::string text = PayloadText(data, length, sizeof(MsgHeader));
  char ip[201] = {};
  int port = 0, major = 0, minor = 0;
  in_addr addr{};
  if (std::sscanf(text.c_str(), "%200s %d %d %d", ip, &port, &major, &minor) != 4) {
    LogDropped("register", "Malformed register request from %s", NodeName(h.From));
    return;
  }
  ClientRecord& c = ClientTable[static_cast<size_t>(h.From)];
  // A live node keeps its slot: a request for it from another address would steal its feed.
  if (c.Connected && !FromRegistered(h.From, sender)) {
    LogDropped("register", "Register request for %s from %s refused: the node is live at %s", NodeName(h.From),
               Ipv4Text(sender).c_str(), Ipv4Text(c.Destination.sin_addr).c_str());
    return;
  }
  // A keep-alive text starts with a blank, a register request does not. A node that asks
  // to register while its slot is still connected has been restarted: the slot is filled
  // again and the new copy gets its Address now rather than after the watchdog.
  const bool keepAlive = !text.empty() && text[0] == ' ';
  if (c.Connected && keepAlive) {
    if (!VersionOk(h, "KeepAlive")) return;
    CountReceived(c, h);
    GotMsg(h.From);
    return;
  }
  // A registration names where the hub must send: only a real address, port and node, and
  // the address must be the sender's own, or anyone could send a node's feed elsewhere.
  if (h.From == NodeHub || inet_pton(AF_INET, ip, &addr) != 1 || port <= 0 || port > 65535 ||
      addr.s_addr != sender.s_addr) {
    LogDropped("register", "Register request from %s refused: \"%s %d\" sent from %s", NodeName(h.From),
               Printable(ip, 20).c_str(), port, Ipv4Text(sender).c_str());
    return;
  }
  if (!VersionOk(h, "Connection")) return;
  char line[300];
  std::snprintf(line, sizeof line, "Register request from %s. Ver %d.%03d\n", NodeName(h.From), major, minor);
  ShowLogLine(line);
  std::snprintf(line, sizeof line, "   IP: %s  Port: %d\n", ip, port);
  ShowLogLine(line);
  if (h.From == NodeSimInterface) {
    SetHubIntDirect(VarSimResetCounter, 1);
    SetHubIntDirect(VarInterfaceConnected, 1);
    ShowLogLine("Sim Interface Connecting\n");
  }
  // A node registering again may be in a relay this moment: its send state changes under
  // the send lock, and its socket is kept rather than closed under a sender.
  const bool locked = GetResource(SendMutex(), "Registration()");
  c.MonitorPort = port;
  c.VersionMajor = major;
  c.VersionMinor = minor;
  c.ExpectedSerial = SerialAfter(h.Serial);  // counting starts at what the node sends
  c.NextSerial = 0;
  c.Connected = 1;
  c.EverConnected = 1;
  c.ReceivedCount = 1;
  c.LostCount = 0;
  c.SilentSeconds = 0;
  // A valid dotted address (checked above) always fits.
  std::memcpy(c.IpText, ip, std::min(std::strlen(ip) + 1, sizeof c.IpText));
  c.IpText[sizeof c.IpText - 1] = '\0';
  if (c.ClientSocket < 0) {
    c.ClientSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (c.ClientSocket < 0) {
      WriteLog("Socket Open Failure\n");
      ShowFatalError();
      ExitCode(1);
    }
    BindToHubAddress(c.ClientSocket);
  }
  c.Destination = sockaddr_in{};
  c.Destination.sin_family = AF_INET;
  c.Destination.sin_port = htons(static_cast<uint16_t>(port));
  c.Destination.sin_addr = addr;
  if (locked) ReleaseResource(SendMutex(), "Registration()");
  SendHubAddress(h.From);
  WriteLogF("New Client: %s\n", NodeName(h.From));
}

void OnTextMessage(const MsgHeader& h, const uint8_t* data, size_t length) {
  if (!VersionOk(h, "Text Message")) return;
  const int alarmClass = length > sizeof(MsgHeader) ? static_cast<int8_t>(data[sizeof(MsgHeader)]) : 0;
  const std::string text = PayloadText(data, length, sizeof(MsgHeader) + 2);
  // What a peer sends reaches the log as printable text only.
  WriteLogF("Msg From: %d  Alarm Class: %d  Msg: %s\n", h.From, alarmClass, Printable(text, AlarmTextSize).c_str());
  if (Ui.showLastMessage) Ui.showLastMessage(text);  // the windows' "last message"
  if (IsConnected(NodeMessagePanel)) {
    std::vector<uint8_t> copy(data, data + length);  // sent with its real length
    UDPSend(NodeMessagePanel, copy.data(), copy.size());
  }
}

void OnUpdate(const MsgHeader& h, const uint8_t* data, size_t length) {
  if (!VersionOk(h, "Update")) return;
  ParseStdUpdate(data, length);
  std::vector<uint8_t> simUpdate;
  if (ConvertIndicies(data, length, simUpdate) > 0 && IsConnected(NodeSimInterface)) {
    UDPSend(NodeSimInterface, simUpdate.data(), simUpdate.size());
  }
}

void OnSimFlightPlan(const MsgHeader& h, const uint8_t* data, size_t length) {
  if (!VersionOk(h, "FlightPlan")) return;
  if (length != kSimFlightPlanSize) {
    WriteLog("GetUDPMsg() - FSX FP size mismatch\n");
    return;
  }
  if (!GetResource(g_SimFlightPlanMutex, "GetUDPMsg()")) {
    WriteLog("GetUpdMsg() - Unable to get FSXFPMutex.\n");
    return;
  }
  std::memcpy(g_SimFlightPlan.data(), data + sizeof(MsgHeader), g_SimFlightPlan.size());
  ReleaseResource(g_SimFlightPlanMutex, "GetUDPMsg()");
  int32_t waypoints, version;
  std::memcpy(&waypoints, data + sizeof(MsgHeader) + 8, sizeof waypoints);
  std::memcpy(&version, data + sizeof(MsgHeader) + 12, sizeof version);
  WriteLogF("Simulator flight plan taken: %d waypoints, version %d\n", waypoints, version);
  // Each waypoint as the hub now holds it, for whoever checks the plan against its file.
  const uint8_t* slots = data + sizeof(MsgHeader) + 16;
  for (int i = 0; i < std::clamp(waypoints, 0, 30); ++i) {
    const uint8_t* slot = slots + 32 * i;
    double lat, lon;
    char ident[10];
    std::memcpy(&lat, slot, sizeof lat);
    std::memcpy(&lon, slot + 8, sizeof lon);
    std::memcpy(ident, slot + 18, sizeof ident);
    WriteLogF("Simulator flight plan waypoint %d: %.*s %.6f %.6f\n", i, static_cast<int>(strnlen(ident, sizeof ident)),
              ident, lat, lon);
  }
}

void OnDataMessage(const MsgHeader& h, const uint8_t* data, size_t length) {
  switch (h.MsgType) {
    case MsgTypeAirTraffic:
    case MsgTypeGndTraffic:
      if (!VersionOk(h, "BlockTraffic")) return;
      if (length != kTrafficMessageSize) {
        LogDropped("traffic", "ReadUdpMsg() - Traffic message of %zu bytes dropped", length);
        return;
      }
      std::memcpy(h.MsgType == MsgTypeAirTraffic ? &HubTrafficAirborne : &HubTrafficGround,
                  data + sizeof(MsgHeader) + 4, sizeof(TrafficTable));
      MarkSimAlive();
      return;
    case MsgTypeBlock10:
      if (VersionOk(h, "Block10") && ReadBlock10(data, length, WriterPriority(h.From))) MarkSimAlive();
      return;
    case MsgTypeBlock20:
      if (VersionOk(h, "Block20") && ReadBlock20(data, length, WriterPriority(h.From))) MarkSimAlive();
      return;
    case MsgTypeBlock30:
      if (VersionOk(h, "Block30") && ReadBlock30(data, length)) {
        MarkSimAlive();
        FullRelay();
      }
      return;
    case MsgTypeSysLog: {
      std::string text = PayloadText(data, length, sizeof(MsgHeader));
      if (text.size() < 500) {
        // A node's line, printable and ended, so lines never run together in the hub's log.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        WriteLogF("From: %d %s\n", h.From, Printable(text, 500).c_str());
      } else {
        WriteLog("Length Error in Log Message\n");
      }
      return;
    }
    case MsgTypeUpdate:
      OnUpdate(h, data, length);
      return;
    case MsgTypeFlightPlan:
      if (!VersionOk(h, "FlightPlan")) return;
      if (length >= kMaxFlightPlanMessage) {
        LogDropped("plan", "ReadUdpMsg() - Flight plan of %zu bytes dropped", length);
        return;
      }
      FlightManagerReceivePlan(data, length);
      ForwardFlightPlan(data, length);
      return;
    case MsgTypeSimFlightPlan:
      OnSimFlightPlan(h, data, length);
      return;
    default: {
      char line[100];
      std::snprintf(line, sizeof line, "Msg Class: %d, Msg Type: %d. Unknown Msg\n", h.MsgClass, h.MsgType);
      ShowLogLine(line);
      ConsolePrint("%s", line);
    }
  }
}

void OnControlMessage(const MsgHeader& h, const uint8_t* data, size_t length) {
  switch (h.MsgType) {
    case MsgTypeTextMessage:
      OnTextMessage(h, data, length);
      return;
    case MsgTypeInfo:
      WriteLogF("Info msg from %d. Value: %d\n", h.From, h.Count);
      [[fallthrough]];
    default:
      WriteLogF("Unidentified msg. Msg Class: %d Msg Type: %d\n", h.MsgClass, h.MsgType);
  }
}

// The hub's own addresses, private ranges first (192., 172., 10.), else the last one.
std::string ChooseHubAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "0.0.0.0";
  std::string chosen = "0.0.0.0";
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, ip, sizeof ip);
    chosen = ip;
    WriteLogF("Available IP Address: %s\n", ip);
    const char* range = chosen.rfind("192.", 0) == 0   ? "192"
                        : chosen.rfind("172.", 0) == 0 ? "172"
                        : chosen.rfind("10.", 0) == 0  ? "10"
                                                       : nullptr;
    if (range) {
      WriteLogF("Non-routable %s network selected\n", range);
      break;
    }
  }
  freeifaddrs(list);
  return chosen;
}

void ReceiveLoop() {
  while (!g_StopThreads) ReadUdpMsg(200);
}

void RelayLoop() {
  while (!g_StopThreads) {
    for (int i = 0; i < 10 && !g_StopThreads; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!g_StopThreads) RelaySecond();
  }
}

void StatusLoop() {
  while (!g_StopThreads) {
    if (Ui.showClientTable) Ui.showClientTable();
    UpdateStatusSecond();
    for (int i = 0; i < 10 && !g_StopThreads; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

void ConsolePrint(const char* format, ...) {
  if (!Options.console) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

const char* NodeName(int nodeId) {
  static constexpr const char* kNames[] = {"Simulator", "Hubkeeper", "Nav Right", "Nav Left", "PFD Right", "PFD Left",
                                           "FMC",       "CSD",       "Maint",     "Tester",   "Panel",     "CSTM 3",
                                           "CSTM 4",    "FSX",       "Keys Old",  "EICAS 1",  "EICAS 2",   "Charts 1",
                                           "RMT 1",     "Sound",     "GoFlight",  "Control",  "Locals",    "CDU Left"};
  return nodeId >= 1 && nodeId <= 24 ? kNames[nodeId - 1] : "Invalid";
}

bool IsConnected(int nodeId) {
  return nodeId >= 0 && nodeId < CLIENT_SLOTS && ClientTable[static_cast<size_t>(nodeId)].Connected;
}

int InitInputSocket() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    WriteLogF("Hostname: %s\n", host);
  } else {
    WriteLog("InitInputSocket() - gethostname() failure\n");
  }
  WriteLog("Looking for IP Address\n");
  if (HubIpText == "0.0.0.0") HubIpText = ChooseHubAddress();
  if (HubIpText == "0.0.0.0") {
    WriteLog("Unable to obtain valid IP address\n");
    return -1;
  }
  WriteLogF("Selected IP Address: %s\n", HubIpText.c_str());
  WriteLogF("Port Number: %d\n", HubPort);
  ClientRecord& self = ClientTable[NodeHub];
  self.MonitorPort = HubPort;
  std::snprintf(self.IpText, sizeof self.IpText, "%s", HubIpText.c_str());

  in_addr addr{};
  if (inet_pton(AF_INET, HubIpText.c_str(), &addr) != 1) {
    WriteLog("InitInputSocket() - Bad IP address\n");
    return -1;
  }
  g_Socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (g_Socket < 0) {
    WriteLog("InitInputSocket() - Error creating monitor socket.\n");
    return -1;
  }
  // Bound to every address: a socket bound to a unicast address gets no broadcasts here,
  // and the nodes find the hub by broadcast.
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(HubPort);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(g_Socket, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    WriteLogF("InitInputSocket() - Monitor socket bind error: port %d: %s\n", HubPort, std::strerror(errno));
    close(g_Socket);
    g_Socket = -1;
    return -1;
  }
  // Room for a burst: under a flood of junk the nodes' own datagrams still find a place while
  // the receive thread drops the junk (the kernel caps the size at what it allows).
  const int room = 4 << 20;
  setsockopt(g_Socket, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  g_SimFlightPlanMutex = RegisterResource("FSXFPMutex");
  return 0;
}

void ReadUdpMsg(int waitMs) {
  static std::array<uint8_t, MaxDatagram> buffer;  // the receive thread's
  pollfd p{g_Socket, POLLIN, 0};
  if (g_Socket < 0 || poll(&p, 1, waitMs) <= 0) return;
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  const ssize_t n = recvfrom(g_Socket, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR) return;
    if (++g_ReceiveErrors > 5) {
      WriteLog("Exiting with RcvError\n");
      ShowFatalError();
      ExitCode(1);
    }
    return;
  }
  if (static_cast<size_t>(n) >= MaxDatagram) {
    LogDropped("big", "ReadUdpMsg() - Buffer over run on DGRAM. Length = %zd; dropped", n);
    return;
  }
  HandleDatagram(buffer.data(), static_cast<size_t>(n), from.sin_addr);
}

void HandleDatagram(const uint8_t* data, size_t length, in_addr sender) {
  if (length < sizeof(MsgHeader)) {
    LogDropped("short", "ReadUdpMsg() - Datagram of %zu bytes dropped", length);
    return;
  }
  const MsgHeader h = HeaderOf(data);
  if (h.From < 1 || h.From > kMaxFrom) {
    LogDropped("from", "ReadUdp() - Invalid MsgFromID: %d", h.From);
    return;
  }
  std::lock_guard lock(HubStateMutex);
  ClientRecord& c = ClientTable[static_cast<size_t>(h.From)];
  if (h.MsgClass == MsgClassControl && h.MsgType == MsgTypeKeepAlive) {
    // Registration checks its sender itself and counts what it takes.
    Registration(h, data, length, sender);
    return;
  }
  if (!FromRegistered(h.From, sender)) {
    LogDropped("stranger", "ReadUdpMsg() - Message class %d type %d as %s from %s, not its registered address; dropped",
               h.MsgClass, h.MsgType, NodeName(h.From), Ipv4Text(sender).c_str());
    return;
  }
  CountReceived(c, h);
  if (h.MsgClass == MsgClassControl) {
    OnControlMessage(h, data, length);
  } else if (h.MsgClass == MsgClassData) {
    OnDataMessage(h, data, length);
  } else {
    WriteLogF("Unidentified msg. Msg Class: %d Msg Type: %d\n", h.MsgClass, h.MsgType);
  }
}

void UDPSend(int slot, void* message, size_t length) {
  if (slot < 0 || slot >= CLIENT_SLOTS || length < sizeof(MsgHeader)) return;
  if (!GetResource(SendMutex(), "UDPSend()")) {
    ShowLogLine("UDPSend() - GetResource() - failure, Msg not sent\n");
    return;
  }
  ClientRecord& c = ClientTable[static_cast<size_t>(slot)];
  MsgHeader h = HeaderOf(static_cast<const uint8_t*>(message));
  h.Serial = c.NextSerial;
  c.NextSerial = c.NextSerial >= 1000 ? 0 : c.NextSerial + 1;
  h.To = static_cast<int16_t>(c.NodeId);
  h.Version = ProtocolVersion;
  std::memcpy(message, &h, sizeof h);
  if (c.ClientSocket < 0 ||
      sendto(c.ClientSocket, message, length, 0, reinterpret_cast<const sockaddr*>(&c.Destination),
             sizeof c.Destination) != static_cast<ssize_t>(length)) {
    char line[80];
    std::snprintf(line, sizeof line, "Client() send error. Len: %zu\n", length);
    ShowLogLine(line);
    ConsolePrint("%s", line);
  }
  ReleaseResource(SendMutex(), "UDPSend()");
}

void SendHubAddress(int nodeId) {
  const std::string text = HubIpText + " " + std::to_string(HubPort) + "\n";
  std::vector<uint8_t> msg(sizeof(MsgHeader) + text.size());
  MsgHeader h{};
  h.MsgClass = MsgClassControl;
  h.MsgType = MsgTypeAddress;
  h.From = NodeHub;
  h.Length = static_cast<int32_t>(msg.size());
  std::memcpy(msg.data(), &h, sizeof h);
  std::memcpy(msg.data() + sizeof h, text.data(), text.size());
  UDPSend(nodeId, msg.data(), msg.size());
}

void SendShutDown() {
  for (int pass = 0; pass < 3; ++pass) {
    for (int slot = 0; slot < CLIENT_SLOTS; ++slot) {
      if (ClientTable[static_cast<size_t>(slot)].Connected) HeaderOnlyMessage(slot, MsgTypeShutdown);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void SendPanelKeepAlive() { HeaderOnlyMessage(NodeMessagePanel, MsgTypeKeepAlive); }

void GotMsg(int slot) {
  if (slot >= 0 && slot < CLIENT_SLOTS) ClientTable[static_cast<size_t>(slot)].MsgSeen = 1;
}

void RelaySecond() {
  std::lock_guard lock(HubStateMutex);
  for (int slot = 0; slot < CLIENT_SLOTS; ++slot) {
    ClientRecord& c = ClientTable[static_cast<size_t>(slot)];
    if (!c.Connected || c.MsgSeen) {
      c.SilentSeconds = 0;
      c.MsgSeen = 0;
      continue;
    }
    const int limit = slot == NodeSimInterface ? 3 : 12;
    if (++c.SilentSeconds < limit) continue;
    c.SilentSeconds = limit;
    char line[80];
    std::snprintf(line, sizeof line, "Component %s is disconnected\n", NodeName(slot));
    ShowLogLine(line);
    c.Connected = 0;
    if (slot == NodeSimInterface) {
      SetHubIntDirect(VarInterfaceConnected, 0);
      ShowLogLine("Sim Interface is disconnected\n");
    }
  }
  TimedRelayIfDue();
  PanelKeepAliveIfDue();
  if (NowSeconds() - g_LastSimKeepAlive > 3) {
    g_LastSimKeepAlive = NowSeconds();
    if (IsConnected(NodeSimInterface)) HeaderOnlyMessage(NodeSimInterface, MsgTypeKeepAlive);
  }
}

void StartHubThreads() {
  g_StopThreads = false;
  g_ReceiveThread = std::thread(ReceiveLoop);
  g_RelayThread = std::thread(RelayLoop);
  g_StatusThread = std::thread(StatusLoop);
}

void StopHubThreads() {
  g_StopThreads = true;
  for (std::thread* t : {&g_ReceiveThread, &g_RelayThread, &g_StatusThread}) {
    if (t->joinable()) t->join();
  }
}

}  // namespace hub
