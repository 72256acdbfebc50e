// attiscope and attiscopefo: the captain's and the first officer's flight display, one
// source; PFD_FIRST_OFFICER picks the first officer's side.
#include "pfd/program.h"
#include "pfd/side.h"

namespace {
#ifdef PFD_FIRST_OFFICER
constexpr const pfd::Side& kSide = pfd::kFirstOfficer;
#else
constexpr const pfd::Side& kSide = pfd::kCaptain;
#endif
}  // namespace

int main(int argc, char** argv) { return pfd::Run(kSide, argc, argv); }
