// Any text as the panel counts. Accepted counts stay within 0..16 and read back the same
// when written in the one form.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gfdev/simulated.h"

namespace sim = platform::gfdev::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto counts = sim::ParseCounts(std::string(reinterpret_cast<const char*>(data), size));
  if (!counts) return 0;
  if (counts->mcp > 16 || counts->efis > 16 || counts->gf166 > 16 || counts->wcp > 16) std::abort();
  const auto again = sim::ParseCounts("wcp=" + std::to_string(counts->wcp) + " gf166=" + std::to_string(counts->gf166) +
                                      " efis=" + std::to_string(counts->efis) + " mcp=" + std::to_string(counts->mcp));
  if (!again || again->mcp != counts->mcp || again->efis != counts->efis || again->gf166 != counts->gf166 ||
      again->wcp != counts->wcp) {
    std::abort();
  }
  return 0;
}
