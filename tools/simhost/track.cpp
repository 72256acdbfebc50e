/*
 * Turns model state into one-second track points, keeps them in a recorder guarded by a mutex, and
 * writes them as a text file. TrackPointOf samples a ModelState. TrackRecorder::Add appends from
 * one thread while Points hands another thread a copy under the same lock. WriteTrackFile renders
 * the points with FormatTrack, writes them to a temporary file of its own beside the target and
 * renames it over the target.
 */
#include "tools/simhost/track.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace simhost {

TrackPoint TrackPointOf(const ModelState& s) {
  TrackPoint p;
  // lround rounds halves away from zero, so a flight time of 12.5 s is recorded as second 13.
  p.seconds = std::lround(s.flightTime);
  p.latitude = s.latitude;
  p.longitude = s.longitude;
  p.altitude = IndicatedAltitude(s);
  p.heading = s.heading;
  p.indicatedAirspeed = s.indicatedAirspeed;
  p.groundSpeed = s.groundSpeed;
  p.verticalSpeed = s.verticalSpeed;
  p.onGround = s.onGround;
  return p;
}

bool TrackRecorder::Add(const TrackPoint& point) {
  std::lock_guard lock(mutex_);
  // A full recorder drops the point and returns false, so the vector never holds more than
  // MaxPoints entries, seconds 0 to 43,200.
  if (points_.size() >= MaxPoints) return false;
  points_.push_back(point);
  return true;
}

std::vector<TrackPoint> TrackRecorder::Points() const {
  std::lock_guard lock(mutex_);
  // The copy is made under the lock, so the caller can format it while Add keeps appending.
  return points_;
}

std::string FormatTrack(const std::vector<TrackPoint>& points) {
  std::string out =
      "# seconds latitude longitude altitude heading indicatedAirspeed groundSpeed verticalSpeed onGround\n"
      "# s, degrees north, degrees east, feet (altimeter), degrees magnetic, kt, kt, ft/min, 1 on the ground\n";
  out.reserve(out.size() + points.size() * 72);
  char line[160];
  for (const TrackPoint& p : points) {
    const int n = std::snprintf(line, sizeof line, "%ld %.6f %.6f %.0f %.1f %.1f %.1f %.0f %d\n", p.seconds, p.latitude,
                                p.longitude, p.altitude, p.heading, p.indicatedAirspeed, p.groundSpeed, p.verticalSpeed,
                                p.onGround ? 1 : 0);
    // snprintf returns the length it needed, so it is clamped to what the buffer holds. A negative
    // return skips the point.
    if (n > 0) out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
  }
  return out;
}

bool WriteTrackFile(const std::string& path, const std::vector<TrackPoint>& points, std::string& error) {
  const std::filesystem::path target(path);
  // A bare file name has no parent, so the current folder is used and mkstemp and rename stay in
  // one folder.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // A name of its own for each writer: the control socket and the stop may write at once.
  std::string name = ".";
  name.append(target.filename().string()).append(".XXXXXX");
  std::string temp = (folder / name).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = FormatTrack(points);
  int failure = 0;
  // write may take fewer bytes than asked, so it loops. EINTR retries, and a return of zero counts
  // as EIO so the loop cannot spin.
  for (size_t done = 0; !failure && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      failure = n < 0 ? errno : EIO;
    else
      done += static_cast<size_t>(n);
  }
  if (!failure && fchmod(fd, 0644) != 0) failure = errno;  // mkstemp makes it the owner's alone
  // The descriptor is closed even after a failure. Its own error counts only when nothing failed
  // before.
  if (close(fd) != 0 && !failure) failure = errno;
  if (!failure && std::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
  if (!failure) return true;
  error = "cannot write " + path + ": " + std::strerror(failure);
  // On any failure the temporary file is removed, so none stays beside the target.
  std::remove(temp.c_str());
  return false;
}

}  // namespace simhost
