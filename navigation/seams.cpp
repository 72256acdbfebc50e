// The places in each page where the route, the radios and the traffic are drawn. They
// draw nothing yet; each page calls them in its drawing order, so filling one in puts its
// drawing where it belongs on every page.
#include "navigation/page_parts.h"

namespace navigation::page {

// ---------------------------------------------------------------- drawn by the route drawing
void DrawRoutePasses(Page&) {}
void DrawCentredRoutePasses(Page&) {}
void DrawPlanRoute(Page&) {}
void DisplayActiveWaypoint(Page&) {}
void DrawPlanAircraft(Page&) {}

// ---------------------------------------------------------------- drawn by the traffic drawing
void DrawTraffic(Page&) {}
void DrawCentredTraffic(Page&) {}
void DrawTrafficAlert(Page&) {}
void DrawCentredTrafficAlert(Page&) {}

}  // namespace navigation::page
