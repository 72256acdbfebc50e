// runwaysgen: writes a "Runways.dat" with the runways of the demo airports.
//   runwaysgen [FILE]
#include <cstdio>
#include <string>

#include "tools/runwaysgen/runways_writer.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: runwaysgen [FILE]\n");
    return 2;
  }
  const std::string path = argc == 2 ? argv[1] : "Runways.dat";
  const auto airports = tools::runways::DemoRunways();
  if (!tools::runways::WriteRunwaysFile(path, tools::runways::EncodeRunways(airports))) {
    std::perror(("runwaysgen: " + path).c_str());
    return 1;
  }
  std::printf("runwaysgen: wrote %s (%zu airports)\n", path.c_str(), airports.size());
  return 0;
}
