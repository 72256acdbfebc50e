// The relay: each kind of node gets an Update with the variables it draws, built from a
// fixed list. A Block30 from the simulator interface paces it; without one a 3-second
// timer does. The clock gets at most one a second, the panel bridge only what changed
// (and everything every 6 s).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hub {

// An Update under construction: header, then packed entries.
struct XmitBuffer {
  std::vector<uint8_t> bytes;  // sized to the set's capacity
  size_t length = 0;           // bytes used
  int32_t count = 0;
};

bool AppendToXmitBuff(XmitBuffer& message, int index);
bool FillXmitBuff(XmitBuffer& message, size_t capacity, const int* list, size_t count);

void SendPFDInfo(int nodeId);
void SendNAVInfo(int nodeId);
void SendEICASInfo();
void SendChartInfo();
void SendCDUInfo();
void SendLocalsInfo();
void SendSoundInfo();
void SendClockInfo();
void SendGoFlightInfo();

// After an accepted Block30.
void FullRelay();
// Each relay-thread second: the timed relay when due and the simulator interface is absent.
void TimedRelayIfDue();

// A KeepAlive to the message panel (node 11) when it is connected, at most every 3 s.
void PanelKeepAliveIfDue();

// Resets the relay's times and copies (at start-up).
void InitRelay();

}  // namespace hub
