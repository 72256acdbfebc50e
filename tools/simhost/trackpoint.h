// One line of a track file: where the aircraft was at a whole second of flight time. simhost
// writes these (track.h), trackplot reads them.
#pragma once

namespace simhost {

struct TrackPoint {
  long seconds = 0;                               // of flight time, pauses excluded
  double latitude = 0, longitude = 0;             // degrees north, east
  double altitude = 0;                            // feet, as the altimeter reads
  double heading = 0;                             // degrees magnetic
  double indicatedAirspeed = 0, groundSpeed = 0;  // knots
  double verticalSpeed = 0;                       // feet per minute
  bool onGround = false;
};

}  // namespace simhost
