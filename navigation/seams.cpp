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

// ---------------------------------------------------------------- drawn by the radio drawing
// No receiver is tested yet: the VOR and APP pages say there is no signal.
bool VorSignal(Page&, bool) { return false; }
bool IlsSignal(Page&) { return false; }
void DrawCourseAndBearingLines(Page&) {}
void DrawExpandedAdfPointers(Page&) {}
void DrawCentredBearingPointers(Page&) {}
void DrawCentredAdfPointers(Page&) {}
void DrawVorDeviation(Page&, bool) {}
void DrawIlsDeviation(Page&, bool) {}
void DisplayAdfLabels(Page&) {}
void DisplayLowerRadioInfo(Page&) {}
void DisplayUpperVorInfo(Page&) {}
void DisplayUpperIlsInfo(Page&) {}
void DisplayCourseLines(Page&, int) {}

}  // namespace navigation::page
