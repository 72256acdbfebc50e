// A small LAN for tests that run the suite as several PCs: each PC a network namespace of
// its own with one interface "eth0" at 192.0.2.N/24 (a documentation range that exists only
// here), cabled by a veth pair to one bridge in yet another namespace, the LAN's own, which
// the Lan makes itself. Nothing touches an interface of the machine nor of the caller's
// namespace: the bridge and every cable live in namespaces the Lan made, and go with them,
// also when the test fails or is killed.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

class Lan {
 public:
  static constexpr const char* kMask = "255.255.255.0";
  static constexpr const char* kBroadcast = "192.0.2.255";

  // Call from the test's main thread; it needs the right to make network namespaces (root,
  // or a user namespace of the test's own: EnterOwnNetworkNamespace). `pcs` PCs, numbered
  // from 1. ok() says whether it stands.
  explicit Lan(int pcs);
  ~Lan();  // stops the wire, closes the LAN's and the PCs' namespaces
  Lan(const Lan&) = delete;
  Lan& operator=(const Lan&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  static std::string Address(int pc) { return "192.0.2." + std::to_string(pc); }

  // Runs `body` with the calling thread inside the PC's namespace: whatever it starts (a
  // program, a socket) belongs to that PC. The thread is back in the caller's namespace after.
  void In(int pc, const std::function<void()>& body) const;

  // The PC's cable out of the bridge (its link down) and back in.
  bool Unplug(int pc);
  bool Plug(int pc);

  // Loss and delay on one PC's cable, both ways, until Clear().
  struct Impairment {
    std::chrono::milliseconds delay{0};
    // One frame in `lossEvery` of each flow (a sender's port to a port) dropped each way (0:
    // none): every node that sends or receives enough loses its share, the same each run.
    int lossEvery = 0;
    // The first UDP datagram towards the PC to this port (0: none) whose payload starts
    // with `firstHead` is dropped as well: a loss a test can count on.
    uint16_t firstPort = 0;
    std::vector<uint8_t> firstHead;
  };
  // Delay alone is netem's where the kernel has it; loss, and delay where there is no netem,
  // is a forwarder's of ours: the cable is cut in two and it passes the frames across,
  // holding each for `delay`. netem's loss is random, ours is counted.
  bool Impair(int pc, const Impairment& impairment);
  void Clear();
  // Whether the impairment is the kernel's (netem) or ours; frames our forwarder has
  // dropped, and of them the UDP datagrams towards the PC: port and first payload bytes.
  bool KernelImpairment() const { return netem_; }
  long Dropped() const { return dropped_.load(); }
  struct Datagram {
    uint16_t port;
    std::array<uint8_t, 8> head;
  };
  std::vector<Datagram> DroppedTowardsPc() const;

 private:
  void Within(int ns, const std::function<void()>& body) const;
  bool Run(const std::string& command) const;  // an "ip"/"tc" command line on the LAN's side
  bool RunIn(int pc, const std::string& command) const;
  void Forward(int pcSide, int lanSide, Impairment impairment);

  bool ok_ = false;
  std::string error_;
  int home_ = -1;         // the caller's namespace
  int lan_ = -1;          // the bridge's
  std::vector<int> pcs_;  // each PC's namespace, index pc - 1
  int impaired_ = 0;      // the PC whose cable carries loss and delay
  bool netem_ = false;
  std::thread wire_;
  std::atomic<bool> stop_{false};
  std::atomic<long> dropped_{0};
  mutable std::mutex droppedLock_;
  std::vector<Datagram> droppedTowardsPc_;
};

}  // namespace testkit
