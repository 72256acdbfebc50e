// trackplot: a PNG of a flown track (simhost --track) against the plan it was meant to fly.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/navmath.h"
#include "tools/trackplot/plot.h"
#include "tools/trackplot/trackfiles.h"

namespace {

// Help goes to stdout with code 0, and usage errors go to stderr. The code is returned so main can
// return Usage(...) directly.
int Usage(int code) {
  std::fprintf(code ? stderr : stdout,
               "usage: trackplot TRACK PLAN OUT.png\n"
               "  TRACK  the track simhost --track wrote: \"seconds latitude longitude altitude heading\n"
               "         indicatedAirspeed groundSpeed verticalSpeed onGround\" a line\n"
               "  PLAN   one point a line, in the order flown: \"ident latitude longitude altitude\"\n"
               "         (altitude 0: no constraint; '#' starts a comment)\n"
               "Draws the map and the altitude profile into OUT.png (%d x %d).\n"
               "Exit codes: 0 drawn, 2 bad arguments or a bad line in a file, 1 the picture not written.\n",
               trackplot::PictureWidth, trackplot::PictureHeight);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const art::FontCaches caches;
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) return Usage(0);
  if (argc != 4) return Usage(2);
  const std::string trackPath = argv[1], planPath = argv[2], outPath = argv[3];
  std::vector<trackplot::TrackPoint> track;
  std::vector<trackplot::PlanPoint> plan;
  std::string error;
  // Short-circuit: the plan is read only after the track is read, so error holds the first
  // failure.
  if (!trackplot::ReadTrackFile(trackPath, track, error) || !trackplot::ReadPlanFile(planPath, plan, error)) {
    std::fprintf(stderr, "trackplot: %s\n", error.c_str());
    return 2;
  }
  // The sum of CalcDistance over consecutive points, shown in the subtitle as NM.
  double flownNm = 0;
  for (size_t i = 1; i < track.size(); ++i)
    flownNm +=
        common::CalcDistance(track[i - 1].latitude, track[i - 1].longitude, track[i].latitude, track[i].longitude);
  char subtitle[512];
  // Duration runs from the first point's seconds to the last point's: seconds 0 to 371 give 6.2
  // min.
  std::snprintf(subtitle, sizeof subtitle, "%s against %s  \u00b7  %zu plan points  \u00b7  %.1f min and %.1f NM flown",
                std::filesystem::path(trackPath).filename().c_str(), std::filesystem::path(planPath).filename().c_str(),
                plan.size(), (track.back().seconds - track.front().seconds) / 60.0, flownNm);
  // Exit code 1 is reserved for drawing or writing the PNG. Bad input has already returned 2.
  if (!trackplot::DrawPlot(track, plan, "Flown track against the plan", subtitle, outPath, error)) {
    std::fprintf(stderr, "trackplot: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
