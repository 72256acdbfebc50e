// What the EFIS and radio tests share: a bridge set up as start-up leaves it (catalogue
// built, connected without a socket, a held clock), in a fresh process per case.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "panels/bridge.h"
#include "platform/gfdev/simulated.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

namespace panels::testing {

inline uint32_t g_Tick = 100000;
inline uint32_t Tick() { return g_Tick; }

struct BridgeSetup {
  int efisLeft = 0, efisRight = 1;
  uint16_t efis = 2, gf166 = 0;
  bool ready = true;
  bool connected = true;
};

// The delivery handler, as the program chains the panels' handlers.
inline bool Deliver(const common::VarRecord* record) {
  if (!EfisDelivery(*record)) RadioDelivery(*record);
  return true;
}

// Each case in a fresh process: the registry, the bridge and the panels' state are
// process-wide.
inline void WithBridge(const BridgeSetup& setup, const std::function<void(testkit::ScratchDir&)>& body) {
  testkit::RunIsolated([&] {
    testkit::ScratchDir dir;
    ASSERT_TRUE(common::OpenLog("PANELBRIDGE.log"));
    ASSERT_EQ(common::InitDB(), 293);
    ASSERT_TRUE(common::CreateLibraryLocks());
    // Connected, but with no socket: SetCRi writes the tables and stamps its tick, and
    // sends nothing.
    common::ConnectedFlag = setup.connected;
    common::SetTickSource(Tick);
    common::SetDeliveryCallback(Deliver);
    platform::gfdev::sim::Reset({.efis = setup.efis, .gf166 = setup.gf166});
    platform::gfdev::GFDev_Init(nullptr);  // the panels take input once the library is started
    Bridge& bridge = State();
    bridge.settings.efisLeft = setup.efisLeft;
    bridge.settings.efisRight = setup.efisRight;
    bridge.efisCount = setup.efis;
    bridge.gf166Count = setup.gf166;
    bridge.ready = setup.ready;
    body(dir);
  });
}

// One step of time: later than the hold a local write has over received values.
inline void NextStep() { g_Tick += 1000; }

// Whether SetCRi wrote the variable in this step (it stamps the tick).
inline bool Written(int index) { return common::LiveTable[static_cast<size_t>(index)].LocalSetTick == g_Tick; }

inline std::vector<int> WrittenOf(const std::vector<int>& indexes) {
  std::vector<int> written;
  for (int index : indexes) {
    if (Written(index)) written.push_back(index);
  }
  return written;
}

// A value as if it had always been there (not a write of the bridge's).
inline void Preset(int index, int32_t value) {
  common::LiveTable[static_cast<size_t>(index)].IntValue = value;
  common::ReaderCopy[static_cast<size_t>(index)].IntValue = value;
}

// The hub sends values: filed and delivered as the node library does.
inline void HubSendsInt(int index, int32_t value) {
  NextStep();
  const std::vector<uint8_t> bytes = testkit::UpdateBuilder().Int(index, value).Build();
  common::ParseStdUpdate(bytes.data(), bytes.size());
}
inline void HubSendsDouble(int index, double value) {
  NextStep();
  const std::vector<uint8_t> bytes = testkit::UpdateBuilder().Double(index, value).Build();
  common::ParseStdUpdate(bytes.data(), bytes.size());
}

inline std::string LogText(testkit::ScratchDir& dir) { return testkit::ReadFile(dir / "PANELBRIDGE.log"); }

inline size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace panels::testing
