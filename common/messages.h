// The datagram header every node speaks, and the pieces of the message set that the log
// and alarm code need. Little-endian on the wire, as laid out here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace common {

static_assert(std::endian::native == std::endian::little,
              "wire records are little-endian and copied as they lie in memory");

inline constexpr int32_t ProtocolVersion = 30116;

// Node ids of the programs.
inline constexpr int16_t NodeHub = 2;
inline constexpr int16_t NodeNavRight = 3;
inline constexpr int16_t NodeNavLeft = 4;
inline constexpr int16_t NodePfdRight = 5;
inline constexpr int16_t NodePfdLeft = 6;
inline constexpr int16_t NodeClock = 10;
inline constexpr int16_t NodeMessagePanel = 11;
inline constexpr int16_t NodeSimInterface = 14;
inline constexpr int16_t NodeEngine = 16;
inline constexpr int16_t NodeCharts = 18;
inline constexpr int16_t NodeSound = 20;
inline constexpr int16_t NodePanels = 21;
inline constexpr int16_t NodePlugin = 23;
inline constexpr int16_t NodeCdu = 24;

inline constexpr int32_t MsgClassData = 1;
inline constexpr int32_t MsgClassControl = 2;

// Types of class 1 (data).
inline constexpr int32_t MsgTypeSimUpdate = 2;
inline constexpr int32_t MsgTypeUpdate = 3;
inline constexpr int32_t MsgTypeFlightPlan = 10;
inline constexpr int32_t MsgTypeProfile = 11;
inline constexpr int32_t MsgTypeSysLog = 14;
inline constexpr int32_t MsgTypeBlock10 = 18;
inline constexpr int32_t MsgTypeBlock20 = 19;
inline constexpr int32_t MsgTypeBlock30 = 20;
inline constexpr int32_t MsgTypeAirTraffic = 21;
inline constexpr int32_t MsgTypeGndTraffic = 22;
inline constexpr int32_t MsgTypeRemoteData = 24;
inline constexpr int32_t MsgTypeSimFlightPlan = 25;
// Types of class 2 (control).
inline constexpr int32_t MsgTypeAddress = 5;
inline constexpr int32_t MsgTypeKeepAlive = 9;  // a node's RegisterRequest too
inline constexpr int32_t MsgTypeShutdown = 12;
inline constexpr int32_t MsgTypeInfo = 13;
inline constexpr int32_t MsgTypeTextMessage = 23;

inline constexpr uint16_t BroadcastPort = 9019;  // the hub's port
inline constexpr size_t MaxDatagram = 5000;      // a datagram this long or longer is dropped

struct MsgHeader {
  int32_t MsgClass;
  int32_t MsgType;
  int32_t Serial;
  int32_t Count;
  int32_t SenderStatus;
  int32_t Capacity;
  int32_t Length;
  int32_t Version;
  int16_t From;
  int16_t To;
};
static_assert(sizeof(MsgHeader) == 36);
static_assert(offsetof(MsgHeader, Version) == 28 && offsetof(MsgHeader, From) == 32 && offsetof(MsgHeader, To) == 34);

inline constexpr size_t AlarmTextSize = 112;

#pragma pack(push, 1)
struct TextPayload {
  int16_t AlarmClass;
  char Text[AlarmTextSize];
};
struct TextMessage {
  MsgHeader Header;
  TextPayload Payload;
};
#pragma pack(pop)
static_assert(sizeof(TextPayload) == 114);
static_assert(sizeof(TextMessage) == 150 && offsetof(TextMessage, Payload) == 36);

// The one-entry Update a node sends for SetCRi: 44 bytes.
struct IntUpdateMessage {
  MsgHeader header;
  int32_t index;
  int32_t value;
};
static_assert(sizeof(IntUpdateMessage) == 44);

// The per-process message serial: 1, 2, ... 999, 0, 1, ... advanced before each message.
int32_t NextMessageSerial();

}  // namespace common
