#include "testkit/cast.h"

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
  orvane.reset();
  if (hub) hub->Signal(SIGTERM);
  hub.reset();
  sim.reset();
}

bool CommonCast::StartSim() {
  sim = std::make_unique<Process>(programs_.simhost, std::vector<std::string>{"--rate", "20"}, dir_ / "sim");
  return sim->WaitForLine("simhost: serving", 5s);
}

bool CommonCast::StartHub() {
  hub = std::make_unique<Process>(programs_.hubkeeper, std::vector<std::string>{"-nochk"}, dir_ / "hub");
  return WaitUntil([&] { return HubLog().find("Port Number") != std::string::npos; }, 5s);
}

void CommonCast::StartOrvane(const std::vector<std::string>& args) {
  orvane = std::make_unique<Process>(programs_.orvane, args, dir_ / "orv");
}

bool CommonCast::StartAll() {
  if (!StartSim() || !StartHub()) return false;
  StartOrvane();
  return true;
}

}  // namespace testkit
