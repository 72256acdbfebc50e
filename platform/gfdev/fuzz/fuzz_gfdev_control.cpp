// Any lines into the panels' control socket, with two units of each kind and a callback that
// only counts. Every answer is one bounded line; "ok" means exactly one event reached the
// callback, anything else none; the counts never change.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/gfdev/gfdev.h"
#include "platform/gfdev/simulated.h"

namespace gf = platform::gfdev;
namespace sim = platform::gfdev::sim;

namespace {

std::atomic<int> events{0};

void Count(int, int, const void*) { ++events; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv(sim::ControlVariable);  // no socket: nothing leaves the process
  sim::Reset({2, 2, 2, 2});
  if (gf::GFDev_Init(nullptr) != 0) std::abort();
  gf::GFDev_RegisterInputCallback(Count);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const int before = events;
    const std::string answer = sim::HandleControl(std::string(text.substr(0, end)));
    const int delivered = events - before;
    if (answer.empty() || answer.size() > 2048 || answer.find('\n') != std::string::npos) std::abort();
    if (answer == "ok" ? delivered != 1 : delivered != 0) std::abort();
    if (answer != "ok" && answer.rfind("error: ", 0) != 0 && answer.find('=') == std::string::npos) std::abort();
    if (gf::GFMCPPro_GetNumDevices() != 2 || gf::GFEFIS_GetNumDevices() != 2 || gf::GF166_GetNumDevices() != 2 ||
        gf::GFWCP_GetNumDevices() != 2) {
      std::abort();
    }
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return 0;
}
