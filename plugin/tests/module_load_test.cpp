// The real module as a host loads it: started, joined to a (fake) hub as node 23, stopped
// and unloaded, many times in one process, with nothing left running or open.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/messages.h"
#include "platform/gauge/host.h"
#include "testkit/fakehub.h"
#include "testkit/netns.h"
#include "testkit/testkit.h"

using namespace std::chrono_literals;

namespace {

size_t Entries(const char* folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}
size_t Threads() { return Entries("/proc/self/task"); }
size_t OpenFiles() { return Entries("/proc/self/fd"); }

bool StillLoaded() {
  void* handle = dlopen(SIMTAP_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

class SimtapLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::WriteFile(dir / "Simtap.cfg", "ip 127.0.0.1\nmask 255.0.0.0\n");
  }
  std::unique_ptr<platform::gauge::LoadedModule> Load() {
    std::string error;
    auto module = platform::gauge::LoadedModule::Load(SIMTAP_PATH, platform::gauge::HostTable(vars), error);
    EXPECT_TRUE(module) << error;
    return module;
  }
  std::string Log() const { return testkit::ReadFile(dir / "QelLocal.log"); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

  testkit::ScratchDir dir;
  platform::gauge::NamedVars vars;
};

TEST_F(SimtapLoad, OneWorkerJoinsTheHubAsNode23AndEndsOnItsShutdown) {
  testkit::FakeHub hub;
  const size_t threads = Threads();
  auto module = Load();
  ASSERT_TRUE(module);
  // A second start from the host does nothing.
  void* handle = dlopen(SIMTAP_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(handle);
  reinterpret_cast<platform::gauge::StartFn>(dlsym(handle, "DLLStart"))();
  dlclose(handle);

  ASSERT_TRUE(hub.WaitFor([](const testkit::Datagram& d) { return d.header().From == common::NodePlugin; }, 30s));
  // After its start wait the worker registers its own variables and runs its steps.
  ASSERT_TRUE(testkit::WaitUntil([&] { return LogHas("New airplane type: EMPTY\n"); }, 30s)) << Log();
  EXPECT_GE(vars.Lookup("qel-var-1"), 0);
  EXPECT_GE(vars.Lookup("qel-var-5"), 0);
  EXPECT_EQ(Threads(), threads + 3) << "the worker and the node link's receiving and monitor threads";
  const std::string log = Log();
  EXPECT_NE(log.find("Orvane DLL Starting\n"), std::string::npos);
  EXPECT_NE(log.find("Base Path: " + dir.path() + "\n"), std::string::npos);
  EXPECT_EQ(log.find("Orvane DLL Starting\n"), log.rfind("Orvane DLL Starting\n"));

  hub.SendShutdown(9034);
  ASSERT_TRUE(testkit::WaitUntil([&] { return LogHas("Worker thread ended\n"); }, 30s)) << Log();
  ASSERT_TRUE(testkit::WaitUntil([&] { return Threads() == threads; }, 30s));
  module.reset();
  EXPECT_FALSE(StillLoaded());
}

TEST_F(SimtapLoad, FiftyLoadsAndUnloadsLeaveNothingRunningOrOpen) {
  testkit::FakeHub hub;
  // One cycle first: whatever the process opens once (the sound library, say) is counted.
  Load().reset();
  const size_t threads = Threads(), files = OpenFiles();
  for (int cycle = 0; cycle < 50; ++cycle) {
    SCOPED_TRACE(cycle);
    auto module = Load();
    ASSERT_TRUE(module);
    // Every other cycle stops in the middle of the start wait, the rest at once.
    if (cycle % 2) {
      ASSERT_TRUE(testkit::WaitUntil([&] { return LogHas("UDP services ver."); }, 30s)) << Log();
    }
    module.reset();
    const std::string log = Log();
    ASSERT_NE(log.find("Stop requested\n"), std::string::npos);
    ASSERT_TRUE(log.ends_with("Bye\n")) << log;
    ASSERT_FALSE(StillLoaded());
  }
  EXPECT_EQ(Threads(), threads);
  EXPECT_EQ(OpenFiles(), files);
}

}  // namespace
