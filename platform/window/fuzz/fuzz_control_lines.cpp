// Any bytes as control-channel lines: each line is a command or is dropped, and what comes
// out are events of the kinds the programs know, a Text event always with its path.
#include <cstdint>
#include <string_view>

#include "common/fuzz/fuzz_scratch.h"
#include "common/log.h"
#include "platform/window/window.h"

namespace win = platform::window;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterFuzzScratchDirectory();
  static const bool ready = common::OpenLog("fuzz.log") && win::Init();
  (void)ready;
  static win::WindowPtr window = win::CreateWindow("fuzz", 0, 0, 8, 8);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    win::FeedControlLine(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  win::Event e;
  while (win::PollEvent(e)) {
    if (e.kind == win::Event::Kind::Text && e.path.empty()) __builtin_trap();
    if (e.kind == win::Event::Kind::None) __builtin_trap();
  }
  return 0;
}
