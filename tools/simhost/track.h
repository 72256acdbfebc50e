// The flown track: where the aircraft was at each whole second of flight time, kept in
// memory while simhost runs and written as a text file that a test or trackplot reads.
//
// The file: a header of lines starting with "#", then one line a second,
//   seconds latitude longitude altitude heading indicatedAirspeed groundSpeed verticalSpeed onGround
// in seconds of flight time (pauses excluded), degrees north and east, feet as the
// altimeter reads, degrees magnetic, knots, knots, feet per minute, and 1 or 0.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "tools/simhost/model.h"
#include "tools/simhost/trackpoint.h"

namespace simhost {

TrackPoint TrackPointOf(const ModelState& s);

// Shared by the thread that flies the model (adds) and the control socket's (writes).
class TrackRecorder {
 public:
  // Twelve hours of seconds (about 3 MB): points after that are not kept.
  static constexpr std::size_t MaxPoints = 12 * 3600 + 1;

  // False once the recorder is full (the point is dropped).
  bool Add(const TrackPoint& point);
  std::vector<TrackPoint> Points() const;

 private:
  mutable std::mutex mutex_;
  std::vector<TrackPoint> points_;
};

std::string FormatTrack(const std::vector<TrackPoint>& points);

// Writes the file under a temporary name in the same folder and renames it into place, so a
// reader sees the whole of an old or a new track. False with the reason in `error`.
bool WriteTrackFile(const std::string& path, const std::vector<TrackPoint>& points, std::string& error);

}  // namespace simhost
