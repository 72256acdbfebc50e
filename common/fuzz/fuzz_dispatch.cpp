// Any datagram, of any length, into a node's receive path: header checks, Update parsing,
// Address, FlightPlan, Profile and text handling must hold whatever arrives, and nothing but
// a Shutdown message may stop the node.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "testkit/netns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    if (!testkit::EnterOwnNetworkNamespace()) std::abort();  // an Address names any host: stay off the network
    EnterFuzzScratchDirectory();
    common::OpenLog("fuzz.log");
    common::InitDB();
    return common::CreateLibraryLocks();
  }();
  if (!ready) return 0;
  // The socket keeps at most MaxDatagram bytes of a datagram and reports its whole length.
  static std::array<uint8_t, common::MaxDatagram + 1> buffer;
  std::memcpy(buffer.data(), data, std::min(size, common::MaxDatagram));
  common::ReceiveDatagram(buffer.data(), size);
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
