// Any bytes as "Runways.dat": the walk and every getter must stay inside the buffer, for an
// airport named in the data and for one that is not.
#include <cstring>
#include <string>
#include <vector>

#include "cdu/runways.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cdu::SetRunwayData(std::vector<uint8_t>(data, data + size));
  std::vector<std::string> idents = {"KCOS", "KXXX", "ENDXX"};
  if (size >= 8)
    idents.emplace_back(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), 8));
  for (const std::string& ident : idents) {
    const int n = cdu::RunwayCount(ident);
    if (n < 0) __builtin_trap();
    for (int i = -1; i <= n && i < 64; ++i) {
      (void)cdu::GetRunwayLength(ident, i);
      (void)cdu::GetRunwayIlsFrequency(ident, i);
      if (cdu::GetRunwayName(ident, i).size() > 7) __builtin_trap();
    }
    const int coms = cdu::ComCount(ident);
    if (coms < 0) __builtin_trap();
    for (int i = -1; i <= coms && i < 64; ++i) {
      (void)cdu::GetComKind(ident, i);
      (void)cdu::GetComFrequency(ident, i);
    }
    if (cdu::FindIlsRunwayName(ident, 11070).size() > 7) __builtin_trap();
  }
  return 0;
}
