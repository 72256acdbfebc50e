// Any datagram into the hub's dispatch, from loopback, where registrations may name it, or from
// another host, which no registration may name. The fuzzer runs in a network namespace of its
// own, so the replies a fuzzed registration provokes can only reach loopback.
#include <arpa/inet.h>

#include <cstdlib>
#include <vector>

#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "common/messages.h"
#include "hub/profiles.h"
#include "hub/relay.h"
#include "hub/server.h"
#include "hub/store.h"
#include "testkit/netns.h"

// The namespace is entered here, before libFuzzer starts its threads: a process with a second
// thread cannot enter the new user namespace that a user who is not root needs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!testkit::EnterOwnNetworkNamespace()) std::abort();  // never fuzz on the real network
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    EnterFuzzScratchDirectory();
    common::OpenLog("fuzz.log");
    hub::InitStore();
    hub::InitProfiles();
    hub::InitRelay();
    for (int slot = 0; slot < hub::CLIENT_SLOTS; ++slot) hub::ClientTable[static_cast<size_t>(slot)].NodeId = slot;
    return true;
  }();
  if (!ready || size >= common::MaxDatagram) return 0;
  // The input's last byte picks the sender, so both paths see every message.
  const bool stranger = size > 0 && (data[size - 1] & 1);
  hub::HandleDatagram(data, size, in_addr{htonl(stranger ? 0x0a000002 : INADDR_LOOPBACK)});
  return 0;
}
