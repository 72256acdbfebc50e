// A program's private copy of the aircraft profile the hub sent, refreshed every second by
// a thread of its own. The copy is locked: a frame reads it while the thread writes it.
#pragma once

#include <mutex>
#include <thread>

#include "common/records.h"

namespace common {

class ProfileCopier {
 public:
  ProfileCopier();  // ProfileId -1 until the first copy
  // Starts the thread; it ends with the object.
  void Start();
  // One refresh; false (the copy unchanged) when the node library's lock could not be had.
  bool CopyNow();
  AircraftProfile Profile() const;
  // The last profile id other than none (-1) copied; -1 before one.
  int LastProfileId() const;

 private:
  mutable std::mutex mutex_;
  AircraftProfile copy_{};
  int lastProfileId_ = -1;
  std::jthread thread_;
};

}  // namespace common
