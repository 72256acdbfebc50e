// Any text typed as a latitude or a longitude: the parser reads only inside the text, and
// gives either a value from 0 to its limit or one of its four messages; through the page's
// keys the position stays within its hemisphere's range or is left as it was.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "cdu/page_fix.h"
#include "cdu/plan.h"

namespace {

bool KnownRefusal(const std::string& message) {
  return message == "INVALID ENTRY" || message == "INVALID DEGS" || message == "INVALID MINUTES" ||
         message == "INVALID SECONDS";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the text is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  cdu::Unit& u = cdu::TheUnit();

  for (const double limit : {cdu::kMaxLatitude, cdu::kMaxLongitude}) {
    u.MessageLine.clear();
    double value = -1;
    if (cdu::ParseLatLongEntry(text, value, limit)) {
      if (!(value >= 0 && value <= limit) || !u.MessageLine.empty()) __builtin_trap();
    } else if (value != -1 || !KnownRefusal(u.MessageLine)) {
      __builtin_trap();
    }
  }

  cdu::PageState s;
  s.PageId = cdu::kPageFix;
  for (const int key : {2, 3}) {
    u.MessageLine.clear();
    u.Scratchpad = text;
    cdu::ProcessPrivateWayPointKey(s, key);
  }
  const bool latitudeOk = s.FixLatitude == cdu::kFixNothing || std::fabs(s.FixLatitude) <= cdu::kMaxLatitude;
  const bool longitudeOk = s.FixLongitude == cdu::kFixNothing || std::fabs(s.FixLongitude) <= cdu::kMaxLongitude;
  if (!latitudeOk || !longitudeOk) __builtin_trap();
  cdu::DisplayPrivateWayPoint(s);
  return 0;
}
