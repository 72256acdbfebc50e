// A small LAN for tests that run the suite as several PCs: each PC a network namespace of
// its own with one interface "eth0" at 192.0.2.N/24 (a documentation range that exists only
// here), cabled by a veth pair to one bridge in the test's own namespace. Nothing touches
// an interface of the machine: the bridge and every cable live in namespaces the test made,
// and go with it, also when the test fails or is killed.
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

  // Call from the test's main thread once it is in a network namespace of its own
  // (EnterOwnNetworkNamespace). `pcs` PCs, numbered from 1. ok() says whether it stands.
  explicit Lan(int pcs);
  ~Lan();  // stops the wire, closes the PCs' namespaces
  Lan(const Lan&) = delete;
  Lan& operator=(const Lan&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  static std::string Address(int pc) { return "192.0.2." + std::to_string(pc); }

  // Runs `body` with the calling thread inside the PC's namespace: whatever it starts (a
  // program, a socket) belongs to that PC. The thread is back in the test's namespace after.
  void In(int pc, const std::function<void()>& body) const;

  // The PC's cable out of the bridge (its link down) and back in.
  bool Unplug(int pc);
  bool Plug(int pc);

  // Loss and delay on the PC's cable, both ways: netem where the kernel has it, else the
  // cable is cut in two and a forwarder of ours passes the frames across, holding each for
  // `delay` and dropping one frame in `lossEvery` each way (0: none). Until Clear().
  bool Impair(int pc, int lossEvery, std::chrono::milliseconds delay);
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
  bool Run(const std::string& command) const;  // an "ip"/"tc" command line in the current namespace
  bool RunIn(int pc, const std::string& command) const;
  void Forward(int pcSide, int lanSide, std::chrono::milliseconds delay, int lossEvery);

  bool ok_ = false;
  std::string error_;
  int home_ = -1;         // the test's own namespace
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
