// The flight manager's store operations and pauses, shared by its sequencer and its laws.
// Each store operation holds the hub's state lock on its own: the manager pauses between
// commands, and the receive thread must never wait through those pauses.
#pragma once

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

#include "hub/flightmanager.h"
#include "hub/server.h"
#include "hub/store.h"

namespace hub::fmc {

inline int32_t ReadInt(int index) {
  std::lock_guard lock(HubStateMutex);
  return GetHubInt(index);
}
inline double ReadDouble(int index) {
  std::lock_guard lock(HubStateMutex);
  return GetHubDouble(index);
}
inline std::string ReadString(int index) {
  std::lock_guard lock(HubStateMutex);
  return GetHubString(index);
}
// "Store": the hub's copy only.
inline void StoreInt(int index, int32_t value) {
  std::lock_guard lock(HubStateMutex);
  SetHubIntDirect(index, value);
}
// "Set and send" and "store and send" of an integer are the same operation: the hub's copy,
// then the one variable to the simulator interface when it has a simulator index.
inline void SetAndSend(int index, int32_t value) {
  std::lock_guard lock(HubStateMutex);
  SetHubIntAndSend(index, value);
}
inline void StoreAndSendDouble(int index, double value) {
  std::lock_guard lock(HubStateMutex);
  SetHubDoubleDirect(index, value);
  SendVarToSim(index);
}

// A pause between commands, through the manager's timing (tests count them).
inline void Pause(int ms = 200) {
  const FmcTiming& t = CurrentFmcTiming();
  if (t.pause) t.pause(ms);
  if (t.log) t.log(ms);
}

// Into 0..360 in one step, whatever the size of the angle.
inline double Wrap360(double a) {
  const double r = std::fmod(a, 360.0);
  return r < 0.0 ? r + 360.0 : r;
}

}  // namespace hub::fmc
