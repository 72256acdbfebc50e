// The simulator-link client against a real simhost process, in a network namespace of the
// test's own (the transport's abstract sockets live there too).
#include "siminterface/fsuipc.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/log.h"
#include "platform/fsuipc/transport.h"
#include "testkit/netns.h"
#include "testkit/process.h"
#include "testkit/simcontrol.h"
#include "testkit/testkit.h"

using namespace siminterface;
using namespace std::chrono_literals;
namespace fsu = platform::fsuipc;

namespace {

using Control = testkit::SimControl;

// Mappings of this test (its name prefix), left in /dev/shm.
size_t SharedObjects() {
  // The name is appended directly to "/dev/shm" further down, so it starts with a separator;
  // dropping that first character leaves a prefix that can be compared with bare file names.
  const std::string ours = fsu::SharedObjectName("FsasmLib:IPC").substr(1);
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/dev/shm")) {
    // rfind at position 0 is a starts-with test, and the bool adds 0 or 1 to the count.
    n += e.path().filename().string().rfind(ours, 0) == 0;
  }
  return n;
}

// A simhost in a namespace of its own; `body` runs in a fresh process.
void WithSimhost(const std::vector<std::string>& args,
                 const std::function<void(testkit::Process&, testkit::ScratchDir&)>& body) {
  testkit::RunIsolated([&] {
    // Without namespace support the whole test is skipped rather than failed, before any simhost
    // starts.
    if (!testkit::EnterOwnNetworkNamespace()) GTEST_SKIP() << "no network namespace here";
    testkit::ScratchDir dir;
    common::OpenLog("Orvane.log");
    testkit::Process sim(SIMHOST_PATH, args, dir.path());
    // If the server never reports readiness within five seconds, its captured stderr is printed to
    // explain why.
    ASSERT_TRUE(sim.WaitForLine("simhost: serving", 5s)) << testkit::ReadFile(dir / "stderr.txt");
    body(sim, dir);
  });
}

TEST(FsuipcOpenTest, ResultCodes) {
  testkit::RunIsolated([] {
    ASSERT_TRUE(testkit::EnterOwnNetworkNamespace());
    testkit::ScratchDir dir;
    // Other mappings may already exist, so the check compares against this count instead of zero.
    const size_t before = SharedObjects();
    // 99 is a sentinel: the checks below show that IpcOpen writes a result code even when it
    // fails.
    uint32_t r = 99;
    EXPECT_FALSE(IpcOpen(0, &r));
    EXPECT_EQ(r, IPC_NO_SIMULATOR);
    EXPECT_EQ(SharedObjects(), before);
  });
  WithSimhost({"--control-port", "0"}, [](testkit::Process&, testkit::ScratchDir&) {
    uint32_t r = 99;
    ASSERT_TRUE(IpcOpen(0, &r));
    EXPECT_EQ(r, IPC_OK);
    EXPECT_EQ(SimulatorVersion(), 10u);
    // A second open on a link that is already open fails, and the first link stays usable until
    // IpcClose.
    EXPECT_FALSE(IpcOpen(0, &r));
    EXPECT_EQ(r, IPC_ALREADY_OPEN);
    IpcClose();
    // The server reports version 10 (checked above), so asking for 9 is refused.
    EXPECT_FALSE(IpcOpen(9, &r));  // asks for another simulator version
    EXPECT_EQ(r, IPC_WRONG_SIMULATOR);
    // None of the failed opens leaves a mapping behind.
    EXPECT_EQ(SharedObjects(), 0u);
    // Every name an open could pick is already taken by someone else.
    std::vector<fsu::SharedMapping> squatters(64);
    for (unsigned i = 0; i < squatters.size(); ++i) {
      char name[64];
      // Names take the form pid:n in hex, for n from 1 to 64; for example pid 0x1A2B with i 0
      // gives "FsasmLib:IPC:1A2B:1".
      std::snprintf(name, sizeof name, "FsasmLib:IPC:%X:%X", static_cast<unsigned>(getpid()), i + 1);
      fsu::CreateMapping(name, squatters[i]);
    }
    EXPECT_FALSE(IpcOpen(0, &r));
    EXPECT_EQ(r, IPC_MAPPING);
    for (auto& m : squatters) fsu::DestroyMapping(m);
    EXPECT_EQ(SharedObjects(), 0u);
  });
  // Under each window class, a server announcing module version 0x19980004 makes the open fail
  // with an error specific to that class.
  for (const char* cls : {"UIPCMAIN", "FS98MAIN"}) {
    WithSimhost({"--control-port", "0", "--class", cls, "--module-version", "0x19980004"},
                [cls](testkit::Process&, testkit::ScratchDir&) {
                  uint32_t r = 99;
                  EXPECT_FALSE(IpcOpen(0, &r));
                  EXPECT_EQ(r, std::string(cls) == "UIPCMAIN" ? IPC_VERSION_UIPC : IPC_VERSION_FS98);
                  EXPECT_EQ(SharedObjects(), 0u);
                });
  }
}

TEST(FsuipcOpenTest, TakesAwayTheMappingsOfKilledRuns) {
  testkit::RunIsolated([] {
    ASSERT_TRUE(testkit::EnterOwnNetworkNamespace());
    testkit::ScratchDir dir;
    common::OpenLog("Orvane.log");
    // Used if the kernel's limit cannot be read or parsed.
    long pidMax = 4194304;
    if (std::FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
      if (std::fscanf(f, "%ld", &pidMax) != 1) pidMax = 4194304;
      std::fclose(f);
    }
    char gone[64], live[64];
    // One more than the largest possible pid names an owner that cannot be running; with the
    // default 4194304 this gives "FsasmLib:IPC:400001:1".
    std::snprintf(gone, sizeof gone, "FsasmLib:IPC:%lX:1", pidMax + 1);  // no process has that pid
    // The parent process is alive, so its mapping must survive the sweep.
    std::snprintf(live, sizeof live, "FsasmLib:IPC:%X:1", static_cast<unsigned>(getppid()));
    fsu::SharedMapping left, running, other;
    ASSERT_TRUE(fsu::CreateMapping(gone, left));
    ASSERT_TRUE(fsu::CreateMapping(live, running));
    // "TEST" is not a pid, so the sweep leaves this name alone.
    ASSERT_TRUE(fsu::CreateMapping("FsasmLib:IPC:TEST:1", other));
    // Closing the descriptor without unlinking leaves the name in /dev/shm, as a killed run would.
    close(left.fd);  // as a killed run leaves it: nobody will remove the name
    left.fd = -1;

    uint32_t r = 0;
    EXPECT_FALSE(IpcOpen(0, &r));  // no simulator; the sweep happens all the same
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + fsu::SharedObjectName(gone)));
    EXPECT_TRUE(std::filesystem::exists("/dev/shm" + fsu::SharedObjectName(live)));
    EXPECT_TRUE(std::filesystem::exists("/dev/shm" + fsu::SharedObjectName("FsasmLib:IPC:TEST:1")));
    // The removal of the stale mapping is recorded in the log.
    EXPECT_NE(testkit::ReadFile(dir / "Orvane.log").find("left by an ended run"), std::string::npos);
    fsu::DestroyMapping(left);
    fsu::DestroyMapping(running);
    fsu::DestroyMapping(other);
  });
}

TEST(FsuipcQueueTest, LimitsAtTheExactByteCounts) {
  WithSimhost({"--control-port", "0"}, [](testkit::Process&, testkit::ScratchDir&) {
    uint32_t r;
    // Before any open, every call is refused with IPC_NOT_OPEN.
    EXPECT_FALSE(IpcRead(0, 4, nullptr, &r));
    EXPECT_EQ(r, IPC_NOT_OPEN);
    EXPECT_FALSE(IpcProcess(&r));
    EXPECT_EQ(r, IPC_NOT_OPEN);
    ASSERT_TRUE(IpcOpen(0, &r));
    // Processing with nothing queued fails with IPC_EMPTY_QUEUE.
    EXPECT_FALSE(IpcProcess(&r));
    EXPECT_EQ(r, IPC_EMPTY_QUEUE);
    std::vector<uint8_t> big(QueueLimit);
    struct Case {
      bool isRead;
      uint32_t size;
      bool fits;
    };
    // A read fits up to QueueLimit-20 bytes and a write up to QueueLimit-16; one byte more is
    // refused. The huge sizes test wraparound: 0xFFFFFFF0 plus 20 overflows 32 bits to 4, yet must
    // still be refused.
    const Case cases[] = {{true, QueueLimit - 20, true},  {true, QueueLimit - 19, false},
                          {false, QueueLimit - 16, true}, {false, QueueLimit - 15, false},
                          {true, 0xFFFFFFF0u, false},     {false, 0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.size) + (c.isRead ? " read" : " write"));
      // A refused request is refused before anything is copied, whatever its size says.
      const bool ok = c.isRead ? IpcRead(0, c.size, nullptr, &r) : IpcWrite(0x6000, c.size, big.data(), &r);
      EXPECT_EQ(ok, c.fits);
      EXPECT_EQ(r, c.fits ? IPC_OK : IPC_NO_ROOM);
      if (c.fits) {
        // Each accepted request is flushed, so the next case starts with an empty queue.
        EXPECT_TRUE(IpcProcess(&r));
      }
    }
    IpcClose();
  });
}

TEST(FsuipcExchangeTest, SilentRefusingAndDeadServers) {
  WithSimhost({}, [](testkit::Process& sim, testkit::ScratchDir&) {
    Control control;
    uint32_t r;
    ASSERT_TRUE(IpcOpen(0, &r));
    SetExchangeTimes(40, 5);
    uint32_t v;
    // The control connection switches how the server answers: silent, zero (a refusal), or normal.
    ASSERT_EQ(control.Ask("answer silent"), "ok");
    ASSERT_TRUE(IpcRead(0x3304, 4, &v, &r));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(IpcProcess(&r));
    EXPECT_EQ(r, IPC_TIMED_OUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 9 * 40ms);  // nine attempts
    ASSERT_EQ(control.Ask("answer zero"), "ok");
    ASSERT_TRUE(IpcRead(0x3304, 4, &v, &r));
    EXPECT_FALSE(IpcProcess(&r));
    EXPECT_EQ(r, IPC_REFUSED);
    ASSERT_EQ(control.Ask("answer normal"), "ok");
    v = 0;
    ASSERT_TRUE(IpcRead(0x3304, 4, &v, &r));
    EXPECT_TRUE(IpcProcess(&r));
    // 0x40000000 is the value the simhost serves at 0x3304.
    EXPECT_EQ(v, 0x40000000u);
    sim.Signal(SIGKILL);
    sim.Wait(5s);
    // Queuing a request still succeeds after the server dies; the failure only shows up when the
    // batch is sent.
    ASSERT_TRUE(IpcRead(0x3304, 4, &v, &r));
    EXPECT_FALSE(IpcProcess(&r));
    EXPECT_EQ(r, IPC_SEND_FAILED);
    IpcClose();
    // Closing removes the mapping even after a failed exchange.
    EXPECT_EQ(SharedObjects(), 0u);
  });
}

TEST(FsuipcExchangeTest, ARepeatedBatchIsAnsweredButNotAppliedAgain) {
  WithSimhost({}, [](testkit::Process&, testkit::ScratchDir&) {
    Control control;
    fsu::SharedMapping m;
    ASSERT_TRUE(fsu::CreateMapping("FsasmLib:IPC:TEST:1", m));
    // A single write record: tag, offset, length, the value, then the end tag.
    const uint32_t record[] = {fsu::TagWrite, 0x6100, 4, 0x11223344, fsu::TagEnd};
    std::memcpy(m.view, record, sizeof record);
    const int fd = fsu::ConnectToServer("UIPCMAIN");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(control.Ask("clearwrites"), "ok");
    for (int i = 0; i < 3; ++i) {
      // The same id, 77, is sent three times; each time an answer comes back with result 1.
      const fsu::Exchange e = fsu::SendRequest(fd, 77, m.name, 2000);
      EXPECT_TRUE(e.answered);
      EXPECT_EQ(e.result, 1u);
    }
    // Only one write is recorded, with the value's bytes in little-endian order.
    EXPECT_EQ(control.Ask("writes"), "0x6100 4 44332211");
    // The next ask yields "end", so there is no second record of the write.
    EXPECT_EQ(control.Ask(""), "end");
    close(fd);
    fsu::DestroyMapping(m);
  });
}

TEST(FsuipcConcurrencyTest, EightThreadsEachReadTheirOwnOffset) {
  WithSimhost({}, [](testkit::Process&, testkit::ScratchDir&) {
    Control control;
    for (int i = 0; i < 8; ++i) {
      // Offsets are 8 apart, so the 8-byte values don't overlap; for example i=2 gives offset
      // 0x6210 and value 3000009.
      ASSERT_EQ(control.Ask("seti " + std::to_string(0x6200 + 8 * i) + " 8 " + std::to_string(1000003 * (i + 1))),
                "ok");
    }
    ASSERT_EQ(FSUIPCConnect(), 0);
    std::atomic<int> wrong{0}, done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([i, &wrong, &done] {
        for (int k = 0; k < 200; ++k) {
          int64_t v = -1;
          // A failed read, or one that returns another thread's value, counts as wrong.
          if (!FSUIPCRead(static_cast<uint32_t>(0x6200 + 8 * i), 8, &v) || v != 1000003LL * (i + 1)) ++wrong;
          ++done;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    // 8 threads × 200 reads.
    EXPECT_EQ(done, 1600);
    FSUIPCClose();
    EXPECT_FALSE(FSUIPCRead(0x6200, 8, nullptr));  // closed: refused at once
  });
}

TEST(FsuipcHotKeyTest, InstallPressAndReuse) {
  WithSimhost({}, [](testkit::Process&, testkit::ScratchDir&) {
    Control control;
    // Two slots are taken by other programs.
    ASSERT_EQ(control.Ask("set 0x3210 41000000"), "ok");
    ASSERT_EQ(control.Ask("set 0x3214 42000000"), "ok");
    SetHotKey(9, false);
    ASSERT_EQ(FSUIPCConnect(), 0);
    // Slots are 4 bytes each from 0x3210, and the first two are taken, so the first free one is
    // 0x3210 + 2×4.
    EXPECT_EQ(InstalledKeySlot(), 0x3218u);
    // The slot holds key 9 and 0x18, which is 24, the same pair InstallKeySlot is given below.
    EXPECT_EQ(control.Ask("get 0x3218 4"), "09180000");
    EXPECT_EQ(ReadKeyPressed(), 0);
    // The slot's fourth byte, at 0x321b, carries the press; 0x25 is reported and then cleared.
    ASSERT_EQ(control.Ask("set 0x321b 25"), "ok");  // the module marks a key command
    EXPECT_EQ(ReadKeyPressed(), 0x25);
    EXPECT_EQ(control.Ask("get 0x321b 1"), "00");   // taken, and cleared
    ASSERT_EQ(control.Ask("set 0x321b 01"), "ok");  // a plain press is no command
    EXPECT_EQ(ReadKeyPressed(), 0);
    // A second installation finds our own key and keeps its slot.
    ASSERT_TRUE(common::GetResource(FsuipcLock(), "test"));
    EXPECT_EQ(InstallKeySlot(9, 24), 0x3218u);
    common::ReleaseResource(FsuipcLock(), "test");
    // The slot after ours is still empty, so reinstalling did not take a second slot.
    EXPECT_EQ(control.Ask("get 0x321c 4"), "00000000");
    TestKey();  // the slot still holds our key: nothing to do
    EXPECT_EQ(InstalledKeySlot(), 0x3218u);
    FSUIPCClose();
  });
}

TEST(FsuipcHotKeyTest, NoKeyConfiguredInstallsNothing) {
  WithSimhost({}, [](testkit::Process&, testkit::ScratchDir&) {
    Control control;
    SetHotKey(0, false);
    ASSERT_EQ(FSUIPCConnect(), 0);
    TestKey();
    EXPECT_EQ(InstalledKeySlot(), 0u);
    // Both of the first two slots stay zero.
    EXPECT_EQ(control.Ask("get 0x3210 8"), "0000000000000000");
    EXPECT_EQ(ReadKeyPressed(), 0);
    FSUIPCClose();
  });
}

TEST(FsuipcHotKeyTest, AllSlotsTakenGivesNoSlot) {
  WithSimhost({}, [](testkit::Process&, testkit::ScratchDir&) {
    Control control;
    // 56 slots, from 0x3210 to 0x32EC, are all marked taken, so the connection finds no free slot
    // and reports 0.
    for (int i = 0; i < 56; ++i) ASSERT_EQ(control.Ask("set " + std::to_string(0x3210 + 4 * i) + " 41"), "ok");
    SetHotKey(9, false);
    ASSERT_EQ(FSUIPCConnect(), 0);
    EXPECT_EQ(InstalledKeySlot(), 0u);
    FSUIPCClose();
  });
}

}  // namespace
