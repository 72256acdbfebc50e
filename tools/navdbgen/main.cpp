// navdbgen: writes a "QelData.dat".
//   navdbgen [FILE]                      the demo database around Colorado Springs
//   navdbgen --synthetic N W A [FILE]    N navaids, W waypoints, A airports on a grid
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/navdbgen/navdb_writer.h"

namespace {

// Prints both command forms to stderr and returns 2, which main hands straight back as the exit
// status for any malformed command line.
int Usage() {
  std::fprintf(stderr,
               "usage: navdbgen [FILE]\n"
               "       navdbgen --synthetic NAVAIDS WAYPOINTS AIRPORTS [FILE]\n");
  return 2;
}

// Accepts only a decimal number with nothing after it, from 0 to max; for example "12x" stops
// strtol at 'x', so *end is nonzero and the text is rejected, and "-1" fails the v < 0 test. out
// is left untouched on failure.
bool ParseCount(const char* text, int max, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end || v < 0 || v > max) {
    std::fprintf(stderr, "navdbgen: '%s' is not a count from 0 to %d\n", text, max);
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = common::NavDataFileName;
  common::NavDatabase db;
  // The synthetic form takes exactly three counts plus an optional file name, so argc must be 5 or
  // 6.
  if (argc >= 2 && std::string_view(argv[1]) == "--synthetic") {
    int n = 0, w = 0, a = 0;
    if (argc < 5 || argc > 6) return Usage();
    if (!ParseCount(argv[2], common::MAX_NAVAIDS, n) || !ParseCount(argv[3], common::MAX_WAYPOINTS, w) ||
        !ParseCount(argv[4], common::MAX_AIRPORTS, a)) {
      return 2;
    }
    if (argc == 6) path = argv[5];
    db = tools::navdb::SyntheticDatabase(n, w, a);
  } else {
    // In the demo form, a single argument starting with '-' is treated as an unknown option, not
    // as a file name.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) return Usage();
    if (argc == 2) path = argv[1];
    db = tools::navdb::DemoDatabase();
  }
  if (!tools::navdb::WriteNavDatabase(path, db)) {
    // perror adds the text for the errno left by the failed open, write or close, after the path.
    std::perror(("navdbgen: " + path).c_str());
    return 1;
  }
  std::printf("navdbgen: wrote %s (%d navaids, %d waypoints, %d airports)\n", path.c_str(), db.NavAidCount,
              db.WaypointCount, db.AirportCount);
  return 0;
}
