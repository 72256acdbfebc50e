// Any datagram, of any length, into a node's receive path: header checks, Update parsing,
// Address, FlightPlan, Profile and text handling must hold whatever arrives, and nothing but
// a Shutdown message from the hub may stop the node. Each input comes first from a host that
// is not the hub, which must change nothing, then from the hub.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"

namespace {

bool IsShutdown(const uint8_t* data, size_t size) {
  common::MsgHeader h{};
  std::memcpy(&h, data, std::min(size, sizeof h));
  return size >= sizeof h && size < common::MaxDatagram && h.MsgClass == common::MsgClassControl &&
         h.MsgType == common::MsgTypeShutdown;
}

void Receive(const uint8_t* data, size_t size, in_addr sender) {
  // The socket keeps at most MaxDatagram bytes of a datagram and reports its whole length; the
  // buffer is exactly what was kept plus the terminator's byte, so a read past it is caught.
  const size_t kept = std::min(size, common::MaxDatagram);
  std::vector<uint8_t> datagram(data, data + kept);
  datagram.push_back(0);
  common::ReceiveDatagram(datagram.data(), size, sender);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const in_addr hub{htonl(0x7f000001)}, stranger{htonl(0x7f000002)};
  static const bool ready = [] {
    EnterFuzzScratchDirectory();
    common::OpenLog("fuzz.log");
    common::InitDB();
    return common::CreateLibraryLocks() && common::CreateNodeDBConnection("127.0.0.1", 9019);
  }();
  if (!ready) return 0;
  Receive(data, size, stranger);
  if (common::ShutdownFlag) std::abort();  // a host that is not the hub stopped the node
  Receive(data, size, hub);
  if (common::ShutdownFlag) {
    if (!IsShutdown(data, size)) std::abort();  // a peer's datagram stopped the node
    common::ShutdownFlag = false;               // the hub may stop a node; go on with the next input
  }
  return 0;
}
