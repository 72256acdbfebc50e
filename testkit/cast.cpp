#include "testkit/cast.h"

#include <sys/stat.h>

#include <csignal>

namespace testkit {

using namespace std::chrono_literals;

CommonCast::CommonCast(const ScratchDir& dir, CastPrograms programs, std::string orvaneExtra)
    : dir_(dir), programs_(std::move(programs)) {
  for (const char* d : {"sim", "hub", "orv"}) MakeDirectory(dir_ / d);
  WriteFile(dir_ / "hub/QelCom.cfg", "// loopback only\nipaddress 127.0.0.1\n");
  WriteFile(dir_ / "orv/Orvane.cfg", "// loopback only\nipaddress 127.0.0.1\nipmask 255.0.0.0\n" + orvaneExtra);
}

CommonCast::~CommonCast() {
  // Only the hub is sent SIGTERM before its handle is dropped.
  orvane.reset();
  if (hub) hub->Signal(SIGTERM);
  hub.reset();
  sim.reset();
}

bool CommonCast::StartSim(const std::vector<std::string>& extra) {
  std::vector<std::string> args{"--rate", "20"};
  args.insert(args.end(), extra.begin(), extra.end());
  sim = std::make_unique<Process>(programs_.simhost, args, dir_ / "sim");
  return sim->WaitForLine("simhost: serving", 5s);
}

bool CommonCast::StartHub(const std::vector<std::string>& extra) {
  std::vector<std::string> args{"-nochk"};
  args.insert(args.end(), extra.begin(), extra.end());
  // A hub started again keeps the old log as "QelMgr.log.1" and starts a new one: until it has,
  // the old log's lines are not this hub's.
  struct stat old {};
  // Recorded before the start, so the wait below can recognise a replaced log by its changed
  // inode.
  const bool hadLog = stat(HubLogPath().c_str(), &old) == 0;
  hub = std::make_unique<Process>(programs_.hubkeeper, args, dir_ / "hub");
  return WaitUntil(
      [&] {
        struct stat now {};
        if (hadLog && (stat(HubLogPath().c_str(), &now) != 0 || now.st_ino == old.st_ino)) return false;
        return HubLog().find("Port Number") != std::string::npos;
      },
      5s);
}

void CommonCast::StartOrvane(const std::vector<std::string>& args) {
  orvane = std::make_unique<Process>(programs_.orvane, args, dir_ / "orv");
}

bool CommonCast::StartAll() {
  // If the simulator fails to start, the hub is never started; anything that did start is left for
  // the destructor.
  if (!StartSim() || !StartHub()) return false;
  StartOrvane();
  return true;
}

}  // namespace testkit
