// Tests that use the protocol's fixed ports run in a network namespace of their own, with
// only loopback, so they can run side by side and never reach the real network.
#pragma once

namespace testkit {

// Moves the calling thread, and every thread and child it starts afterwards, into a new
// network namespace and brings loopback up. False when the machine does not allow it.
bool EnterOwnNetworkNamespace();

}  // namespace testkit
