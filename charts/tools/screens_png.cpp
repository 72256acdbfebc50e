// Renders the splash and set-up screens at the default and a large window size to PNG
// files in the given folder, for looking at them: charts_screens_png <folder>.
#include <cstdio>
#include <string>

#include "charts/screens.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  namespace pc = platform::canvas;
  struct Size {
    int width, height;
  };
  int failed = 0;
  for (const Size s : {Size{400, 400}, Size{1024, 768}, Size{200, 200}}) {
    pc::Canvas c = pc::MakeCanvas(s.width, s.height);
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    std::string why;
    charts::PaintSplash(c, charts::Version{1, 4});
    if (!pc::WritePng(c, std::string(argv[1]) + "/splash-" + size + ".png", why)) ++failed;
    charts::Parameters p;
    p.Width = s.width;
    p.Height = s.height;
    charts::PaintSetup(c, p, charts::SetupState{.Step = 5});
    if (!pc::WritePng(c, std::string(argv[1]) + "/setup-" + size + ".png", why)) ++failed;
    if (failed) std::fprintf(stderr, "%s\n", why.c_str());
  }
  pc::ReleaseFontCaches();
  return failed ? 1 : 0;
}
