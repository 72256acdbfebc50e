// routepadkeys: the control-channel lines that press routepad's pictured keys by name, for
// a window HEIGHT pixels high (its width follows), to pipe into its QEL_CONTROL FIFO.
//   routepadkeys HEIGHT KEY...      e.g. routepadkeys 800 RTE K C O S L1 EXEC
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cdu/config.h"
#include "cdu/keypad.h"
#include "cdu/program.h"

int main(int argc, char** argv) {
  const int height = argc >= 2 ? std::atoi(argv[1]) : 0;
  if (argc < 3 || height < 100 || height > 10000) {
    std::fprintf(stderr, "usage: routepadkeys HEIGHT KEY...\n");
    return 2;
  }
  const cdu::KeyLayout layout = cdu::BuildKeyLayout(cdu::WidthFromHeight(height), height);
  for (int i = 2; i < argc; ++i) {
    const auto line = cdu::ControlLineForKey(layout, argv[i]);
    if (!line) {
      std::fprintf(stderr, "routepadkeys: no key \"%s\"\n", argv[i]);
      return 1;
    }
    std::printf("%s\n", line->c_str());
  }
  return 0;
}
