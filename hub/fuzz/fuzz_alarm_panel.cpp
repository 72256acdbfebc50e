// Any text message a node sends, as the alarm panel and the details frame show it, and any
// statuses and connection states in the client table, through one panel step.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "hub/alarmpanel.h"
#include "hub/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::array<hub::ClientRecord, hub::CLIENT_SLOTS> clients;
  static hub::InfoBoxes boxes = hub::InitialInfoBoxes();
  // The first bytes set the slots' statuses and flags; the rest is the message text.
  for (auto& c : clients) {
    if (size < 5) break;
    std::memcpy(&c.MaxSenderStatus, data, 4);
    c.Connected = data[4] & 1;
    c.EverConnected = (data[4] >> 1) & 1;
    data += 5;
    size -= 5;
  }
  hub::InfoPanelStep(boxes, clients);
  hub::InfoTexts texts;
  texts.lastMessage.assign(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < hub::InfoBoxCount; ++i) {
    const hub::InfoBox& b = boxes[static_cast<size_t>(i)];
    if (b.state < hub::InfoAlarm || b.state > hub::InfoUnknown) __builtin_trap();
    (void)hub::InfoBoxText(b, i, texts);
  }
  const std::string shown = hub::MessageBoxText(texts.lastMessage);
  if (shown.size() > 60) __builtin_trap();
  return 0;
}
