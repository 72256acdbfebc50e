/*
 * Tests the simulated panel library end to end: parsing panel counts, recording outputs per unit,
 * delivering input on the library's thread, stopping delivery on terminate, and the line-based
 * control socket. Remember is the one input callback most tests register; it copies each delivered
 * event, with its kind, unit and the thread it ran on, into a mutex-guarded list that the test
 * body drains with TakeReceived and compares against what it fed in through the sim:: calls or
 * socket commands. PanelLibrary resets to two units of each kind before every test and terminates
 * after it; ControlSocket adds a scratch socket path so GFDev_Init opens the socket, which Client
 * speaks to one line at a time.
 */
#include "platform/gfdev/gfdev.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gfdev/simulated.h"
#include "testkit/testkit.h"

namespace platform::gfdev {
namespace {

// ---------------------------------------------------------------------------------------------
// What the callback was given, with the thread it ran on.

struct Received {
  int kind = 0;
  int unit = 0;
  std::thread::id thread;
  // Only the member matching kind is filled in; the other three keep their default values.
  MCPProControls mcp;
  EFISControls efis;
  GF166Controls radio;
  WCPControls wcp;
};

// The callback runs on the library's thread while tests drain the list from their own, so every
// access goes through this mutex.
std::mutex gMutex;
std::vector<Received> gReceived;

// Copies the controls before taking the lock, so the lock is held only for the push; a kind
// outside the four known ones is still recorded, with no controls. The thread id is taken here so
// tests can check which thread delivered.
void Remember(int kind, int unit, const void* controls) {
  Received r;
  r.kind = kind;
  r.unit = unit;
  r.thread = std::this_thread::get_id();
  switch (kind) {
    case DeviceMCPPro:
      r.mcp = *static_cast<const MCPProControls*>(controls);
      break;
    case DeviceEFIS:
      r.efis = *static_cast<const EFISControls*>(controls);
      break;
    case DeviceGF166:
      r.radio = *static_cast<const GF166Controls*>(controls);
      break;
    case DeviceWCP:
      r.wcp = *static_cast<const WCPControls*>(controls);
      break;
  }
  std::lock_guard lock(gMutex);
  gReceived.push_back(r);
}

// Hands back everything recorded so far and leaves the list empty, so each check sees only the
// events since the previous call.
std::vector<Received> TakeReceived() {
  std::lock_guard lock(gMutex);
  return std::exchange(gReceived, {});
}

class PanelLibrary : public ::testing::Test {
 protected:
  // Unsetting the control variable keeps GFDev_Init from opening a socket; Reset stops any running
  // library, blanks every unit, empties the log and marks the counts as set, so GFDev_Init keeps
  // two units of each kind instead of reading the environment.
  void SetUp() override {
    unsetenv(sim::ControlVariable);
    sim::Reset({2, 2, 2, 2});
    TakeReceived();
  }
  void TearDown() override { GFDev_Terminate(); }
  // Initialises first and registers Remember afterwards, so no input can be delivered before a
  // callback exists.
  static void Start() {
    ASSERT_EQ(GFDev_Init(nullptr), 0);
    GFDev_RegisterInputCallback(Remember);
  }
};

// ---------------------------------------------------------------------------------------------
// Counts.

TEST(PanelCounts, ParsesOnlyTheStrictForm) {
  struct Case {
    std::string text;
    // nullopt means the text must be refused.
    std::optional<std::array<int, 4>> counts;  // mcp, efis, gf166, wcp
  };
  // Accepted forms include empty or blank text (all zero), tabs and CRLF as separators and a
  // leading zero as in "07"; refused are values above 16, a kind given twice, missing parts,
  // signs, hex, "001", upper case, blanks around '=', unknown kinds, commas, an embedded NUL and a
  // long run of trailing blanks.
  const std::vector<Case> cases = {
      {"mcp=1 efis=2 gf166=2 wcp=1", std::array{1, 2, 2, 1}},
      {"", std::array{0, 0, 0, 0}},
      {" \n", std::array{0, 0, 0, 0}},
      {"wcp=3\n", std::array{0, 0, 0, 3}},
      {"\tefis=16 mcp=0\r\n", std::array{0, 16, 0, 0}},
      {"gf166=07", std::array{0, 0, 7, 0}},
      {"mcp=17", std::nullopt},
      {"mcp=1 mcp=1", std::nullopt},
      {"mcp=1 efis=2 gf166=2 wcp=1 mcp=1", std::nullopt},
      {"mcp=", std::nullopt},
      {"mcp", std::nullopt},
      {"=1", std::nullopt},
      {"mcp=-1", std::nullopt},
      {"mcp=+1", std::nullopt},
      {"mcp=0x1", std::nullopt},
      {"mcp=001", std::nullopt},
      {"MCP=1", std::nullopt},
      {"mcp = 1", std::nullopt},
      {"radio=1", std::nullopt},
      {"mcp=1,efis=2", std::nullopt},
      {"mcp=1=2", std::nullopt},
      {std::string("mcp=1\0", 6), std::nullopt},
      {"mcp=1" + std::string(2000, ' '), std::nullopt},
  };
  for (const Case& c : cases) {
    // Only the first 40 characters are traced, so the 2000-blank case does not flood the failure
    // output.
    SCOPED_TRACE("\"" + c.text.substr(0, 40) + "\"");
    const auto counts = sim::ParseCounts(c.text);
    // ASSERT rather than EXPECT, so a mismatch never reaches the dereference below.
    ASSERT_EQ(counts.has_value(), c.counts.has_value());
    if (!counts) continue;
    EXPECT_EQ((std::array<int, 4>{counts->mcp, counts->efis, counts->gf166, counts->wcp}), *c.counts);
  }
}

// Counts from the environment are read only when no test has set them, so this runs in a
// fresh copy of the test program.
TEST(PanelCounts, ComeFromTheEnvironmentOrAFile) {
  // Runs in a fresh copy of the program, where no Reset has marked the counts as set and
  // GFDev_Init therefore reads the environment variable.
  testkit::RunIsolated([] {
    testkit::ScratchDir dir;
    unsetenv(sim::ControlVariable);
    testkit::WriteFile(dir / "panels.txt", "mcp=2 wcp=1\n");
    struct Case {
      const char* value;  // null: variable unset
      bool accepted;
      std::array<int, 4> counts;
    };
    // A leading '@' makes the value a file name; the second name points at a file that is never
    // written.
    const std::string file = "@" + (dir / "panels.txt");
    const std::string missing = "@" + (dir / "none.txt");
    const std::vector<Case> cases = {
        {"mcp=1 efis=2 gf166=3 wcp=1", true, {1, 2, 3, 1}},
        {nullptr, true, {0, 0, 0, 0}},
        {file.c_str(), true, {2, 0, 0, 1}},
        {"mcp=99", false, {0, 0, 0, 0}},
        {missing.c_str(), false, {0, 0, 0, 0}},
    };
    // Each case initialises and terminates again, so every GFDev_Init reads the variable afresh.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.value ? c.value : "(unset)");
      if (c.value) {
        setenv(sim::PanelsVariable, c.value, 1);
      } else {
        unsetenv(sim::PanelsVariable);
      }
      // A refused value makes GFDev_Init return non-zero, yet the library still counts as
      // initialised, with no panels of any kind.
      EXPECT_EQ(GFDev_Init(nullptr) == 0, c.accepted);
      EXPECT_TRUE(sim::Initialised());
      EXPECT_EQ((std::array<int, 4>{GFMCPPro_GetNumDevices(), GFEFIS_GetNumDevices(), GF166_GetNumDevices(),
                                    GFWCP_GetNumDevices()}),
                c.counts);
      GFDev_Terminate();
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Outputs.

TEST_F(PanelLibrary, RecordsOutputsPerUnitAndRefusesUnitsOutOfRange) {
  // Two MCPs and two radios but one EFIS and one WCP, so unit 1 is valid for the first two kinds
  // and out of range for the others.
  sim::Reset({2, 1, 2, 1});
  EXPECT_EQ(GFMCPPro_SetCDisplayText(0, "  3"), 0);
  EXPECT_EQ(GFMCPPro_SetCDisplayText(1, "359"), 0);
  // 19 characters in; only "0123456789abcdef" is kept, in the display and in the log.
  EXPECT_EQ(GFMCPPro_SetADisplayText(1, "0123456789abcdefXYZ"), 0);  // kept to 16
  // A null text is accepted and shown and logged as empty.
  EXPECT_EQ(GFMCPPro_SetFDisplayText(1, nullptr), 0);
  EXPECT_EQ(GFMCPPro_SetIndicators(1, 0xC), 0);
  EXPECT_EQ(GF166_SetLDisplayText(1, "110.500"), 0);
  // Quote, backslash and newline exercise the escaping in the log line.
  EXPECT_EQ(GF166_SetRDisplayText(1, "a\"b\\c\n"), 0);
  EXPECT_EQ(GF166_SetIndicators(1, 1), 0);
  EXPECT_EQ(GF166_SetBrightness(1, 10), 0);
  EXPECT_EQ(GFWCP_SetIndColorValue(0, 3, 2), 0);
  EXPECT_EQ(GFWCP_SetBrightness(0, 90), 0);

  // Each refused call answers non-zero and leaves no trace.
  EXPECT_NE(GFMCPPro_SetBDisplayText(2, "x"), 0);
  EXPECT_NE(GFMCPPro_SetDDisplayText(-1, "x"), 0);
  EXPECT_NE(GFMCPPro_SetIndicators(2, 1), 0);
  EXPECT_NE(GF166_SetLDisplayText(2, "x"), 0);
  EXPECT_NE(GF166_SetIndicators(-1, 1), 0);
  EXPECT_NE(GF166_SetBrightness(2, 1), 0);
  EXPECT_NE(GFWCP_SetIndColorValue(1, 1, 1), 0);
  // Indicators run 1..6, so 0 and 7 are refused even on a valid unit.
  EXPECT_NE(GFWCP_SetIndColorValue(0, 0, 1), 0);
  EXPECT_NE(GFWCP_SetIndColorValue(0, 7, 1), 0);
  EXPECT_NE(GFWCP_SetBrightness(1, 1), 0);
  // Each out value starts at 5 so the checks below show that a refused getter writes nothing; the
  // same steps variable serves as all six encoder outputs.
  int16_t steps = 5;
  uint32_t word = 5;
  uint16_t efisWord = 5;
  uint8_t selector = 5;
  EXPECT_NE(GFMCPPro_GetControlVals(2, &steps, &steps, &steps, &steps, &steps, &steps, &word), 0);
  EXPECT_NE(GFEFIS_GetControlVals(1, &steps, &steps, &efisWord, &selector), 0);
  EXPECT_NE(GFWCP_GetControlVals(1, &word), 0);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(word, 5u);

  const sim::McpShown mcp0 = sim::Mcp(0), mcp1 = sim::Mcp(1);
  EXPECT_EQ(mcp0.displays[2], "  3");
  EXPECT_EQ(mcp0.indicators, 0u);
  // A is cut to 16 characters, C holds "359" and F is empty from the null text.
  EXPECT_EQ(mcp1.displays, (std::array<std::string, 6>{"0123456789abcdef", "", "359", "", "", ""}));
  EXPECT_EQ(mcp1.indicators, 0xCu);
  EXPECT_EQ(sim::Gf166(0).left, "");
  const sim::Gf166Shown radio = sim::Gf166(1);
  EXPECT_EQ(radio.left, "110.500");
  EXPECT_EQ(radio.right, "a\"b\\c\n");
  EXPECT_EQ(radio.indicators, 1u);
  EXPECT_EQ(radio.brightness, 10);
  // Only indicator 3 was set; slot 0 is unused and stays zero.
  EXPECT_EQ(sim::Wcp(0).colours, (std::array<int, 7>{0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(sim::Wcp(0).brightness, 90);

  // The log follows call order, holds no line for any refused call, and writes the newline as
  // \x0a.
  EXPECT_EQ(sim::OutputLog(), (std::vector<std::string>{
                                  R"(mcp 0 C "  3")",
                                  R"(mcp 1 C "359")",
                                  R"(mcp 1 A "0123456789abcdef")",
                                  R"(mcp 1 F "")",
                                  "mcp 1 indicators 0x0000000c",
                                  R"(radio 1 left "110.500")",
                                  R"(radio 1 right "a\"b\\c\x0a")",
                                  "radio 1 indicators 0x00000001",
                                  "radio 1 brightness 10",
                                  "wcp 0 colour 3 2",
                                  "wcp 0 brightness 90",
                              }));
}

// ---------------------------------------------------------------------------------------------
// Input.

TEST_F(PanelLibrary, DeliversEachEventOnTheLibrarysOneThreadInOrder) {
  // Registers Remember after GFDev_Init on the fixture's two units of each kind.
  Start();
  // Two callers at once: every event still arrives on one thread, neither of theirs, and
  // each caller's events in the order it gave them.
  const auto turns = [](int unit) {
    // Each thread turns encoder 2 of its own unit by 1, 2, ..., 50 steps, so per unit the steps
    // seen must rise by exactly one each event.
    for (int step = 1; step <= 50; ++step) EXPECT_TRUE(sim::TurnMcp(unit, 2, step));
  };
  std::thread first(turns, 0), second(turns, 1);
  // The main thread is listed too, so delivery on any calling thread is caught.
  const std::thread::id callers[] = {first.get_id(), second.get_id(), std::this_thread::get_id()};
  first.join();
  second.join();
  const std::vector<Received> received = TakeReceived();
  ASSERT_EQ(received.size(), 100u);
  // The steps last seen per unit; 0 before the first event, whose steps must then be 1.
  int last[2] = {0, 0};
  for (const Received& r : received) {
    // Every event must run on the thread of the first one.
    EXPECT_EQ(r.thread, received[0].thread);
    for (const std::thread::id caller : callers) EXPECT_NE(r.thread, caller);
    EXPECT_EQ(r.kind, DeviceMCPPro);
    ASSERT_TRUE(r.unit == 0 || r.unit == 1);
    EXPECT_EQ(r.mcp.encoders[2], last[r.unit] + 1);
    last[r.unit] = r.mcp.encoders[2];
  }

  // Each call returns once its event is through, with the controls of its kind.
  struct Case {
    std::function<bool()> give;
    int kind, unit;
    std::function<void(const Received&)> check;
  };
  // Each case gives one event of a different kind and checks only the fields that event sets.
  const std::vector<Case> cases = {
      {[] { return sim::TurnMcp(1, 5, -3); }, DeviceMCPPro, 1,
       [](const Received& r) {
         // Encoder 5 is the last one; the other five carry no steps.
         EXPECT_EQ(r.mcp.encoders, (std::array<int16_t, 6>{0, 0, 0, 0, 0, -3}));
       }},
      {[] { return sim::TurnEfis(1, true, -2); }, DeviceEFIS, 1,
       [](const Received& r) {
         EXPECT_EQ(r.efis.baroKnob, -2);
         EXPECT_EQ(r.efis.dhKnob, 0);
       }},
      {[] { return sim::TurnEfis(0, false, 4); }, DeviceEFIS, 0,
       [](const Received& r) {
         EXPECT_EQ(r.efis.dhKnob, 4);
         EXPECT_EQ(r.efis.baroKnob, 0);
       }},
      {[] { return sim::Gf166Event(1, 0, 2, -7); }, DeviceGF166, 1,
       [](const Received& r) {
         EXPECT_EQ(r.radio.event, 0);
         EXPECT_EQ(r.radio.outer, 2);
         EXPECT_EQ(r.radio.inner, -7);
       }},
      {[] { return sim::Gf166Event(0, 1, 0, 0); }, DeviceGF166, 0,
       [](const Received& r) { EXPECT_EQ(r.radio.event, 1); }},
      {[] { return sim::PressWcp(1, 0x2); }, DeviceWCP, 1, [](const Received& r) { EXPECT_EQ(r.wcp.buttons, 2u); }},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The call returns only after the callback has returned, so exactly one record is already
    // there.
    ASSERT_TRUE(cases[i].give());
    const std::vector<Received> got = TakeReceived();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, cases[i].kind);
    EXPECT_EQ(got[0].unit, cases[i].unit);
    cases[i].check(got[0]);
  }
}

TEST_F(PanelLibrary, RefusesInputThatCannotBeDelivered) {
  // Not initialised yet.
  GFDev_RegisterInputCallback(Remember);
  // Remember is registered but GFDev_Init has not run, so nothing is delivered.
  EXPECT_FALSE(sim::PressMcp(0, 1));
  ASSERT_EQ(GFDev_Init(nullptr), 0);
  // No callback.
  GFDev_RegisterInputCallback(nullptr);
  // Initialised but with the callback cleared, input is refused again.
  EXPECT_FALSE(sim::TurnMcp(0, 0, 1));
  GFDev_RegisterInputCallback(Remember);
  // No such unit, encoder, step count or selector position.
  EXPECT_FALSE(sim::TurnMcp(2, 0, 1));
  EXPECT_FALSE(sim::TurnMcp(-1, 0, 1));
  EXPECT_FALSE(sim::TurnMcp(0, 6, 1));
  // 40000 does not fit in the 16-bit step counts, which end at 32767.
  EXPECT_FALSE(sim::TurnMcp(0, 0, 40000));
  EXPECT_FALSE(sim::SetMcpSwitch(2, 1, true));
  EXPECT_FALSE(sim::TurnEfis(2, false, 1));
  // Range runs 0..6 and mode 0..3, so 7 and 4 are refused.
  EXPECT_FALSE(sim::SetEfisSelector(0, 7, 0));
  EXPECT_FALSE(sim::SetEfisSelector(0, 0, 4));
  EXPECT_FALSE(sim::Gf166Event(2, 0, 1, 1));
  // The radio event is a byte, so 256 is refused.
  EXPECT_FALSE(sim::Gf166Event(0, 256, 1, 1));
  EXPECT_FALSE(sim::PressWcp(2, 1));
  // None of the refused calls reached the callback.
  EXPECT_TRUE(TakeReceived().empty());
  EXPECT_TRUE(sim::PressMcp(0, 1));
  EXPECT_EQ(TakeReceived().size(), 1u);
}

// Each SetMcpSwitch below also delivers an event with the new held word.
TEST_F(PanelLibrary, HeldSwitchesStayAndPressedButtonsLastOneEvent) {
  Start();
  ASSERT_TRUE(sim::SetMcpSwitch(0, 0x4000, true));    // flight director
  ASSERT_TRUE(sim::SetMcpSwitch(0, 0x400000, true));  // disengage bar
  ASSERT_TRUE(sim::PressMcp(0, 0x1000));
  ASSERT_TRUE(sim::TurnMcp(0, 3, 2));
  ASSERT_TRUE(sim::SetMcpSwitch(0, 0x400000, false));
  ASSERT_TRUE(sim::PressMcp(1, 0x80));
  std::vector<uint32_t> words;
  for (const Received& r : TakeReceived()) words.push_back(r.mcp.switches);
  // Traced: FD gives 0x4000; adding the bar gives 0x404000; the press adds 0x1000 for its event
  // only, 0x405000; the turn shows the held 0x404000 again; releasing the bar leaves 0x4000; unit
  // 1 holds nothing, so its press shows just 0x80.
  EXPECT_EQ(words, (std::vector<uint32_t>{0x4000, 0x404000, 0x405000, 0x404000, 0x4000, 0x80}));

  // Asked between events: what is held, and no steps.
  int16_t enc[6] = {9, 9, 9, 9, 9, 9};
  uint32_t switches = 0;
  // The encoder outputs start at 9 to show that a read between events overwrites them with zero
  // steps while the switch word is the held one.
  ASSERT_EQ(GFMCPPro_GetControlVals(0, &enc[0], &enc[1], &enc[2], &enc[3], &enc[4], &enc[5], &switches), 0);
  EXPECT_EQ(switches, 0x4000u);
  for (const int16_t e : enc) EXPECT_EQ(e, 0);
  // Unit 1 keeps its own held word, untouched by unit 0's switches.
  ASSERT_EQ(GFMCPPro_GetControlVals(1, &enc[0], &enc[1], &enc[2], &enc[3], &enc[4], &enc[5], &switches), 0);
  EXPECT_EQ(switches, 0u);

  ASSERT_TRUE(sim::SetEfisSwitches(1, 0x0200));  // pointer 1 on VOR
  ASSERT_TRUE(sim::SetEfisSelector(1, 3, 2));    // range 3, MAP
  ASSERT_TRUE(sim::PressEfis(1, 0x4000));
  ASSERT_TRUE(sim::TurnEfis(1, false, -1));
  ASSERT_TRUE(sim::SetEfisSwitches(1, 0x0100));
  std::vector<std::pair<uint16_t, uint8_t>> efis;
  for (const Received& r : TakeReceived()) efis.emplace_back(r.efis.switches, r.efis.selector);
  // The selector byte packs range in the high nibble and mode in the low, so range 3 and MAP (2)
  // give 0x32; the first event predates the selector change, and the press adds 0x4000 to the held
  // 0x0200 for one event.
  EXPECT_EQ(efis, (std::vector<std::pair<uint16_t, uint8_t>>{
                      {0x0200, 0x00}, {0x0200, 0x32}, {0x4200, 0x32}, {0x0200, 0x32}, {0x0100, 0x32}}));
  int16_t dh = 9, baro = 9;
  uint16_t efisWord = 0;
  uint8_t selector = 0;
  ASSERT_EQ(GFEFIS_GetControlVals(1, &dh, &baro, &efisWord, &selector), 0);
  // Knob steps read back as zero; the held word is the last one set, 0x0100.
  EXPECT_EQ(std::tie(dh, baro, efisWord, selector), std::make_tuple(0, 0, 0x0100, 0x32));
  ASSERT_EQ(GFEFIS_GetControlVals(0, &dh, &baro, &efisWord, &selector), 0);
  // Unit 0 was never touched and reads all zero.
  EXPECT_EQ(std::tie(efisWord, selector), std::make_tuple(0, 0));

  ASSERT_TRUE(sim::PressWcp(0, 0x1));
  uint32_t buttons = 7;
  // Starts at 7 so the read shows the pressed button is gone once its event has passed.
  ASSERT_EQ(GFWCP_GetControlVals(0, &buttons), 0);
  EXPECT_EQ(buttons, 0u);
}

// ---------------------------------------------------------------------------------------------
// Terminate.

TEST_F(PanelLibrary, TerminateStopsDeliveryForGood) {
  Start();
  ASSERT_TRUE(sim::PressWcp(0, 1));
  // Terminate clears Initialised and sets Terminated; after that each input is refused.
  GFDev_Terminate();
  EXPECT_TRUE(sim::Terminated());
  EXPECT_FALSE(sim::Initialised());
  EXPECT_FALSE(sim::PressWcp(0, 1));
  EXPECT_FALSE(sim::TurnMcp(0, 0, 1));
  // Terminating again changes nothing.
  GFDev_Terminate();
  GFDev_Terminate();
  EXPECT_TRUE(sim::Terminated());
  // Only the press made before the terminate was delivered.
  EXPECT_EQ(TakeReceived().size(), 1u);
  // Outputs are still taken (the bridge blanks its panels around the call).
  EXPECT_EQ(GFWCP_SetBrightness(0, 0), 0);
}

// A callback that gives more input and then terminates: the input it queued is dropped, and
// nothing is delivered after the terminate, though the queued event was accepted.
std::atomic<int> gCalls{0};
// On its first call only, the callback queues a second press and then terminates twice from the
// library's own thread.
void TerminatingCallback(int kind, int unit, const void* controls) {
  Remember(kind, unit, controls);
  if (gCalls++ == 0) {
    // Called from inside the callback, the press only queues and still answers true.
    EXPECT_TRUE(sim::PressMcp(0, 2));  // queued behind this event
    GFDev_Terminate();
    GFDev_Terminate();
  }
}

TEST_F(PanelLibrary, TerminateFromTheCallbackDropsWhatIsQueued) {
  gCalls = 0;
  ASSERT_EQ(GFDev_Init(nullptr), 0);
  GFDev_RegisterInputCallback(TerminatingCallback);
  // Returns after the callback, and so after the terminate inside it, has returned.
  EXPECT_TRUE(sim::PressMcp(0, 1));
  EXPECT_TRUE(sim::Terminated());
  // The library stopped itself, so new input is refused.
  EXPECT_FALSE(sim::PressMcp(0, 4));
  GFDev_Terminate();  // joins the thread that stopped itself
  const std::vector<Received> received = TakeReceived();
  ASSERT_EQ(received.size(), 1u);
  // Only the press with bits 1 arrived; the queued press with bits 2 was dropped, and the callback
  // ran once.
  EXPECT_EQ(received[0].mcp.switches, 1u);
  EXPECT_EQ(gCalls, 1);

  // The library starts again afterwards.
  ASSERT_EQ(GFDev_Init(nullptr), 0);
  EXPECT_TRUE(sim::PressMcp(0, 8));
  EXPECT_EQ(TakeReceived().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The control socket.

class Client {
 public:
  // The path is copied with room left for the terminating zero the value-initialised address
  // supplies; a failed connect only leaves connected_ false, and the descriptor is still closed by
  // the destructor.
  explicit Client(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { close(fd_); }
  bool connected() const { return connected_; }
  // A short or failed write fails the test.
  void Send(const std::string& text) { ASSERT_EQ(write(fd_, text.data(), text.size()), ssize_t(text.size())); }
  // The next answer line; "" when the socket closed or nothing came in 30 s.
  std::string Line() {
    // Answers that arrive together in one read stay in buffer_ and are handed out one per call.
    for (;;) {
      const size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      pollfd p{fd_, POLLIN, 0};
      // Waits at most 30 000 ms for more bytes; a timeout or poll error gives "".
      if (poll(&p, 1, 30000) <= 0) return "";
      char chunk[1024];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      // End of stream or a read error gives "", which is how tests see the library close the
      // connection.
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Sends one command line and waits for its single answer line.
  std::string Ask(const std::string& line) {
    Send(line + "\n");
    return Line();
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

class ControlSocket : public PanelLibrary {
 protected:
  // Runs after the base SetUp has unset the variable, so GFDev_Init in each test opens the socket
  // at this scratch path.
  void SetUp() override {
    PanelLibrary::SetUp();
    path_ = dir_ / "panels.sock";
    setenv(sim::ControlVariable, path_.c_str(), 1);
  }
  void TearDown() override {
    // Terminates first, which closes and removes the socket, then clears the variable for later
    // tests.
    PanelLibrary::TearDown();
    unsetenv(sim::ControlVariable);
  }
  testkit::ScratchDir dir_;
  std::string path_;
};

TEST_F(ControlSocket, CommandsGiveInputAndShowOutputs) {
  Start();
  Client client(path_);
  ASSERT_TRUE(client.connected());

  struct Case {
    std::string line;
    int kind, unit;
    std::function<void(const Received&)> check;
  };
  // Besides each command kind, the cases cover extra blanks and a tab between words, a numeric
  // encoder, the lowest step count -32768, a decimal switch word (4194304 is 0x400000), radio
  // knobs defaulting to 0 and a trailing carriage return.
  const std::vector<Case> cases = {
      {"mcp 0 turn heading 5", DeviceMCPPro, 0,
       [](const Received& r) {
         EXPECT_EQ(r.mcp.encoders, (std::array<int16_t, 6>{0, 0, 5, 0, 0, 0}));
       }},
      {"mcp 1 turn 5 -1", DeviceMCPPro, 1, [](const Received& r) { EXPECT_EQ(r.mcp.encoders[5], -1); }},
      {"mcp 1 turn course-left -32768", DeviceMCPPro, 1,
       [](const Received& r) { EXPECT_EQ(r.mcp.encoders[0], -32768); }},
      {"mcp 0 switch 0x400000 on", DeviceMCPPro, 0, [](const Received& r) { EXPECT_EQ(r.mcp.switches, 0x400000u); }},
      {"mcp 0   press\t0x1000", DeviceMCPPro, 0, [](const Received& r) { EXPECT_EQ(r.mcp.switches, 0x401000u); }},
      {"mcp 0 turn vs -2", DeviceMCPPro, 0,
       [](const Received& r) {
         EXPECT_EQ(r.mcp.encoders[4], -2);
         EXPECT_EQ(r.mcp.switches, 0x400000u);
       }},
      {"mcp 0 switch 4194304 off", DeviceMCPPro, 0, [](const Received& r) { EXPECT_EQ(r.mcp.switches, 0u); }},
      {"efis 1 dh -1", DeviceEFIS, 1, [](const Received& r) { EXPECT_EQ(r.efis.dhKnob, -1); }},
      {"efis 1 baro 3", DeviceEFIS, 1, [](const Received& r) { EXPECT_EQ(r.efis.baroKnob, 3); }},
      {"efis 0 switches 0x0900", DeviceEFIS, 0, [](const Received& r) { EXPECT_EQ(r.efis.switches, 0x0900); }},
      {"efis 0 press 0x8000", DeviceEFIS, 0, [](const Received& r) { EXPECT_EQ(r.efis.switches, 0x8900); }},
      {"efis 0 selector 6 3", DeviceEFIS, 0,
       [](const Received& r) {
         EXPECT_EQ(r.efis.selector, 0x63);
         EXPECT_EQ(r.efis.switches, 0x0900);
       }},
      {"radio 1 event 1", DeviceGF166, 1,
       [](const Received& r) {
         EXPECT_EQ(std::tie(r.radio.event, r.radio.outer, r.radio.inner), std::make_tuple(1, 0, 0));
       }},
      {"radio 0 event 0 1 -1", DeviceGF166, 0,
       [](const Received& r) {
         EXPECT_EQ(std::tie(r.radio.event, r.radio.outer, r.radio.inner), std::make_tuple(0, 1, -1));
       }},
      {"radio 0 tune -3 20", DeviceGF166, 0,
       [](const Received& r) {
         EXPECT_EQ(std::tie(r.radio.event, r.radio.outer, r.radio.inner), std::make_tuple(0, -3, 20));
       }},
      {"wcp 1 press 2\r", DeviceWCP, 1, [](const Received& r) { EXPECT_EQ(r.wcp.buttons, 2u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // "ok" comes only after the callback has returned, so the record is already there.
    EXPECT_EQ(client.Ask(c.line), "ok");
    // The answer comes once the callback has returned.
    const std::vector<Received> got = TakeReceived();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, c.kind);
    EXPECT_EQ(got[0].unit, c.unit);
    c.check(got[0]);
  }

  EXPECT_EQ(GFMCPPro_SetCDisplayText(1, "  3"), 0);
  EXPECT_EQ(GFMCPPro_SetDDisplayText(1, "-001-"), 0);
  EXPECT_EQ(GFMCPPro_SetIndicators(1, 0x1000), 0);
  EXPECT_EQ(GF166_SetLDisplayText(0, "110.500"), 0);
  EXPECT_EQ(GF166_SetRDisplayText(0, "117\"95"), 0);
  EXPECT_EQ(GF166_SetIndicators(0, 1), 0);
  EXPECT_EQ(GF166_SetBrightness(0, 10), 0);
  // Sets indicators 1..6 of WCP unit 1 to the colours that "show wcp 1" lists in order.
  for (const auto& [indicator, colour] : {std::pair{1, 0}, {2, 0}, {3, 3}, {4, 3}, {5, 1}, {6, 1}}) {
    EXPECT_EQ(GFWCP_SetIndColorValue(1, indicator, colour), 0);
  }
  EXPECT_EQ(GFWCP_SetBrightness(1, 90), 0);
  EXPECT_EQ(client.Ask("show mcp 1"), R"(A="" B="" C="  3" D="-001-" E="" F="" indicators=0x00001000)");
  // Unit 0 got no output since Reset, so every display is empty.
  EXPECT_EQ(client.Ask("show mcp 0"), R"(A="" B="" C="" D="" E="" F="" indicators=0x00000000)");
  // The quote inside the right text comes back escaped.
  EXPECT_EQ(client.Ask("show radio 0"), R"(left="110.500" right="117\"95" indicators=0x00000001 brightness=10)");
  EXPECT_EQ(client.Ask("show wcp 1"), "colours=0,0,3,3,1,1 brightness=90");
  EXPECT_EQ(client.Ask("counts"), "mcp=2 efis=2 gf166=2 wcp=2");

  // Several lines in one write are answered in order.
  client.Send("counts\nwcp 0 press 1\nshow wcp 0\n");
  EXPECT_EQ(client.Line(), "mcp=2 efis=2 gf166=2 wcp=2");
  EXPECT_EQ(client.Line(), "ok");
  EXPECT_EQ(client.Line(), "colours=0,0,0,0,0,0 brightness=0");
  EXPECT_EQ(TakeReceived().size(), 1u);
}

TEST_F(ControlSocket, RefusesBadCommandsWithAnErrorLine) {
  Start();
  Client client(path_);
  ASSERT_TRUE(client.connected());
  // Covers empty and blank lines, unknown words, missing or extra arguments, units and values out
  // of range, malformed numbers, a nine-word line and a 600-character line.
  const std::vector<std::string> bad = {
      "",
      "   ",
      "fly",
      "counts 1",
      "mcp",
      "mcp 2 press 1",
      "mcp -1 press 1",
      "mcp x press 1",
      "mcp 0 turn",
      "mcp 0 turn rudder 1",
      "mcp 0 turn 6 1",
      "mcp 0 turn heading 32768",
      "mcp 0 turn heading 1.5",
      "mcp 0 turn heading 0x",
      "mcp 0 turn heading --1",
      "mcp 0 turn heading -0x1",
      "mcp 0 switch 1",
      "mcp 0 switch 1 yes",
      "mcp 0 press 0x100000000",
      "mcp 0 press -1",
      "mcp 0 press 1 2",
      "mcp 0 fly 1",
      "efis 2 dh 1",
      "efis 0 switches 0x10000",
      "efis 0 selector 7 0",
      "efis 0 selector 0 4",
      "efis 0 selector 0",
      "radio 0 event 256",
      "radio 0 event 0 1",
      "radio 0 tune 1",
      "radio 0 tune 1 99999",
      "wcp 0 press",
      "wcp 0 hold 1",
      "show",
      "show efis 0",
      "show mcp 2",
      "show radio 1 2",
      "a b c d e f g h i",
      std::string(600, 'x'),
  };
  for (const std::string& line : bad) {
    SCOPED_TRACE(line.substr(0, 40));
    // rfind at position 0 tests that the answer begins with "error: ".
    EXPECT_EQ(client.Ask(line).rfind("error: ", 0), 0u);
  }
  // No refused command delivered anything.
  EXPECT_TRUE(TakeReceived().empty());

  // An answer never spreads over two lines, whatever was sent.
  EXPECT_EQ(client.Ask(std::string("fly\x01\x7f\"")), R"(error: unknown command "fly\x01\x7f\"")");
  // Nor grows past a short line: a word of high bytes echoed whole would be four times as long.
  const std::string highBytes(500, '\xff');
  for (const std::string& line :
       {highBytes, "mcp " + highBytes + " press 1", "mcp 0 turn heading " + highBytes, "show " + highBytes + " 0"}) {
    const std::string answer = client.Ask(line);
    EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
    EXPECT_LT(answer.size(), 256u);
  }
  // The echoed word is cut to its first 40 characters: "fly" plus 37 x's, followed by "...".
  EXPECT_EQ(client.Ask("fly" + std::string(60, 'x')), "error: unknown command \"fly" + std::string(37, 'x') + "\"...");
  EXPECT_EQ(client.Ask("counts"), "mcp=2 efis=2 gf166=2 wcp=2");

  // Input with no callback registered is answered, not lost.
  GFDev_RegisterInputCallback(nullptr);
  // With no callback the press is refused with an error line, so the client still gets an answer.
  EXPECT_EQ(client.Ask("mcp 0 press 1").rfind("error: ", 0), 0u);

  // A line that never ends is refused and the connection closed.
  client.Send(std::string(4000, 'y'));
  EXPECT_EQ(client.Line().rfind("error: ", 0), 0u);
  EXPECT_EQ(client.Line(), "");
  // The listener survives the closed connection and accepts a new one.
  Client again(path_);
  ASSERT_TRUE(again.connected());
  EXPECT_EQ(again.Ask("counts"), "mcp=2 efis=2 gf166=2 wcp=2");
}

TEST_F(ControlSocket, ReplacesAStaleSocketAndRemovesItsOwnOnTerminate) {
  {
    // A socket file left by a program that ended without closing it.
    const int stale = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    ASSERT_TRUE(testkit::FileExists(path_));
  }
  Start();
  {
    Client client(path_);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.Ask("counts"), "mcp=2 efis=2 gf166=2 wcp=2");
    // Terminate closes the open connection and removes the socket file.
    GFDev_Terminate();
    EXPECT_EQ(client.Line(), "");  // closed by the library
  }
  EXPECT_FALSE(testkit::FileExists(path_));
  EXPECT_FALSE(Client(path_).connected());

  // Started again, it listens again.
  ASSERT_EQ(GFDev_Init(nullptr), 0);
  EXPECT_EQ(Client(path_).Ask("counts"), "mcp=2 efis=2 gf166=2 wcp=2");
}

TEST_F(ControlSocket, LeavesALiveSocketAndOtherFilesAlone) {
  // Someone else listens at the path: the library does without its socket.
  const int other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(other, 4), 0);
  // GFDev_Init reports failure for the socket but the library is still initialised.
  EXPECT_NE(GFDev_Init(nullptr), 0);
  EXPECT_TRUE(sim::Initialised());
  {
    Client client(path_);
    ASSERT_TRUE(client.connected());
    // The client's connection is pending on the other listener, so accept succeeds there.
    const int accepted = accept(other, nullptr, nullptr);
    EXPECT_GE(accepted, 0);  // reached the other program, not the library
    close(accepted);
  }
  GFDev_Terminate();
  // Terminate leaves the other listener's socket file in place.
  EXPECT_TRUE(testkit::FileExists(path_));
  close(other);

  // A plain file is not taken for a socket.
  unlink(path_.c_str());
  testkit::WriteFile(path_, "notes");
  EXPECT_NE(GFDev_Init(nullptr), 0);
  GFDev_Terminate();
  EXPECT_EQ(testkit::ReadFile(path_), "notes");
}

}  // namespace
}  // namespace platform::gfdev
