// The programs most end-to-end tests run beside the ones under test: the simulator
// stand-in, the hub and the simulator interface, each in a folder of its own ("sim", "hub",
// "orv") under the test's scratch directory, on loopback only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testkit/process.h"
#include "testkit/testkit.h"

namespace testkit {

struct CastPrograms {
  std::string simhost, hubkeeper, orvane;
};

class CommonCast {
 public:
  // `orvaneExtra` is appended to the simulator interface's parameter file.
  CommonCast(const ScratchDir& dir, CastPrograms programs, std::string orvaneExtra = {});
  ~CommonCast();  // the interface, then the hub (asked to stop), then the simulator
  CommonCast(const CommonCast&) = delete;
  CommonCast& operator=(const CommonCast&) = delete;

  // Each returns once the program says it is up: simhost serving, the hub's socket bound.
  // The interface is only started; it finds the hub by itself.
  // `extra` arguments follow the usual ones.
  bool StartSim(const std::vector<std::string>& extra = {});
  bool StartHub(const std::vector<std::string>& extra = {});
  void StartOrvane(const std::vector<std::string>& args = {});
  bool StartAll();

  std::string HubLogPath() const { return dir_ / "hub/QelMgr.log"; }
  std::string OrvaneLogPath() const { return dir_ / "orv/Orvane.log"; }
  std::string HubLog() const { return ReadFile(HubLogPath()); }
  std::string OrvaneLog() const { return ReadFile(OrvaneLogPath()); }

  std::unique_ptr<Process> sim, hub, orvane;

 private:
  const ScratchDir& dir_;
  CastPrograms programs_;
};

}  // namespace testkit
