// The control display unit's flight plan and its editing.
#include "cdu/plan.h"

namespace cdu {

namespace {
common::ResourceHandle cduLock = nullptr;
}  // namespace

Unit& TheUnit() {
  static Unit unit;
  return unit;
}

PrivateWayPoints& ThePrivateWayPoints() {
  static PrivateWayPoints table;
  return table;
}

void RegisterCduLock() { cduLock = common::RegisterResource("CDU Mutex"); }
common::ResourceHandle CduLock() { return cduLock; }

}  // namespace cdu
