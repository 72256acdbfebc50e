// The simulator interface's client of the simulator's offset server: it shares a mapping
// with the server, queues read and write requests in it and hands the batch over in one
// exchange. Every call answers with a result code (0 success, 1..15 as below).
#pragma once

#include <cstdint>

#include "common/resource.h"

namespace siminterface {

enum IpcResult : uint32_t {
  IPC_OK = 0,
  IPC_ALREADY_OPEN = 1,
  IPC_NO_SIMULATOR = 2,
  IPC_NO_MESSAGE = 3,
  IPC_NO_ATOM = 4,
  IPC_MAPPING = 5,
  IPC_VIEW = 6,
  IPC_VERSION_UIPC = 7,
  IPC_WRONG_SIMULATOR = 8,
  IPC_NOT_OPEN = 9,
  IPC_EMPTY_QUEUE = 10,
  IPC_TIMED_OUT = 11,
  IPC_SEND_FAILED = 12,
  IPC_REFUSED = 13,
  IPC_VERSION_FS98 = 14,
  IPC_NO_ROOM = 15,
};

inline constexpr uint32_t QueueLimit = 32512;
inline constexpr uint32_t HotKeySlots = 56;
inline constexpr uint32_t HotKeyTable = 0x3210;

bool IpcOpen(uint32_t requiredVersion, uint32_t* result);
void IpcClose();
bool IpcRead(uint32_t offset, uint32_t size, void* destination, uint32_t* result);
bool IpcWrite(uint32_t offset, uint32_t size, const void* source, uint32_t* result);
bool IpcProcess(uint32_t* result);

// The versions read at the handshake (the simulator's keeps its low 16 bits).
uint32_t ModuleVersion();
uint32_t SimulatorVersion();

// The "FSUIPC" lock; registered on first use.
common::ResourceHandle FsuipcLock();

bool FSUIPCRead(uint32_t offset, uint32_t size, void* destination);
bool FSUIPCWrite(uint32_t offset, uint32_t size, const void* source);
int FSUIPCConnect();  // 0 connected, 1 open failed
void FSUIPCClose();
bool IsSimConnected();

// The cockpit hot key: the configured key character (0: none) and the "keys" debug option.
void SetHotKey(uint8_t keyCode, bool logKeys);
uint32_t InstallKeySlot(uint8_t keyCode, uint8_t shiftCode);  // the slot's offset, 0 none
bool InstallTabKey();
void TestKey();
uint8_t ReadKeyPressed();
uint32_t InstalledKeySlot();

// How long one exchange waits for its answer and how long between attempts (tests make
// them short; the defaults are 2000 ms and 100 ms).
void SetExchangeTimes(int answerWaitMs, int retryDelayMs);

}  // namespace siminterface
