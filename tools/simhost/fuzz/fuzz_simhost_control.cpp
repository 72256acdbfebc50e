// Any lines into simhost's control socket. The offset server is not started, so nothing
// leaves the process. A named variable the socket made has a name without blanks at its
// ends (the value is the last word) and a finite value.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/simhost/control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::fsuipc::OffsetStore store;
  static platform::fsuipc::Server server(store);
  std::atomic<bool> stop{false}, hold{false};
  std::atomic<int> factor{1};
  platform::gauge::NamedVars vars;
  simhost::ControlLinks links{stop, hold, factor, {}, &vars};
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    (void)simhost::HandleCommand(std::string(text.substr(0, end)), store, server, links);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  for (const auto& [name, value] : vars.List()) {
    if (name.empty() || name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t' ||
        !std::isfinite(value)) {
      std::abort();
    }
  }
  return 0;
}
