// One whole frame of the control display unit, headless, on one core, as the program
// draws it after a key: clear, the face with its bezel and EXEC lamp, the LEGS page of a
// seven-leg plan with its courses and constraints, the scratchpad, present. At the
// program's own size, 679 x 1150: about as many pixels as 1024 x 768.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "cdu/plan.h"
#include "cdu/program.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "display/context.h"
#include "display/text.h"
#include "display/textures.h"
#include "testkit/bench.h"
#include "testkit/testkit.h"

namespace {

constexpr int kWidth = 679, kHeight = 1150;

// The unit with its plan, made once a process: the framework hands out three display
// contexts in all, and every run and repetition draws into the same one.
struct Unit {
  testkit::ScratchDir dir;
  cdu::Routepad r;
  int ctx = -1;
  bool ready = false;
  Unit() {
    testkit::StayOnThisCore();
    common::OpenLog(dir / "VirORE.log");
    common::InitDB();
    common::CreateLibraryLocks();
    display::InitWindowRecord(r.w, kWidth, kHeight);
    r.reload = true;
    ctx = display::InitDirect3D(r.w);
    if (ctx < 0 || !display::ReadResFile(ctx, r.w, CDU_PACK, display::kMaxTextures) ||
        cdu::InitTextureIndexes(r.textures) != 0 || display::InitFonts() == 0)
      return;
    cdu::RegisterCduLock();
    r.keys = cdu::InitKeyLayout(kWidth, kHeight);
    common::ConnectedFlag = true;  // the values stand in the live table, as with the hub linked
    common::SetCRi(common::VarBatteryMaster, 1);
    common::SetCRi(common::VarAvionicsMaster, 1);
    common::SetCRi(common::VarActiveLeg, 2);

    cdu::Unit& u = cdu::TheUnit();
    const char* idents[] = {"KCOS", "ADANE", "RAMAH", "YODER", "FQF", "EXTON", "KDEN"};
    for (int i = 0; i < 7; ++i) {
      common::FlightPlanLeg& leg = u.plan.Legs[i];
      std::snprintf(leg.Ident, sizeof leg.Ident, "%s", idents[i]);
      leg.Latitude = 38.8 + 0.1 * i;
      leg.Longitude = -104.7 + 0.05 * i;
      leg.LegNumber = static_cast<std::int16_t>(i);
      if (i > 0 && i < 6) leg.SpeedConstraint = 250, leg.AltitudeConstraint = 9000 + 1000 * i;
    }
    u.plan.Header.LegCount = 7;
    u.plan.Header.HasRoute = 1;
    u.plan.Header.Activated = 1;
    cdu::ComputeLegs(u.plan);
    u.Scratchpad = "KCOS/250";
    r.pages.PageId = cdu::kPageLegs;
    ready = true;
  }
};

void BM_RoutepadFrame(benchmark::State& state) {
  static Unit unit;
  if (!unit.ready) {
    state.SkipWithError("no display context or pack");
    return;
  }
  for (auto _ : state) {
    cdu::RenderFrame(unit.r);
    benchmark::DoNotOptimize(display::GetDisplayContext(unit.ctx).device.target.pixels.data());
  }
  state.SetLabel(std::to_string(kWidth) + "x" + std::to_string(kHeight));
}
// The benchmark library picks the iteration count, so repetitions all run alike.
BENCHMARK(BM_RoutepadFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
