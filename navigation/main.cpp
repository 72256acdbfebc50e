// mapscope and mapscopefo: the captain's and the first officer's navigation display, one
// source; ND_FIRST_OFFICER picks the first officer's side.
#include "navigation/program.h"
#include "navigation/side.h"

namespace {
#ifdef ND_FIRST_OFFICER
constexpr const navigation::Side& kSide = navigation::kFirstOfficer;
#else
constexpr const navigation::Side& kSide = navigation::kCaptain;
#endif
}  // namespace

int main(int argc, char** argv) { return navigation::Run(kSide, argc, argv); }
