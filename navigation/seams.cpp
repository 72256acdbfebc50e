// The places in each page where the traffic is drawn. They draw nothing yet; each page
// calls them in its drawing order, so filling one in puts its drawing where it belongs on
// every page. The route and the radios are drawn in route_draw.cpp and radio_draw.cpp.
#include "navigation/page_parts.h"

namespace navigation::page {

// ---------------------------------------------------------------- drawn by the traffic drawing
void DrawTraffic(Page&) {}
void DrawCentredTraffic(Page&) {}
void DrawTrafficAlert(Page&) {}
void DrawCentredTrafficAlert(Page&) {}

}  // namespace navigation::page
