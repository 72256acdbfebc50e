// Any bytes as a scenario file. A file that loads gives a start inside every key's bounds:
// a position on the earth, a heading of the compass, a whole flap detent, a model name that
// fits its offset.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/simhost/model.h"

namespace {

bool Within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_simhost_scenario." + std::to_string(getpid()) + ".txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  simhost::Scenario sc;
  std::string error;
  const bool loaded = simhost::LoadScenario(path, sc, error);
  std::remove(path.c_str());
  if (!loaded) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (!Within(sc.latitude, -90, 90) || !Within(sc.longitude, -180, 180) || !Within(sc.heading, 0, 360) ||
      !Within(sc.altitude, -1500, 60000) || !Within(sc.speed, 0, 500) || !Within(sc.mcpHeading, 0, 360) ||
      !Within(sc.mcpAltitude, 0, 50000) || !Within(sc.mcpSpeed, 0, 500) || !Within(sc.mcpVerticalSpeed, -8000, 8000) ||
      !Within(sc.flaps, 0, 100) || sc.flaps != std::floor(sc.flaps) || sc.model.empty() || sc.model.size() > 23)
    std::abort();
  return 0;
}
