// Any datagram into a node's receive dispatch: header checks, Update parsing, Address,
// FlightPlan, Profile and text handling must hold whatever arrives.
#include <cstring>
#include <vector>

#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  static const bool ready = [] {
    common::OpenLog("fuzz.log");
    common::InitDB();
    return common::CreateLibraryLocks();
  }();
  if (!ready || size >= common::MaxDatagram) return 0;
  // Let every input be parsed: earlier inputs may have stopped the node.
  common::ShutdownFlag = false;
  std::vector<uint8_t> datagram(data, data + size);
  datagram.push_back(0);  // room for the terminator the dispatcher writes
  common::DispatchDatagram(datagram.data(), size);
  return 0;
}
