// The three list managers: a pass over 3000 records of a table under the list's lock,
// and the threads that run a pass after each period.
#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "navigation/proximity.h"
#include "navigation/proximity_detail.h"

namespace navigation {

using namespace std::chrono_literals;

// Function-local static shared by every manager thread. `now` reads the steady clock. `wait`
// blocks for `period` or until a stop is requested, and returns true only when no stop was
// requested.
ListTiming& ListManagerTiming() {
  static ListTiming timing{
      [] { return std::chrono::steady_clock::now(); },
      [](std::stop_token stop, std::chrono::milliseconds period) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        // Nothing notifies this local condition variable, and the predicate is always false, so
        // the wait ends only on timeout or on a stop request, and spurious wakeups keep waiting.
        cv.wait_for(lock, stop, period, [] { return false; });
        return !stop.stop_requested();
      },
  };
  return timing;
}

namespace {

using detail::ListKind;

void LogStatistics(ListKind kind, const ProximityList& list) {
  switch (kind) {
    case ListKind::NavAid:
      common::WriteLogF("NavAidMgr() - NavAidsLinked: %d  NavAidHWM: %d\n", list.linked, list.highWater);
      break;
    case ListKind::WayPoint:
      common::WriteLogF("WayPointMgr() - WayPointsLinked: %d  WayPointHWM: %d\n", list.linked, list.highWater);
      break;
    case ListKind::Airport:
      common::WriteLogF("AirportMgr() - AirportsLinked: %d  AirportHWM: %d\n", list.linked, list.highWater);
      break;
  }
}

const char* CallerOf(ListKind kind) {
  switch (kind) {
    case ListKind::NavAid:
      return "NavAidMgr()";
    case ListKind::WayPoint:
      return "WayPointMgr()";
    case ListKind::Airport:
      break;
  }
  return "AirportMgr()";
}

template <class Record>
void Pass(ListKind kind, ProximityList& list, common::ResourceHandle lockHandle, std::vector<Record>& records,
          int count, Position aircraft) {
  const auto now = ListManagerTiming().now();
  // Statistics are logged on the first pass, then again only once kStatisticsInterval has passed,
  // before the lock is taken.
  if (!list.statisticsLogged || now - list.lastStatistics > kStatisticsInterval) {
    LogStatistics(kind, list);
    list.statisticsLogged = true;
    list.lastStatistics = now;
  }

  // If the lock is not held, the whole pass is skipped and the cursor stays where it was.
  common::ResourceLock lock(lockHandle, CallerOf(kind));
  if (!lock.held()) {
    detail::LockFailed(kind);
    return;
  }
  // The arrays hold one spare record beyond the count; never walk past either.
  const int n = std::min(count, static_cast<int>(records.size()));
  // An empty table, or a negative count, links nothing and leaves the list as it is.
  if (n <= 0) return;
  // The cursor carries over between passes, so it is put back to 0 when the table has shrunk below
  // it.
  if (list.cursor < 0 || list.cursor >= n) list.cursor = 0;
  // Starting at the cursor and wrapping at n, each pass visits kRecordsPerPass records. If n is
  // smaller, some records are visited twice in one pass.
  for (int k = 0; k < kRecordsPerPass; ++k) {
    Record& r = records[static_cast<size_t>(list.cursor)];
    const double distance = DistanceFrom(aircraft, r.Head);
    r.Head.Distance = distance;
    // A record exactly at kProximityNm is neither linked nor unlinked, so it keeps whatever state
    // it had.
    if (r.Head.InList) {
      if (distance > kProximityNm) detail::Unlink(kind, list, records, r);
    } else if (distance < kProximityNm) {
      detail::Link(kind, list, records, r);
    }
    if (++list.cursor >= n) list.cursor = 0;
  }
}

}  // namespace

void NavAidPass(Position aircraft) {
  Pass(ListKind::NavAid, NavAidList(), NavAidLock(), common::NavData.NavAids, common::NavData.NavAidCount, aircraft);
}
void WayPointPass(Position aircraft) {
  Pass(ListKind::WayPoint, WaypointList(), WaypointLock(), common::NavData.Waypoints, common::NavData.WaypointCount,
       aircraft);
}
void AirportPass(Position aircraft) {
  Pass(ListKind::Airport, AirportList(), AirportLock(), common::NavData.Airports, common::NavData.AirportCount,
       aircraft);
}

namespace {
bool Wait(std::stop_token stop, std::chrono::milliseconds period) { return ListManagerTiming().wait(stop, period); }
}  // namespace

void NavAidMgr(std::stop_token stop) {
  // The first pass comes 5000 ms after start plus one period. A stop during this wait ends the
  // thread with no log line.
  if (!Wait(stop, 5000ms)) return;
  common::WriteLog("NavAid Manager started\n");
  while (Wait(stop, 1000ms)) NavAidPass(AircraftPosition());
}

void WayPointMgr(std::stop_token stop) {
  if (!Wait(stop, 5000ms)) return;
  common::WriteLog("WayPoint Manager started\n");
  while (Wait(stop, 970ms)) WayPointPass(AircraftPosition());
}

void AirportMgr(std::stop_token stop) {
  // Unlike the other two managers, this one logs before its first wait, so the line appears even
  // when it is stopped at once.
  common::WriteLog("Airport Manager started\n");
  if (!Wait(stop, 1000ms)) return;
  while (Wait(stop, 950ms)) AirportPass(AircraftPosition());
}

namespace {
// The mutex serializes StartListManagers and StopListManagers over the three threads.
struct Managers {
  std::mutex mutex;
  std::array<std::jthread, 3> threads;
};
Managers& TheManagers() {
  static Managers managers;
  return managers;
}
}  // namespace

void StartListManagers() {
  // What the threads use is made first, so that at exit it is destroyed after the threads
  // have been stopped and joined.
  ListManagerTiming();
  ListRestartHook();
  NavAidList();
  WaypointList();
  AirportList();
  Managers& m = TheManagers();
  std::lock_guard guard(m.mutex);
  // Slot 0 being joinable means the managers already run, so a second start does nothing.
  if (m.threads[0].joinable()) return;
  m.threads[0] = std::jthread(AirportMgr);
  m.threads[1] = std::jthread(WayPointMgr);
  m.threads[2] = std::jthread(NavAidMgr);
}

void StopListManagers() {
  Managers& m = TheManagers();
  std::lock_guard guard(m.mutex);
  // Every thread is asked to stop before any join, so all three wind down together instead of one
  // after another.
  for (auto& t : m.threads) t.request_stop();
  for (auto& t : m.threads) {
    if (t.joinable()) t.join();
  }
  // Empty jthreads are not joinable, which lets a later StartListManagers start them again.
  for (auto& t : m.threads) t = std::jthread();
}

}  // namespace navigation
