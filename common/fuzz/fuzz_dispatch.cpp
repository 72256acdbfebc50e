// Any datagram, of any length, into a node's receive path: header checks, Update parsing,
// Address, FlightPlan, Profile and text handling must hold whatever arrives, and nothing but
// a Shutdown message may stop the node.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    EnterFuzzScratchDirectory();
    common::OpenLog("fuzz.log");
    common::InitDB();
    return common::CreateLibraryLocks();
  }();
  if (!ready) return 0;
  // The socket keeps at most MaxDatagram bytes of a datagram and reports its whole length; the
  // buffer is exactly what was kept plus the terminator's byte, so a read past it is caught.
  const size_t kept = std::min(size, common::MaxDatagram);
  std::vector<uint8_t> datagram(data, data + kept);
  datagram.push_back(0);
  common::ReceiveDatagram(datagram.data(), size);
  if (common::ShutdownFlag) {
    common::MsgHeader h{};
    std::memcpy(&h, data, std::min(size, sizeof h));
    const bool shutdownMessage = size >= sizeof h && size < common::MaxDatagram &&
                                 h.MsgClass == common::MsgClassControl && h.MsgType == common::MsgTypeShutdown;
    if (!shutdownMessage) std::abort();  // a peer's datagram stopped the node
    common::ShutdownFlag = false;        // the hub may stop a node; go on with the next input
  }
  return 0;
}
