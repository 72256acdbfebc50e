/*
 * Tests the gauge host. It checks the four table slots against a NamedVars store, host access by
 * name, and that the process-wide table serves the last store bound and nothing once that store is
 * destroyed. It also runs the store from several threads at once and loads real modules from
 * build-defined paths, including variants that each lack one export. Every test that calls
 * HostTable binds its own store, because the binding is global and a previous test's store may
 * already be gone. The module tests read the "gauge-test started" and "gauge-test stopped"
 * variables that the expectations show the test module sets through the table.
 */
#include "platform/gauge/host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testkit/testkit.h"

using namespace platform::gauge;

namespace {

using List = std::vector<std::pair<std::string, double>>;

// Whether the module at `path` is mapped in this process now.
bool Loaded(const char* path) {
  // RTLD_NOLOAD returns a handle only for a library already mapped, without loading it; dlclose
  // drops the reference that call took.
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(GaugeHostTest, NamedVariablesThroughTheTableSlots) {
  NamedVars vars;
  const GaugeFn* table = HostTable(vars);
  EXPECT_LT(LookupVar(table, "EFIS Mode"), 0) << "unknown before it is registered";

  const int32_t mode = RegisterVar(table, "EFIS Mode");
  ASSERT_GE(mode, 0);
  EXPECT_EQ(LookupVar(table, "EFIS Mode"), mode);
  EXPECT_EQ(RegisterVar(table, "EFIS Mode"), mode) << "registering again gives the same variable";
  EXPECT_EQ(GetVar(table, mode), 0.0) << "a registered variable starts at 0";
  SetVar(table, mode, 3);
  EXPECT_EQ(GetVar(table, mode), 3.0);
  EXPECT_EQ(vars.Read("EFIS Mode"), 3.0) << "the host sees what the module set";

  const int32_t scale = RegisterVar(table, "Display Scale");
  EXPECT_NE(scale, mode);
  SetVar(table, scale, 5.5);
  EXPECT_EQ(GetVar(table, mode), 3.0);
  EXPECT_EQ(GetVar(table, scale), 5.5);

  // Lookup is an exact map search, so case, surrounding spaces, a prefix and the empty name are
  // all unknown.
  for (const char* name : {"efis mode", "EFIS Mode ", " EFIS Mode", "EFIS", ""}) {
    EXPECT_LT(LookupVar(table, name), 0) << "names are exact: '" << name << "'";
  }
  // The slots are called directly with null, since the helpers pass the pointer through; the slot
  // itself answers -1.
  EXPECT_LT(reinterpret_cast<LookupVarFn>(table[SlotLookupVar])(nullptr), 0);
  EXPECT_LT(reinterpret_cast<RegisterVarFn>(table[SlotRegisterVar])(nullptr), 0);

  const List before = vars.List();
  // Ids start at 1, so 0 and -1 never exist, and INT_MIN and INT_MAX test the extremes.
  for (const int32_t id : {-1, 0, scale + 100, INT_MIN, INT_MAX}) {
    EXPECT_EQ(GetVar(table, id), 0.0) << id;
    SetVar(table, id, 9);
  }
  EXPECT_EQ(vars.List(), before) << "setting unknown ids changes nothing";

  // Exactly the four variable slots are non-null; the module-side helpers rely on null for every
  // other slot.
  for (int slot = 0; slot < GaugeTableSlots; ++slot) {
    const bool offered = slot == SlotLookupVar || slot == SlotRegisterVar || slot == SlotGetVar || slot == SlotSetVar;
    EXPECT_EQ(table[slot] != nullptr, offered) << "slot " << slot;
  }
}

TEST(GaugeHostTest, TheHostDefinesReadsAndMovesByName) {
  NamedVars vars;
  const GaugeFn* table = HostTable(vars);
  vars.Define("EFIS Mode", 2);
  vars.Define("MFD Centered", 0);
  const int32_t mode = LookupVar(table, "EFIS Mode");
  ASSERT_GE(mode, 0);
  EXPECT_EQ(GetVar(table, mode), 2.0);

  vars.Define("EFIS Mode", 1);
  EXPECT_EQ(LookupVar(table, "EFIS Mode"), mode) << "a redefinition keeps the id the module holds";
  EXPECT_EQ(GetVar(table, mode), 1.0);
  EXPECT_TRUE(vars.Move("EFIS Mode", 3));
  EXPECT_EQ(GetVar(table, mode), 3.0);
  EXPECT_FALSE(vars.Move("VOR 1 Switch", 1));
  EXPECT_EQ(vars.Read("VOR 1 Switch"), std::nullopt);
  EXPECT_EQ(vars.List(), (List{{"EFIS Mode", 3}, {"MFD Centered", 0}})) << "in id order";

  // Clear empties both maps but next_ keeps counting, so the stale id reads 0 and setting it
  // reaches nothing.
  vars.Clear();
  EXPECT_TRUE(vars.List().empty());
  EXPECT_LT(LookupVar(table, "EFIS Mode"), 0);
  EXPECT_EQ(GetVar(table, mode), 0.0);
  const int32_t again = RegisterVar(table, "EFIS Mode");
  EXPECT_NE(again, mode) << "an id held from before the clear must not reach the new variable";
  SetVar(table, mode, 7);
  EXPECT_EQ(GetVar(table, again), 0.0);
}

TEST(GaugeHostTest, TheTableServesTheStoreLastBoundAndNothingOnceItIsGone) {
  const GaugeFn* table = nullptr;
  {
    NamedVars first;
    NamedVars second;
    first.Define("A", 1);
    second.Define("B", 2);
    table = HostTable(first);
    EXPECT_GE(LookupVar(table, "A"), 0);
    // Every store gets the same table; binding the second hides the first store's "A".
    EXPECT_EQ(HostTable(second), table);
    EXPECT_LT(LookupVar(table, "A"), 0);
    EXPECT_GE(LookupVar(table, "B"), 0);
  }
  // Destruction runs in reverse, so second, the bound store, unbinds itself; first is no longer
  // bound and leaves the table alone, which then answers as if empty.
  EXPECT_LT(LookupVar(table, "B"), 0);
  EXPECT_LT(RegisterVar(table, "B"), 0);
  EXPECT_EQ(GetVar(table, 1), 0.0);
  SetVar(table, 1, 1);
}

// The module's worker uses the table while the host's control socket works by name.
TEST(GaugeHostTest, ConcurrentUseKeepsEveryValue) {
  NamedVars vars;
  const GaugeFn* table = HostTable(vars);
  // Three threads play module workers with one name each, one plays the host by name, and one only
  // lists.
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "switch " + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        const int32_t id = RegisterVar(table, name.c_str());
        SetVar(table, id, i);
        // Each switch name is written by one thread only, so the value read back must be the one
        // just set.
        if (GetVar(table, id) != i || LookupVar(table, name.c_str()) != id) {
          ADD_FAILURE() << name << " round " << i;
          return;
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      // i % 7 defines "host 0" at i = 0, before the first Move, so every Move of it succeeds.
      vars.Define("host " + std::to_string(i % 7), i);
      EXPECT_TRUE(vars.Move("host 0", -i));
      EXPECT_FALSE(vars.Move("nobody", i));
      (void)vars.Read("switch 1");
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) (void)vars.List();
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(vars.Read("switch 1"), kRounds - 1.0);
  EXPECT_EQ(vars.Read("switch 2"), kRounds - 1.0);
  // 10 names: 3 switches plus "host 0" to "host 6".
  EXPECT_EQ(vars.List().size(), 10u);
}

TEST(GaugeHostTest, LoadRefusesWhatIsNoModuleAndModulesLackingAnExport) {
  testkit::ScratchDir dir;
  testkit::WriteFile(dir / "text.so", "not a library\n");
  struct Case {
    std::string path;
    std::string named;  // what the reason must name
  };
  // A missing file, a file that is no library, and four modules each lacking one export; the
  // reason must name the file or the export.
  const std::vector<Case> cases = {
      {dir / "missing.so", "missing.so"},          {dir / "text.so", "text.so"},
      {GAUGE_TEST_MODULE_NO_DLLStart, "DLLStart"}, {GAUGE_TEST_MODULE_NO_DLLStop, "DLLStop"},
      {GAUGE_TEST_MODULE_NO_Panels, "Panels"},     {GAUGE_TEST_MODULE_NO_ImportTable, "ImportTable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NamedVars vars;
    std::string error;
    EXPECT_EQ(LoadedModule::Load(c.path, HostTable(vars), error), nullptr);
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    // A module missing an export was opened and must be closed again by Load.
    EXPECT_FALSE(Loaded(c.path.c_str())) << "a refused module is unloaded";
    // An empty store shows DLLStart never ran, since it would have defined "gauge-test started".
    EXPECT_TRUE(vars.List().empty()) << "a refused module is never started";
  }
}

TEST(GaugeHostTest, LoadGivesTheTableBeforeStartAndUnloadStopsBeforeItUnloads) {
  // Three cycles check that a module unloaded by the destructor loads and starts fresh again.
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    NamedVars vars;
    vars.Define("EFIS Mode", 2);
    std::string error;
    auto module = LoadedModule::Load(GAUGE_TEST_MODULE, HostTable(vars), error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(Loaded(GAUGE_TEST_MODULE));
    EXPECT_EQ(vars.Read("gauge-test started"), 1.0) << "DLLStart reached the store through Panels";
    EXPECT_EQ(vars.Read("gauge-test stopped"), std::nullopt);

    module.reset();
    // Because the destructor calls DLLStop before dlclose, the stop variable is set while the
    // module is still mapped.
    EXPECT_EQ(vars.Read("gauge-test stopped"), 1.0) << "DLLStop ran, with the module still mapped";
    EXPECT_FALSE(Loaded(GAUGE_TEST_MODULE));
  }
}

// A bare file name is a file in the working directory, as for any other program argument,
// never a search of the library path.
TEST(GaugeHostTest, ABareFileNameLoadsFromTheWorkingDirectory) {
  testkit::ScratchDir dir;
  testkit::WriteFile(dir / "libgaugehere.so", testkit::ReadFile(GAUGE_TEST_MODULE));
  NamedVars vars;
  std::string error;
  // Load turns the bare name into "./libgaugehere.so"; the temporary module is destroyed at the
  // end of the statement, which sets the stop variable.
  EXPECT_NE(LoadedModule::Load("libgaugehere.so", HostTable(vars), error), nullptr) << error;
  EXPECT_EQ(vars.Read("gauge-test stopped"), 1.0);
  // libm.so.6 is on the library path but not a file in the working directory, so the "./" form
  // fails to load.
  EXPECT_EQ(LoadedModule::Load("libm.so.6", HostTable(vars), error), nullptr) << "not found in the library path";
  EXPECT_NE(error.find("libm.so.6"), std::string::npos) << error;
}

}  // namespace
