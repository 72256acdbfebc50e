#include "plugin/switches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "plugin/callouts.h"
#include "plugin/simtap.h"
#include "testkit/fakehub.h"
#include "testkit/testkit.h"

using namespace plugin;
using common::VarCaptNdMode;
using common::VarCaptNdRange;
using common::VarCaptPointer1Adf;
using common::VarCaptPointer1Vor;
using common::VarCaptPointer2Adf;
using common::VarCaptPointer2Vor;
using common::VarCaptShowAirports;
using common::VarCaptShowStations;
using common::VarCaptShowWaypoints;

namespace {

// The host's side: the aircraft's named variables, and what the module did with them.
struct Cockpit {
  std::map<std::string, int32_t> ids;
  std::map<int32_t, std::string> names;
  std::map<int32_t, double> values;
  std::vector<std::string> trace;  // "lookup NAME", "set NAME=VALUE", "callouts"

  void Define(const std::string& name, double value) {
    auto [at, made] = ids.try_emplace(name, static_cast<int32_t>(ids.size()) + 7);
    names[at->second] = name;
    values[at->second] = value;
  }
  void Move(const std::string& name, double value) { values.at(ids.at(name)) = value; }
  double Value(const std::string& name) const { return values.at(ids.at(name)); }
  void Clear() { *this = Cockpit{}; }
};

Cockpit g_Cockpit;

int32_t FakeLookup(const char* name) {
  g_Cockpit.trace.push_back(std::string("lookup ") + name);
  auto at = g_Cockpit.ids.find(name);
  return at == g_Cockpit.ids.end() ? -1 : at->second;
}
int32_t FakeRegister(const char* name) {
  if (!g_Cockpit.ids.count(name)) g_Cockpit.Define(name, 0.0);
  return g_Cockpit.ids.at(name);
}
double FakeGet(int32_t id) {
  auto at = g_Cockpit.values.find(id);
  return at == g_Cockpit.values.end() ? 0.0 : at->second;
}
void FakeSet(int32_t id, double value) {
  g_Cockpit.trace.push_back("set " + g_Cockpit.names.at(id) + "=" + std::to_string(static_cast<int>(value)));
  g_Cockpit.values.at(id) = value;
}

std::array<platform::gauge::GaugeFn, platform::gauge::GaugeTableSlots> g_Table{};

uint32_t g_Tick = 100000;
uint32_t Tick() { return g_Tick; }

common::VarTable g_Defaults;

enum class Set { B738, A321, Generic };

const char* SetName(Set set) { return set == Set::B738 ? "B738" : set == Set::A321 ? "A321" : "Generic"; }

bool Pass(Set set) {
  switch (set) {
    case Set::B738:
      return Process738();
    case Set::A321:
      return ProcessA321();
    case Set::Generic:
      return ProcessGeneric();
  }
  return false;
}

// One worker step: the clock moves on, the hold-offs go down, then the set's pass.
bool Step(Set set) {
  g_Tick += static_cast<uint32_t>(WorkerStepMs);
  LowerHoldOffs();
  return Pass(set);
}

// Enough steps for every hold-off to run out.
void Settle(Set set) {
  for (int i = 0; i < SwitchHoldOffMs / WorkerStepMs + 1; ++i) Step(set);
}

// The hub's Update, filed as the node library files it; read on the next refresh.
void HubSends(const std::vector<std::pair<int, int32_t>>& values) {
  testkit::UpdateBuilder update;
  for (auto [index, value] : values) update.Int(index, value);
  const std::vector<uint8_t> bytes = update.Build();
  common::ParseStdUpdate(bytes.data(), bytes.size());
}

using Switches = std::vector<std::pair<std::string, double>>;
using Catalogue = std::vector<std::pair<int, int32_t>>;

Switches Baseline(Set set) {
  if (set == Set::A321) {
    return {{"Display Mode", 1}, {"Display Scale", 2}, {"VOR 1 Switch", 1}, {"VOR 2 Switch", 1}, {"MapItem Shown", 0}};
  }
  return {{"EFIS Mode", 1},    {"MFD Centered", 0}, {"Display Scale", 2},
          {"EFIS VORADF1", 1}, {"EFIS VORADF2", 1}, {"MapItem Shown", 0}};
}

// A fresh aircraft of the set: the baseline switches with `before` over them, defaults in
// the catalogue, records reset; one pass takes the cockpit's state into the catalogue.
void Board(Set set, const Switches& before) {
  g_Cockpit.Clear();
  for (const auto& [name, value] : Baseline(set)) g_Cockpit.Define(name, value);
  for (const auto& [name, value] : before) g_Cockpit.Move(name, value);
  common::LiveTable = g_Defaults;
  common::ReaderCopy = g_Defaults;
  ResetSwitchState();
  Step(set);
}

// The host writes in the trace, in order.
std::vector<std::string> CockpitWrites() {
  std::vector<std::string> writes;
  for (const std::string& entry : g_Cockpit.trace) {
    if (entry.rfind("set ", 0) == 0) writes.push_back(entry);
  }
  return writes;
}

// The bridged catalogue variables SetCRi wrote during the last step (it stamps the tick).
std::vector<int> CatalogueWrites() {
  std::vector<int> written;
  for (int index : {VarCaptNdMode, VarCaptNdRange, VarCaptPointer1Vor, VarCaptPointer1Adf, VarCaptPointer2Vor,
                    VarCaptPointer2Adf, VarCaptShowAirports, VarCaptShowStations, VarCaptShowWaypoints}) {
    if (common::LiveTable[static_cast<size_t>(index)].LocalSetTick == g_Tick) written.push_back(index);
  }
  return written;
}

std::string LogText(testkit::ScratchDir& dir) { return testkit::ReadFile(dir / "QelLocal.log"); }

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each case in a fresh process: the registry, its locks and the module state are
// process-wide.
void WithBridge(const std::function<void(testkit::ScratchDir&)>& body) {
  testkit::RunIsolated([&] {
    testkit::ScratchDir dir;
    ASSERT_TRUE(common::OpenLog("QelLocal.log"));
    ASSERT_EQ(common::InitDB(), 293);
    ASSERT_TRUE(common::CreateLibraryLocks());
    g_Defaults = common::LiveTable;
    // Connected, but with no socket: SetCRi writes the tables and stamps its tick, and
    // sends nothing.
    common::ConnectedFlag = true;
    common::SetTickSource(Tick);
    g_Table[platform::gauge::SlotLookupVar] = reinterpret_cast<platform::gauge::GaugeFn>(FakeLookup);
    g_Table[platform::gauge::SlotRegisterVar] = reinterpret_cast<platform::gauge::GaugeFn>(FakeRegister);
    g_Table[platform::gauge::SlotGetVar] = reinterpret_cast<platform::gauge::GaugeFn>(FakeGet);
    g_Table[platform::gauge::SlotSetVar] = reinterpret_cast<platform::gauge::GaugeFn>(FakeSet);
    Module().host = g_Table.data();
    Module().hubConnected = [] { return true; };
    Module().b738Limit = false;
    ResetSwitchState();
    ForgetNotActiveLines();
    body(dir);
  });
}

struct CockpitCase {
  std::vector<Set> sets;
  Switches before;  // over the baseline, taken in by the first pass
  Switches change;  // then moved, and one more pass
  Catalogue want = {};
  const char* log = nullptr;         // a line the change logs
  const char* genericLog = nullptr;  // the Generic set's own text, when it has one
};

const std::vector<Set> kEfis{Set::B738, Set::Generic};
const std::vector<Set> kAll{Set::B738, Set::A321, Set::Generic};
const std::vector<Set> kA321{Set::A321};

}  // namespace

// A switch the pilot moves: one pass later the catalogue holds its mapped values.
TEST(SwitchBridgeTest, CockpitMovesTheCatalogue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<CockpitCase> cases{
      // Mode switch, centred switch off and on.
      {kEfis, {}, {{"EFIS Mode", 3}}, {{VarCaptNdMode, 7}}},
      {kEfis, {}, {{"EFIS Mode", 2}}, {{VarCaptNdMode, 0}}},
      {kEfis, {}, {{"EFIS Mode", 0}}, {{VarCaptNdMode, 3}}},
      {kEfis, {{"EFIS Mode", 0}}, {{"EFIS Mode", 1}}, {{VarCaptNdMode, 2}}},
      {kEfis, {{"MFD Centered", 1}}, {{"EFIS Mode", 2}}, {{VarCaptNdMode, 5}}},
      {kEfis, {{"MFD Centered", 1}, {"EFIS Mode", 2}}, {{"EFIS Mode", 1}}, {{VarCaptNdMode, 4}}},
      {kEfis, {{"MFD Centered", 1}}, {{"EFIS Mode", 0}}, {{VarCaptNdMode, 6}}},
      {kEfis, {{"MFD Centered", 1}}, {{"EFIS Mode", 3}}, {{VarCaptNdMode, 7}}},  // PLAN either way
      {kEfis, {}, {{"EFIS Mode", 4}}, {{VarCaptNdMode, 2}}},                     // nothing
      {kEfis, {}, {{"EFIS Mode", 2.9}}, {{VarCaptNdMode, 0}}},                   // truncated
      // Centred switch, with the mode switch where it is.
      {kEfis, {{"EFIS Mode", 2}}, {{"MFD Centered", 1}}, {{VarCaptNdMode, 5}}},
      {kEfis, {}, {{"MFD Centered", 1}}, {{VarCaptNdMode, 4}}},
      {kEfis, {{"EFIS Mode", 0}}, {{"MFD Centered", 1}}, {{VarCaptNdMode, 6}}},
      {kEfis, {{"EFIS Mode", 2}, {"MFD Centered", 1}}, {{"MFD Centered", 0}}, {{VarCaptNdMode, 0}}},
      {kEfis, {{"MFD Centered", 1}}, {{"MFD Centered", 0}}, {{VarCaptNdMode, 2}}},
      {kEfis, {{"EFIS Mode", 0}, {"MFD Centered", 1}}, {{"MFD Centered", 0}}, {{VarCaptNdMode, 3}}},
      {kEfis, {{"EFIS Mode", 3}, {"MFD Centered", 1}}, {{"MFD Centered", 0}}, {{VarCaptNdMode, 7}}},
      {kEfis, {{"EFIS Mode", 3}}, {{"MFD Centered", 1}}, {{VarCaptNdMode, 7}}},
      {kEfis,
       {{"EFIS Mode", 4}, {"MFD Centered", 1}},
       {{"MFD Centered", 0}},
       {{VarCaptNdMode, 0}},
       "Unknown 738 EFIS Mode(1): 4\n",
       "Unknown GENERIC EFIS Mode(1): 4\n"},
      {kEfis,
       {{"EFIS Mode", 4}},
       {{"MFD Centered", 1}},
       {{VarCaptNdMode, 0}},
       "Unknown 738 EFIS Mode(2): 4\n",
       "Unknown Generic EFIS Mode(2): 4\n"},
      {kEfis,
       {},
       {{"MFD Centered", 2}},
       {{VarCaptNdMode, 2}},
       "Process738() - Unknown 738 MFDCentered value: 2\n",
       "Process738() - Unknown Generic MFDCentered value: 2\n"},
      // Scale.
      {kEfis, {}, {{"Display Scale", 0}}, {{VarCaptNdRange, 0}}},
      {kEfis, {}, {{"Display Scale", 1}}, {{VarCaptNdRange, 1}}},
      {kEfis, {{"Display Scale", 5}}, {{"Display Scale", 2}}, {{VarCaptNdRange, 2}}},
      {kEfis, {}, {{"Display Scale", 3}}, {{VarCaptNdRange, 3}}},
      {kEfis, {}, {{"Display Scale", 4}}, {{VarCaptNdRange, 4}}},
      {kEfis, {}, {{"Display Scale", 5}}, {{VarCaptNdRange, 5}}},
      {kEfis, {}, {{"Display Scale", 6}}, {{VarCaptNdRange, 6}}},
      {kEfis, {}, {{"Display Scale", 7}}, {{VarCaptNdRange, 7}}},
      {kEfis, {}, {{"Display Scale", 8}}, {{VarCaptNdRange, 2}}, "Process738() - Unknown Range: 8\n"},
      {kEfis, {}, {{"Display Scale", nan}}, {{VarCaptNdRange, 2}}, "Process738() - Unknown Range: -2147483648\n"},
      {kA321, {}, {{"Display Scale", 0}}, {{VarCaptNdRange, 1}}},
      {kA321, {}, {{"Display Scale", 1}}, {{VarCaptNdRange, 2}}},
      {kA321, {{"Display Scale", 4}}, {{"Display Scale", 2}}, {{VarCaptNdRange, 3}}},
      {kA321, {}, {{"Display Scale", 3}}, {{VarCaptNdRange, 4}}},
      {kA321, {}, {{"Display Scale", 4}}, {{VarCaptNdRange, 5}}},
      {kA321, {}, {{"Display Scale", 5}}, {{VarCaptNdRange, 6}}},
      {kA321, {}, {{"Display Scale", 6}}, {{VarCaptNdRange, 3}}, "Process321() - Unknown Range: 6\n"},
      // A321 display mode.
      {kA321, {}, {{"Display Mode", 0}}, {{VarCaptNdMode, 6}}},
      {kA321, {{"Display Mode", 0}}, {{"Display Mode", 1}}, {{VarCaptNdMode, 4}}},
      {kA321, {}, {{"Display Mode", 2}}, {{VarCaptNdMode, 5}}},
      {kA321, {}, {{"Display Mode", 3}}, {{VarCaptNdMode, 5}}},
      {kA321, {}, {{"Display Mode", 4}}, {{VarCaptNdMode, 4}}},  // nothing
      // Pointers, the same in every set.
      {kEfis, {}, {{"EFIS VORADF1", 0}}, {{VarCaptPointer1Vor, 1}, {VarCaptPointer1Adf, 0}}},
      {kEfis, {{"EFIS VORADF1", 0}}, {{"EFIS VORADF1", 1}}, {{VarCaptPointer1Vor, 0}, {VarCaptPointer1Adf, 0}}},
      {kEfis, {}, {{"EFIS VORADF1", 2}}, {{VarCaptPointer1Vor, 0}, {VarCaptPointer1Adf, 1}}},
      {kEfis, {}, {{"EFIS VORADF2", 0}}, {{VarCaptPointer2Vor, 1}, {VarCaptPointer2Adf, 0}}},
      {kEfis, {{"EFIS VORADF2", 2}}, {{"EFIS VORADF2", 1}}, {{VarCaptPointer2Vor, 0}, {VarCaptPointer2Adf, 0}}},
      {kEfis, {}, {{"EFIS VORADF2", 2}}, {{VarCaptPointer2Vor, 0}, {VarCaptPointer2Adf, 1}}},
      {kA321, {}, {{"VOR 1 Switch", 0}}, {{VarCaptPointer1Vor, 1}, {VarCaptPointer1Adf, 0}}},
      {kA321, {{"VOR 1 Switch", 2}}, {{"VOR 1 Switch", 1}}, {{VarCaptPointer1Vor, 0}, {VarCaptPointer1Adf, 0}}},
      {kA321, {}, {{"VOR 1 Switch", 2}}, {{VarCaptPointer1Vor, 0}, {VarCaptPointer1Adf, 1}}},
      {kA321, {}, {{"VOR 2 Switch", 0}}, {{VarCaptPointer2Vor, 1}, {VarCaptPointer2Adf, 0}}},
      {kA321, {{"VOR 2 Switch", 0}}, {{"VOR 2 Switch", 1}}, {{VarCaptPointer2Vor, 0}, {VarCaptPointer2Adf, 0}}},
      {kA321, {}, {{"VOR 2 Switch", 2}}, {{VarCaptPointer2Vor, 0}, {VarCaptPointer2Adf, 1}}},
      // Map item: airports, stations, waypoints.
      {kEfis, {{"MapItem Shown", 1}}, {{"MapItem Shown", 0}}, {{233, 0}, {234, 0}, {235, 1}}},
      {kEfis, {}, {{"MapItem Shown", 1}}, {{233, 1}, {234, 0}, {235, 0}}},
      {kEfis, {}, {{"MapItem Shown", 2}}, {{233, 0}, {234, 1}, {235, 0}}},
      {kEfis, {}, {{"MapItem Shown", 3}}, {{233, 0}, {234, 1}, {235, 0}}},
      {kA321, {{"MapItem Shown", 3}}, {{"MapItem Shown", 0}}, {{233, 0}, {234, 0}, {235, 1}}},
      {kA321, {}, {{"MapItem Shown", 1}}, {{233, 0}, {234, 1}, {235, 0}}},
      {kA321, {}, {{"MapItem Shown", 2}}, {{233, 0}, {234, 1}, {235, 0}}},
      {kA321, {}, {{"MapItem Shown", 3}}, {{233, 1}, {234, 0}, {235, 0}}},
  };
  WithBridge([&](testkit::ScratchDir& dir) {
    for (size_t row = 0; row < cases.size(); ++row) {
      const CockpitCase& c = cases[row];
      for (Set set : c.sets) {
        SCOPED_TRACE("row " + std::to_string(row) + ", " + SetName(set));
        Board(set, c.before);
        const size_t logBefore = LogText(dir).size();
        for (const auto& [name, value] : c.change) g_Cockpit.Move(name, value);
        Step(set);
        for (auto [index, value] : c.want) EXPECT_EQ(common::GetCRi(index), value) << "variable " << index;
        const char* line = set == Set::Generic && c.genericLog ? c.genericLog : c.log;
        const std::string logged = LogText(dir).substr(logBefore);
        if (line) {
          EXPECT_EQ(Occurrences(logged, line), 1u) << logged;
        } else {
          EXPECT_EQ(logged, "");
        }
      }
    }
  });
}

namespace {

struct HubCase {
  std::vector<Set> sets;
  Switches before;
  Catalogue hub;        // the hub's Update, once every hold-off has run out
  Switches want;        // the cockpit one pass later
  Catalogue then = {};  // and the catalogue
  const char* log = nullptr;
};

}  // namespace

// A change made elsewhere in the system: one pass later the switches show it.
TEST(SwitchBridgeTest, CatalogueMovesTheSwitches) {
  const std::vector<HubCase> cases{
      // Mode: the mode switch and, where the mode says so, the centred switch.
      {kEfis, {}, {{VarCaptNdMode, 0}}, {{"EFIS Mode", 2}, {"MFD Centered", 0}}},
      {kEfis, {{"EFIS Mode", 0}}, {{VarCaptNdMode, 2}}, {{"EFIS Mode", 1}, {"MFD Centered", 0}}},
      {kEfis, {}, {{VarCaptNdMode, 3}}, {{"EFIS Mode", 0}, {"MFD Centered", 0}}},
      {kEfis, {}, {{VarCaptNdMode, 4}}, {{"EFIS Mode", 1}, {"MFD Centered", 1}}},
      // The hub's mode 5 turns the centred switch on and the mode switch to 2.
      {kEfis, {}, {{VarCaptNdMode, 5}}, {{"EFIS Mode", 2}, {"MFD Centered", 1}}},
      {kEfis, {}, {{VarCaptNdMode, 6}}, {{"EFIS Mode", 0}, {"MFD Centered", 1}}},
      {kEfis, {}, {{VarCaptNdMode, 1}}, {{"EFIS Mode", 1}, {"MFD Centered", 0}}},
      {kEfis, {}, {{VarCaptNdMode, 7}}, {{"EFIS Mode", 1}, {"MFD Centered", 0}}},
      {kEfis,
       {},
       {{VarCaptNdMode, 9}},
       {{"EFIS Mode", 1}, {"MFD Centered", 0}},
       {},
       "Unknown ND mode (9)from Hubkeeper.\n"},
      {kEfis, {{"MFD Centered", 1}}, {{VarCaptNdMode, 0}}, {{"EFIS Mode", 2}, {"MFD Centered", 0}}},
      {kEfis, {{"MFD Centered", 1}}, {{VarCaptNdMode, 2}}, {{"EFIS Mode", 1}, {"MFD Centered", 0}}},
      {kEfis, {{"MFD Centered", 1}}, {{VarCaptNdMode, 3}}, {{"EFIS Mode", 0}, {"MFD Centered", 0}}},
      {kEfis, {{"MFD Centered", 1}}, {{VarCaptNdMode, 5}}, {{"EFIS Mode", 2}, {"MFD Centered", 1}}},
      // Scale: the range itself, 0 to 7.
      {kEfis, {}, {{VarCaptNdRange, 0}}, {{"Display Scale", 0}}},
      {kEfis, {}, {{VarCaptNdRange, 1}}, {{"Display Scale", 1}}},
      {kEfis, {{"Display Scale", 0}}, {{VarCaptNdRange, 2}}, {{"Display Scale", 2}}},
      {kEfis, {}, {{VarCaptNdRange, 3}}, {{"Display Scale", 3}}},
      {kEfis, {}, {{VarCaptNdRange, 4}}, {{"Display Scale", 4}}},
      {kEfis, {}, {{VarCaptNdRange, 5}}, {{"Display Scale", 5}}},
      {kEfis, {}, {{VarCaptNdRange, 6}}, {{"Display Scale", 6}}},
      {kEfis, {}, {{VarCaptNdRange, 7}}, {{"Display Scale", 7}}},
      {kEfis, {}, {{VarCaptNdRange, 8}}, {{"Display Scale", 2}}},
      // A321 scale: one position below the range; 0 and 7 at the ends.
      {kA321, {}, {{VarCaptNdRange, 0}}, {{"Display Scale", 0}}},
      {kA321, {}, {{VarCaptNdRange, 1}}, {{"Display Scale", 0}}},
      {kA321, {}, {{VarCaptNdRange, 2}}, {{"Display Scale", 1}}},  // the range equals the switch
      {kA321, {{"Display Scale", 0}}, {{VarCaptNdRange, 3}}, {{"Display Scale", 2}}},
      {kA321, {{"Display Scale", 4}}, {{VarCaptNdRange, 4}}, {{"Display Scale", 3}}},
      {kA321, {}, {{VarCaptNdRange, 5}}, {{"Display Scale", 4}}},
      {kA321, {}, {{VarCaptNdRange, 6}}, {{"Display Scale", 5}}},
      {kA321, {}, {{VarCaptNdRange, 7}}, {{"Display Scale", 5}}},
      {kA321, {}, {{VarCaptNdRange, 8}}, {{"Display Scale", 2}}},
      // A321 display mode.
      {kA321, {}, {{VarCaptNdMode, 0}}, {{"Display Mode", 2}}},
      {kA321, {}, {{VarCaptNdMode, 5}}, {{"Display Mode", 2}}},
      {kA321, {{"Display Mode", 3}}, {{VarCaptNdMode, 5}}, {{"Display Mode", 3}}},  // selects it already
      {kA321, {{"Display Mode", 0}}, {{VarCaptNdMode, 2}}, {{"Display Mode", 1}}},
      {kA321, {{"Display Mode", 0}}, {{VarCaptNdMode, 4}}, {{"Display Mode", 1}}},
      {kA321, {}, {{VarCaptNdMode, 3}}, {{"Display Mode", 0}}},
      {kA321, {}, {{VarCaptNdMode, 6}}, {{"Display Mode", 0}}},
      {kA321, {}, {{VarCaptNdMode, 1}}, {{"Display Mode", 1}}},
      {kA321, {}, {{VarCaptNdMode, 7}}, {{"Display Mode", 1}}},
      {kA321, {}, {{VarCaptNdMode, 9}}, {{"Display Mode", 1}}},
      // Pointers: ADF before VOR.
      {kEfis, {}, {{VarCaptPointer1Vor, 1}}, {{"EFIS VORADF1", 0}}},
      {kEfis, {}, {{VarCaptPointer1Adf, 1}}, {{"EFIS VORADF1", 2}}},
      {kEfis, {}, {{VarCaptPointer1Vor, 1}, {VarCaptPointer1Adf, 1}}, {{"EFIS VORADF1", 2}}},
      {kEfis, {{"EFIS VORADF1", 0}}, {{VarCaptPointer1Vor, 0}}, {{"EFIS VORADF1", 1}}},
      {kEfis, {}, {{VarCaptPointer2Vor, 1}}, {{"EFIS VORADF2", 0}}},
      {kEfis, {}, {{VarCaptPointer2Adf, 1}}, {{"EFIS VORADF2", 2}}},
      {kEfis, {{"EFIS VORADF2", 2}}, {{VarCaptPointer2Adf, 0}}, {{"EFIS VORADF2", 1}}},
      {kA321, {}, {{VarCaptPointer1Vor, 1}}, {{"VOR 1 Switch", 0}}},
      {kA321, {}, {{VarCaptPointer1Adf, 1}}, {{"VOR 1 Switch", 2}}},
      {kA321, {{"VOR 1 Switch", 2}}, {{VarCaptPointer1Adf, 0}}, {{"VOR 1 Switch", 1}}},
      {kA321, {}, {{VarCaptPointer2Vor, 1}}, {{"VOR 2 Switch", 0}}},
      {kA321, {}, {{VarCaptPointer2Adf, 1}}, {{"VOR 2 Switch", 2}}},
      {kA321, {{"VOR 2 Switch", 0}}, {{VarCaptPointer2Vor, 0}}, {{"VOR 2 Switch", 1}}},
      // Map item: the B738 and Generic switch is the cockpit's alone.
      {kEfis, {}, {{233, 1}, {235, 0}}, {{"MapItem Shown", 0}}, {{233, 1}, {234, 0}, {235, 0}}},
      // A321: the one shown moves the switch and clears the other two.
      {kA321, {}, {{233, 1}}, {{"MapItem Shown", 3}}, {{233, 1}, {234, 0}, {235, 0}}},
      {kA321, {}, {{234, 1}}, {{"MapItem Shown", 1}}, {{233, 0}, {234, 1}, {235, 0}}},
      {kA321, {}, {{233, 1}, {234, 1}}, {{"MapItem Shown", 3}}, {{233, 1}, {234, 0}, {235, 0}}},
      {kA321, {{"MapItem Shown", 3}}, {{233, 0}, {235, 1}}, {{"MapItem Shown", 0}}, {{233, 0}, {234, 0}, {235, 1}}},
      {kA321, {{"MapItem Shown", 3}}, {{234, 1}}, {{"MapItem Shown", 1}}, {{233, 0}, {234, 1}, {235, 0}}},
      {kA321, {{"MapItem Shown", 2}}, {{235, 1}}, {{"MapItem Shown", 0}}, {{233, 0}, {234, 0}, {235, 1}}},
  };
  WithBridge([&](testkit::ScratchDir& dir) {
    for (size_t row = 0; row < cases.size(); ++row) {
      const HubCase& c = cases[row];
      for (Set set : c.sets) {
        SCOPED_TRACE("row " + std::to_string(row) + ", " + SetName(set));
        Board(set, c.before);
        Settle(set);
        g_Cockpit.trace.clear();
        const size_t logBefore = LogText(dir).size();
        HubSends(c.hub);
        Step(set);
        for (const auto& [name, value] : c.want) EXPECT_EQ(g_Cockpit.Value(name), value) << name;
        for (auto [index, value] : c.then) EXPECT_EQ(common::GetCRi(index), value) << "variable " << index;
        const std::string logged = LogText(dir).substr(logBefore);
        if (c.log) {
          EXPECT_EQ(Occurrences(logged, c.log), 1u) << logged;
        } else {
          EXPECT_EQ(logged, "");
        }
        // The moved switches are not taken for the pilot's: nothing goes back to the hub.
        const auto settled = g_Cockpit.values;
        Step(set);
        EXPECT_EQ(g_Cockpit.values, settled);
        EXPECT_EQ(CatalogueWrites(), std::vector<int>{});
      }
    }
  });
}

// A knob turned to a position whose mode another position also selects, or PLAN with the
// centring switch on, stays where the pilot left it once its hold-off is over.
TEST(SwitchBridgeTest, AKnobStaysWhereThePilotTurnedIt) {
  struct Case {
    std::vector<Set> sets;
    Switches before;
    std::string knob;
    int32_t mode;  // the catalogue's after the turn to 3
  };
  const std::vector<Case> cases{
      {kA321, {{"Display Mode", 2}}, "Display Mode", 5},
      {kEfis, {{"MFD Centered", 1}, {"EFIS Mode", 2}}, "EFIS Mode", 7},
      {kEfis, {{"EFIS Mode", 2}}, "EFIS Mode", 7},
  };
  WithBridge([&](testkit::ScratchDir&) {
    for (const Case& c : cases)
      for (Set set : c.sets) {
        SCOPED_TRACE(std::string(SetName(set)) + " " + c.knob);
        Board(set, c.before);
        Settle(set);
        const auto others = g_Cockpit.values;
        g_Cockpit.trace.clear();
        g_Cockpit.Move(c.knob, 3);
        Step(set);
        EXPECT_EQ(common::GetCRi(VarCaptNdMode), c.mode);
        // Twice the hold-off, with the hub echoing the mode back all along.
        for (int i = 0; i < 2 * (SwitchHoldOffMs / WorkerStepMs + 1); ++i) {
          HubSends({{VarCaptNdMode, c.mode}});
          Step(set);
        }
        EXPECT_EQ(g_Cockpit.Value(c.knob), 3);
        EXPECT_EQ(CockpitWrites(), std::vector<std::string>{});
        EXPECT_EQ(common::GetCRi(VarCaptNdMode), c.mode);
        g_Cockpit.Move(c.knob, 2);
        EXPECT_EQ(g_Cockpit.values, others);  // nothing else moved either
      }
  });
}

// The pilot turns the B738 mode switch from 2 to 3 (centred off): mode 7 goes out, and
// the hub's older value, arriving meanwhile, moves the switch only when 2.2 s are over.
TEST(SwitchBridgeTest, HoldOffKeepsTheHubsOlderValueOutForItsTime) {
  WithBridge([](testkit::ScratchDir&) {
    Board(Set::B738, {{"EFIS Mode", 2}});
    Settle(Set::B738);
    ASSERT_EQ(common::GetCRi(VarCaptNdMode), 0);

    g_Cockpit.Move("EFIS Mode", 3);
    Step(Set::B738);
    EXPECT_EQ(common::GetCRi(VarCaptNdMode), 7);
    EXPECT_EQ(SwitchRecords[0].holdOff, SwitchHoldOffMs);

    g_Cockpit.trace.clear();
    int stepsHeld = 0;
    for (int ms = WorkerStepMs; ms < SwitchHoldOffMs; ms += WorkerStepMs) {
      HubSends({{VarCaptNdMode, 0}});
      Step(Set::B738);
      EXPECT_EQ(g_Cockpit.Value("EFIS Mode"), 3) << ms << " ms";
      ++stepsHeld;
    }
    EXPECT_EQ(stepsHeld, 7);
    EXPECT_EQ(CockpitWrites(), std::vector<std::string>{});
    Step(Set::B738);  // 2400 ms after the turn
    EXPECT_EQ(g_Cockpit.Value("EFIS Mode"), 2);
    EXPECT_EQ(g_Cockpit.Value("MFD Centered"), 0);
    EXPECT_EQ(CockpitWrites(), std::vector<std::string>{"set EFIS Mode=2"});
    EXPECT_EQ(SwitchRecords[0].holdOff, 0);  // the move back started none
  });
}

// The centred switch shares the mode switch's hold-off: turning it holds the hub off too.
TEST(SwitchBridgeTest, CentredSwitchHoldsOffTheModeSwitch) {
  WithBridge([](testkit::ScratchDir&) {
    Board(Set::Generic, {});
    Settle(Set::Generic);
    g_Cockpit.Move("MFD Centered", 1);
    Step(Set::Generic);
    EXPECT_EQ(common::GetCRi(VarCaptNdMode), 4);
    EXPECT_EQ(SwitchRecords[0].holdOff, SwitchHoldOffMs);
    Step(Set::Generic);
    HubSends({{VarCaptNdMode, 2}});
    Step(Set::Generic);
    EXPECT_EQ(g_Cockpit.Value("MFD Centered"), 1);
    Settle(Set::Generic);
    EXPECT_EQ(g_Cockpit.Value("MFD Centered"), 0);
    EXPECT_EQ(g_Cockpit.Value("EFIS Mode"), 1);
  });
}

// Every set's "not active" lines, once per process however many passes run.
TEST(SwitchBridgeTest, MissingVariablesAreLoggedOncePerBridge) {
  WithBridge([](testkit::ScratchDir& dir) {
    g_Cockpit.Clear();
    for (Set set : kAll) {
      ResetSwitchState();
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(Step(set));
    }
    const std::string log = LogText(dir);
    for (const char* line : {
             "738 EFIS Mode VarID not active\n",
             "738 Display Scale VarID not active\n",
             "738 VORADF1 not active\n",
             "738 VORADF2 not active\n",
             "738 MapItem not active\n",
             "738 MFDCentered not active\n",
             "321 Display Mode VarID not active\n",
             "321 Display Scale VarID not active\n",
             "321 VOR 1 Switch not active\n",
             "321 VOR 2 Switch not active\n",
             "321 MapItem not active\n",
             "Generic EFIS Mode VarID not active\n",
             "Generic Display Scale VarID not active\n",
             "Generic VORADF1 not active\n",
             "Generic VORADF2 not active\n",
             "Generic MapItem not active\n",
             "Generic MFDCentered not active\n",
         }) {
      EXPECT_EQ(Occurrences(log, std::string("  ") + line), 1u) << line;
    }
    EXPECT_EQ(Occurrences(log, "not active\n"), 17u);
    EXPECT_FALSE(Efis738Mode());
    EXPECT_FALSE(EfisA321Scale());
    EXPECT_EQ(LogText(dir), log);
    ForgetNotActiveLines();
    EXPECT_FALSE(Efis738Mode());
    EXPECT_EQ(Occurrences(LogText(dir), "738 EFIS Mode VarID not active\n"), 2u);
  });
}

// An aircraft without "EFIS Mode": the line once, and every other switch still bridged.
TEST(SwitchBridgeTest, AnAircraftWithoutAModeSwitchBridgesTheRest) {
  WithBridge([](testkit::ScratchDir& dir) {
    Board(Set::B738, {});
    g_Cockpit.Clear();
    for (const auto& [name, value] : Baseline(Set::B738)) {
      if (name != "EFIS Mode") g_Cockpit.Define(name, value);
    }
    ResetSwitchState();
    Step(Set::B738);
    g_Cockpit.Move("Display Scale", 6);
    g_Cockpit.Move("EFIS VORADF2", 2);
    g_Cockpit.Move("MapItem Shown", 1);
    Step(Set::B738);
    EXPECT_EQ(common::GetCRi(VarCaptNdRange), 6);
    EXPECT_EQ(common::GetCRi(VarCaptPointer2Adf), 1);
    EXPECT_EQ(common::GetCRi(VarCaptShowAirports), 1);
    Settle(Set::B738);
    HubSends({{VarCaptNdRange, 1}, {VarCaptNdMode, 5}});
    Step(Set::B738);
    EXPECT_EQ(g_Cockpit.Value("Display Scale"), 1);
    EXPECT_EQ(g_Cockpit.Value("MFD Centered"), 1);
    EXPECT_EQ(Occurrences(LogText(dir), "738 EFIS Mode VarID not active\n"), 1u);
    EXPECT_FALSE(Efis738Mode());
    EXPECT_TRUE(Efis738Scale());
  });
}

// Hardware EFIS panels present: a B738 bridges only its two pointers, both ways.
TEST(SwitchBridgeTest, LimitFlagLeavesTheB738OnlyItsPointers) {
  WithBridge([](testkit::ScratchDir&) {
    Module().b738Limit = true;
    Board(Set::B738, {});
    EXPECT_EQ(g_Cockpit.trace, (std::vector<std::string>{"callouts", "lookup EFIS VORADF1", "lookup EFIS VORADF2"}));
    const int32_t mode = common::GetCRi(VarCaptNdMode), range = common::GetCRi(VarCaptNdRange);
    const int32_t airports = common::GetCRi(VarCaptShowAirports);
    for (const auto& [name, value] : Switches{{"EFIS Mode", 3},
                                              {"MFD Centered", 1},
                                              {"Display Scale", 6},
                                              {"EFIS VORADF1", 2},
                                              {"EFIS VORADF2", 0},
                                              {"MapItem Shown", 2}}) {
      g_Cockpit.Move(name, value);
    }
    Step(Set::B738);
    EXPECT_EQ(common::GetCRi(VarCaptPointer1Adf), 1);
    EXPECT_EQ(common::GetCRi(VarCaptPointer2Vor), 1);
    EXPECT_EQ(common::GetCRi(VarCaptNdMode), mode);
    EXPECT_EQ(common::GetCRi(VarCaptNdRange), range);
    EXPECT_EQ(common::GetCRi(VarCaptShowAirports), airports);

    Settle(Set::B738);
    g_Cockpit.trace.clear();
    HubSends({{VarCaptNdMode, 0}, {VarCaptNdRange, 1}, {VarCaptPointer1Adf, 0}, {VarCaptPointer1Vor, 1}});
    Step(Set::B738);
    EXPECT_EQ(g_Cockpit.trace, (std::vector<std::string>{"callouts", "set EFIS VORADF1=0"}));

    Module().b738Limit = false;  // the panels gone: the rest is bridged again
    Step(Set::B738);
    EXPECT_EQ(common::GetCRi(VarCaptShowAirports), 0);
    EXPECT_EQ(common::GetCRi(VarCaptNdRange), 6);
  });
}

// Each set's pass in its order, with the call-outs at their place; a pass stops where the
// hub link drops.
TEST(SwitchBridgeTest, PassesRunInOrderWhileTheHubLinkHolds) {
  const std::vector<std::pair<Set, std::vector<std::string>>> orders{
      {Set::B738,
       {"callouts", "lookup MapItem Shown", "lookup MFD Centered", "lookup EFIS VORADF1", "lookup EFIS VORADF2",
        "lookup Display Scale", "lookup EFIS Mode"}},
      {Set::A321,
       {"lookup MapItem Shown", "callouts", "lookup VOR 1 Switch", "lookup VOR 2 Switch", "lookup Display Scale",
        "lookup Display Mode"}},
      {Set::Generic,
       {"callouts", "lookup MapItem Shown", "lookup MFD Centered", "lookup EFIS VORADF1", "lookup EFIS VORADF2",
        "lookup Display Scale", "lookup EFIS Mode"}},
  };
  WithBridge([&](testkit::ScratchDir&) {
    for (const auto& [set, order] : orders) {
      SCOPED_TRACE(SetName(set));
      Board(set, {});
      EXPECT_EQ(g_Cockpit.trace, order);
      for (size_t held = 0; held < order.size(); ++held) {
        ResetSwitchState();
        g_Cockpit.trace.clear();
        size_t asked = 0;
        Module().hubConnected = [&] { return asked++ < held; };
        EXPECT_FALSE(Step(set));
        EXPECT_EQ(g_Cockpit.trace, std::vector<std::string>(order.begin(), order.begin() + held));
      }
      Module().hubConnected = [] { return true; };
    }
  });
}

// A new aircraft: the records are cleared and every name is looked up again.
TEST(SwitchBridgeTest, ResetLooksTheNamesUpAgain) {
  WithBridge([](testkit::ScratchDir&) {
    Board(Set::B738, {});
    for (const SwitchRecord& record : SwitchRecords) EXPECT_GE(record.id, 0);
    g_Cockpit.trace.clear();
    Step(Set::B738);
    EXPECT_EQ(g_Cockpit.trace, std::vector<std::string>{"callouts"});

    ResetSwitchState();
    for (const SwitchRecord& record : SwitchRecords) {
      EXPECT_EQ(record.id, -1);
      EXPECT_EQ(record.lastValue, -1);
      EXPECT_EQ(record.holdOff, 0);
    }
    g_Cockpit.Clear();
    for (const auto& [name, value] : Baseline(Set::A321)) g_Cockpit.Define(name, value);
    g_Cockpit.Move("Display Scale", 5);
    Step(Set::A321);
    EXPECT_EQ(std::count_if(g_Cockpit.trace.begin(), g_Cockpit.trace.end(),
                            [](const std::string& s) { return s.rfind("lookup ", 0) == 0; }),
              5);
    EXPECT_EQ(common::GetCRi(VarCaptNdRange), 6);
  });
}

// Only the members of a group that differ are written (each write is a message to the hub);
// a single variable is written whenever its switch moves.
TEST(SwitchBridgeTest, GroupsWriteOnlyTheMembersThatDiffer) {
  WithBridge([](testkit::ScratchDir&) {
    Board(Set::Generic, {});
    Settle(Set::Generic);
    g_Cockpit.Move("EFIS VORADF1", 0);   // both off -> VOR on, ADF off
    g_Cockpit.Move("MapItem Shown", 1);  // waypoints -> airports
    Step(Set::Generic);
    EXPECT_EQ(CatalogueWrites(), (std::vector<int>{VarCaptPointer1Vor, VarCaptShowAirports, VarCaptShowWaypoints}));

    g_Cockpit.Move("EFIS Mode", 4);  // no mode of its own
    Step(Set::Generic);
    EXPECT_EQ(CatalogueWrites(), std::vector<int>{});
    g_Cockpit.Move("EFIS Mode", 1);  // back to the mode the catalogue holds
    Step(Set::Generic);
    EXPECT_EQ(CatalogueWrites(), std::vector<int>{VarCaptNdMode});
    EXPECT_EQ(common::GetCRi(VarCaptNdMode), 2);
  });
}

namespace plugin {
// The call-outs have their own tests; here they only mark their place in a pass. Being
// defined here, the module's own is not pulled into this test from the library.
__attribute__((weak)) void RunCallouts() { g_Cockpit.trace.emplace_back("callouts"); }
}  // namespace plugin
