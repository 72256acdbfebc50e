// What the routepad's program tests share: a stand-in texture pack, a run folder with the
// loopback parameter file and the demo database, and starting the program headless.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdu/program.h"
#include "platform/gfx/renderer.h"
#include "testkit/dumps.h"
#include "testkit/pack.h"
#include "testkit/process.h"
#include "testkit/testkit.h"
#include "tools/navdbgen/navdb_writer.h"

namespace cdu::testing {

inline constexpr const char* kLoopback = "ip 127.0.0.1\nmask 255.0.0.0\n";

// The face grey; on the lamp sheet the lit lamp amber and the dark one brown where the unit
// takes them from; the bezel a frame: colours a picture can be told by.
inline constexpr platform::gfx::Rgba8 kFace{70, 70, 70, 255}, kLampLit{255, 190, 0, 255}, kLampDark{90, 50, 20, 255};
inline bool WriteStandInPack(const std::string& path, std::string_view leaveOut = {}) {
  namespace pack = testkit::pack;
  const pack::Painter lamps = [](float, float v) {
    if (v >= 0.21f && v < 0.27f) return kLampLit;
    if (v >= 0.11f && v < 0.17f) return kLampDark;
    return pack::kClear;
  };
  std::vector<pack::Entry> entries = {
      {"CDU", pack::kWhole, 64, 96, pack::Solid(kFace)},
      {"CDUExtras", pack::kWhole, 64, 200, lamps},
      {"CDUBezel", pack::kWhole, 64, 64, pack::Frame({40, 40, 40, 255}, 0.05f)},
  };
  pack::AddFonts(entries, 32, pack::kWhole);
  return pack::Write(path, entries, leaveOut);
}

// A folder with "QelRoutepad.cfg" (the loopback lines, then `parameters`), the demo
// database and, unless `pack` is false, the stand-in pack without `leaveOut`.
inline std::string PrepareRun(const std::string& where, const std::string& parameters, bool pack = true,
                              std::string_view leaveOut = {}) {
  testkit::MakeDirectory(where);
  testkit::WriteFile(where + "/QelRoutepad.cfg", std::string(kLoopback) + parameters);
  tools::navdb::WriteNavDatabase(where + "/QelData.dat", tools::navdb::DemoDatabase());
  // Without a readable pack here the program would take the one beside it: a damaged one
  // stands for none.
  if (pack)
    WriteStandInPack(where + "/CDUData.dat", leaveOut);
  else
    testkit::WriteFile(where + "/CDUData.dat", "not a pack");
  return where;
}

// Starts routepad headless in `where`, its files kept there; `control` names the control
// FIFO when given; `args` its command line after the program ("-rx": no splash).
inline std::unique_ptr<testkit::Process> StartRoutepad(const std::string& where, const std::string& control = {},
                                                       const std::vector<std::string>& args = {}) {
  const std::string root = std::getenv("QEL_ROOT");
  setenv("QEL_ROOT", where.c_str(), 1);
  setenv("QEL_HEADLESS", "1", 1);
  if (!control.empty()) setenv("QEL_CONTROL", control.c_str(), 1);
  auto p = std::make_unique<testkit::Process>(ROUTEPAD_PATH, args, where);
  unsetenv("QEL_CONTROL");
  setenv("QEL_ROOT", root.c_str(), 1);
  return p;
}

// Drives a running unit by key names through its control FIFO: letters and digits from the
// PC keyboard, the other keys clicked on a face of width x height by name. Page() reads
// what the screen shows as text, once the unit's log says it wrote it.
class UnitDriver {
 public:
  UnitDriver(std::string where, std::string fifo, int width, int height)
      : where_(std::move(where)), fifo_(std::move(fifo)), layout_(cdu::BuildKeyLayout(width, height)) {}

  void Send(const std::string& line) {
    std::FILE* f = std::fopen(fifo_.c_str(), "we");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  void Type(const std::string& text) {
    for (char c : text) Send("press " + std::to_string(int(c)));
  }
  void Press(const std::string& key) {
    const auto line = cdu::ControlLineForKey(layout_, key);
    ASSERT_TRUE(line) << key;
    Send(*line);
  }
  // Each read under a name of its own, so that an earlier one is never taken for it.
  std::string Page() {
    const std::string path = where_ + "/page" + std::to_string(++reads_) + ".txt";
    Send("text " + path);
    const std::string sign = "Page text written to " + path;
    EXPECT_TRUE(testkit::WaitUntil([&] { return Log().find(sign) != std::string::npos; }, std::chrono::seconds(60)))
        << Log();
    return testkit::ReadFile(path);
  }
  std::string Log() const { return testkit::ReadFile(where_ + "/VirORE.log"); }
  // The next frame the unit draws, once its log says the picture is written whole.
  std::optional<platform::gfx::Image> Dump(const std::string& name) {
    const std::string path = where_ + "/" + name;
    Send("dump " + path);
    if (!testkit::WaitUntil([&] { return testkit::DumpWritten(Log(), path); }, std::chrono::seconds(60))) {
      ADD_FAILURE() << "no frame written to " << path << "\n" << Log();
      return std::nullopt;
    }
    return platform::gfx::ReadPng(path);
  }
  // The keys are found on a face of this size from now on (after a restart at a new size).
  void Resize(int width, int height) { layout_ = cdu::BuildKeyLayout(width, height); }

 private:
  std::string where_, fifo_;
  cdu::KeyLayout layout_;
  int reads_ = 0;
};

// A unit started by StartDrivenUnit, the driver of its keys, and whether its log said
// "Routepad ready".
struct DrivenUnit {
  std::unique_ptr<testkit::Process> process;
  UnitDriver keys;
  bool ready = false;
};

// Starts routepad in `where` (see PrepareRun) with its control FIFO there, driven as a face
// of width x height, and waits until it is ready; `args` as StartRoutepad.
inline DrivenUnit StartDrivenUnit(const std::string& where, int width, int height,
                                  const std::vector<std::string>& args = {}) {
  const std::string fifo = where + "/control";
  if (mkfifo(fifo.c_str(), 0600) != 0) return {nullptr, UnitDriver(where, fifo, width, height)};
  DrivenUnit unit{StartRoutepad(where, fifo, args), UnitDriver(where, fifo, width, height)};
  unit.ready = testkit::WaitUntil([&] { return unit.keys.Log().find("Routepad ready") != std::string::npos; },
                                  std::chrono::seconds(60));
  return unit;
}

}  // namespace cdu::testing
