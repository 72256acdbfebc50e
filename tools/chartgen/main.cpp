// chartgen DATA_DIR [--png DIR]
//   paints the demo charts into DATA_DIR/M00, M01, M05 and M10 (and a PNG of each into DIR).
// chartgen --from IMAGE.png NORTH SOUTH WEST EAST NAME CHARTS_DIR|OUT.mpak
//   packs an existing image (sides multiples of 256 pixels) with its bounds, where the
//   charts program finds it: CHARTS_DIR/M<code>/NAME.mpak.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/canvas/canvas.h"
#include "tools/chartgen/chartgen.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: chartgen DATA_DIR [--png DIR]\n"
               "       chartgen --from IMAGE.png NORTH SOUTH WEST EAST NAME CHARTS_DIR|OUT.mpak\n"
               "  NAME: the scale code 00, 01, 05 or 10, then a name (\".map\" is added), e.g. 00MyAirport;\n"
               "  the package goes to CHARTS_DIR/M<code>/NAME.mpak, where the charts program looks for it\n");
  return 2;
}

bool ParseDegrees(const char* text, double& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && std::isfinite(out);
}

int FromImage(char** argv) {
  charts::Bounds b;
  if (!ParseDegrees(argv[3], b.North) || !ParseDegrees(argv[4], b.South) || !ParseDegrees(argv[5], b.West) ||
      !ParseDegrees(argv[6], b.East)) {
    std::fprintf(stderr, "chartgen: the bounds must be numbers (degrees)\n");
    return 1;
  }
  std::string why;
  const platform::canvas::Image image = platform::canvas::LoadPng(argv[2], why);
  if (image.Empty()) {
    std::fprintf(stderr, "chartgen: %s\n", why.c_str());
    return 1;
  }
  std::string name = argv[7], path;
  if (!tools::chartgen::FromTarget(name, argv[8], path, why) ||
      !tools::chartgen::PackImage(image.surface.get(), name, b, path, why)) {
    std::fprintf(stderr, "chartgen: %s\n", why.c_str());
    return 1;
  }
  std::printf("%s  %dx%d  %s\n", path.c_str(), image.Width(), image.Height(), name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rc = 0;
  if (argc == 9 && std::string_view(argv[1]) == "--from") {
    rc = FromImage(argv);
  } else if ((argc == 2 || (argc == 4 && std::string_view(argv[2]) == "--png")) && argv[1][0] != '-') {
    std::string why;
    if (!tools::chartgen::MakeDemoCharts(argv[1], argc == 4 ? argv[3] : "", why)) {
      std::fprintf(stderr, "chartgen: %s\n", why.c_str());
      rc = 1;
    }
  } else {
    return Usage();
  }
  platform::canvas::ReleaseFontCaches();
  return rc;
}
