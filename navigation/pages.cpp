// The mode dispatcher and the eight pages, each composed in its drawing order.
#include "navigation/pages.h"

#include <cmath>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "navigation/page_parts.h"

namespace navigation {

using namespace page;

namespace {

// Limits the "Unknown Mode" log to ten lines per PageState, so a mode variable stuck on a bad
// value stops filling the log; nothing here resets the count.
constexpr int kUnknownModeLogLimit = 10;

// The Page holds references only, so it must not outlive the objects passed in; it is built afresh
// for each call of RenderNavNormal.
Page MakePage(display::WindowRecord& w, PageState& s, const Side& side, const NdSettings& settings,
              const NavTextures& t, const PageFrame& f) {
  // Sane turns a non-number into 0 and clamps to ±1000, so filterRate below is fps + 1 for a
  // positive rate (59 fps gives 60) and 1 for a zero, negative or NaN rate.
  const double fps = Sane(f.framesPerSecond, 1000.0);
  // The range comes from the side's own range variable, so each side keeps its own range.
  return Page{w,
              s,
              side,
              settings,
              t,
              f,
              float(w.drawWidth),
              float(w.drawHeight),
              w.contextIndex,
              double(RangeNmOfCode(common::GetCRi(side.rangeVar))),
              fps > 0 ? fps + 1 : 1,
              common::GetCRi(common::VarNdOptionBits)};
}

// Drawing stays inside the mask laid at the first frame; lines gather in the frame's list.
void BeginPage(Page& p) {
  // The stencil state is chosen while the depth target is bound, and only then is the plain target
  // bound, so the page's drawing keeps to the mask.
  display::BindTargetWithDepth(p.ctx);
  display::SelectDepthStencilState(p.ctx, 2, 1);
  display::BindTargetNoDepth(p.ctx);
  display::BeginSprites(p.ctx);
  // Clears the previous frame's line lists and symbol coverage, so nothing from the last page
  // carries over into this one.
  display::ResetVertexLists(p.ctx);
  ResetCovered(p);
}

// The map symbols' labels last, where the page's other texts left room.
void EndPage(Page& p) {
  // Runs after every renderer has noted its texts, so the map labels fill only the room left; the
  // gathered lines are drawn after that.
  PlaceMapLabels(p);
  display::DrawVerticies(p.ctx);
}

// Any non-zero value counts as set.
bool Set(int var) { return common::GetCRi(var) != 0; }

void MapSymbols(Page& p) {
  DisplayNavAids(p);
  DisplayAirports(p);
  DisplayWayPoints(p);
}

// ---------------------------------------------------------------- expanded

void RenderExpandedMap(Page& p, bool rings) {
  // Mode 1 (rings true) draws the range rings with plain marks; mode 0 draws no rings but dashed
  // marks.
  MapSymbols(p);
  if (rings) DrawRangeRings(p);
  DisplayAltitudeArc(p);
  DrawRangeMarks(p, !rings);
  if (Set(common::VarFlightPlanActivated)) DrawRoutePasses(p);
  DrawTraffic(p);
  // The mask comes after the symbols, route and traffic and before the card, so the compass and
  // the blocks lie over the map's edge.
  DrawCompassMask(p);
  DrawTrafficAlert(p);
  DrawExpandedCompass(p);
  DrawSelectedHeadingMarker(p);
  DrawCourseAndBearingLines(p);
  DrawExpandedAdfPointers(p);
  DrawAircraft(p);
  DrawLubber(p);
  DisplayHeadingBox(p, true);
  DisplayMapLegend(p);
  DisplayLowerRadioInfo(p);
  DisplayAdfLabels(p);
  // The active-waypoint block shows only when the banner test passes, that is, when the hub, the
  // interface and the simulator are all present.
  if (DisplayStatusBanner(p)) DisplayActiveWaypoint(p);
  DisplayCourseLines(p, 3);
}

// Expanded VOR (ils false) and APP (ils true) share their pages but for the receiver test,
// its scales and the upper block.
void RenderExpandedRadio(Page& p, bool ils) {
  if (p.settings.showData) MapSymbols(p);
  DrawTraffic(p);
  DrawCompassMask(p);
  DrawExpandedCompass(p);
  // When the receiver test fails, the lubber, the marker, the range marks and the deviation are
  // all skipped, and the "NO VOR/ILS SIGNAL" text shows in their place.
  if (ils ? IlsSignal(p) : VorSignal(p, false)) {
    DrawLubber(p);
    DrawSelectedHeadingMarker(p);
    DrawRangeMarks(p, true);
    if (ils)
      DrawIlsDeviation(p, false);
    else
      DrawVorDeviation(p, false);
  } else if (ils) {
    DisplayNoIlsSignal(p);
  } else {
    DisplayNoVorSignal(p);
  }
  DrawExpandedAdfPointers(p);
  DrawAircraft(p);
  // The VOR page ends here in its own order; the ILS page draws its upper block before a heading
  // box that carries the diagnostics.
  if (!ils) {
    DisplayHeadingBox(p, false);
    if (DisplayStatusBanner(p)) DisplayUpperVorInfo(p);
    DisplayLowerRadioInfo(p);
    DisplayAdfLabels(p);
    DrawTrafficAlert(p);
    return;
  }
  if (DisplayStatusBanner(p)) DisplayUpperIlsInfo(p);
  DisplayHeadingBox(p, true);
  DisplayLowerRadioInfo(p);
  DrawTrafficAlert(p);
}

// ---------------------------------------------------------------- centred

void RenderCentredVor(Page& p) {
  DrawCentredTraffic(p);
  DrawFullCompass(p, p.t.fullCompass);
  if (VorSignal(p, true))
    DrawVorDeviation(p, true);
  else
    DisplayNoVorSignal(p);
  // The course pointer shows the VOR here; the needles only the ADFs, as on the expanded page.
  DrawCentredAdfPointers(p);
  DrawCentredAircraft(p);
  DisplayCentredHeadingBox(p, false);
  if (DisplayStatusBanner(p)) DisplayUpperVorInfo(p);
  DisplayLowerRadioInfo(p);
  DisplayAdfLabels(p);
  DrawCentredTrafficAlert(p);
}

void RenderCentredMap(Page& p) {
  DisplayFullNavAids(p);
  DisplayFullAirports(p);
  DisplayFullWayPoints(p);
  DrawCentredRoutePasses(p);
  DrawCentredTraffic(p);
  DrawFullCompass(p, p.t.fullMapCompass);
  DrawCentredRangeMarks(p);
  DrawCentredBearingPointers(p);
  DrawCentredAircraft(p);
  DisplayCentredHeadingBox(p, true);
  DisplayMapLegend(p);
  if (DisplayStatusBanner(p)) DisplayActiveWaypoint(p);
  DisplayLowerRadioInfo(p);
  DisplayAdfLabels(p);
  DrawCentredTrafficAlert(p);
  DisplayCourseLines(p, 2);
}

void RenderCentredApp(Page& p) {
  DrawFullCompass(p, p.t.fullCompass);
  // A valid localizer on either receiver is enough to draw the deviation.
  if (Set(common::VarNav1LocalizerValid) || Set(common::VarNav2LocalizerValid))
    DrawIlsDeviation(p, true);
  else
    DisplayNoIlsSignal(p);
  DrawCentredBearingPointers(p);
  DrawCentredAircraft(p);
  DrawCentredAdfPointers(p);
  DisplayAdfLabels(p);
  DisplayCentredHeadingBox(p, false);
  if (DisplayStatusBanner(p)) DisplayUpperIlsInfo(p);
  DisplayLowerRadioInfo(p);
}

// ---------------------------------------------------------------- plan

void RenderPlanMode(Page& p) {
  DisplaySpeedWind(p);
  DrawPlanCompass(p);
  DrawPlanRoute(p);
  if (DisplayStatusBanner(p)) DisplayActiveWaypoint(p);
  // The aircraft mark shows only while the simulator is connected.
  if (Set(common::VarSimConnected)) DrawPlanAircraft(p);
  DisplayCourseLines(p, 1);
}

}  // namespace

void RenderNavNormal(display::WindowRecord& w, PageState& s, LocalMode& mode, const Side& side,
                     const NdSettings& settings, const NavTextures& t, const PageFrame& f) {
  // With either master off, the function returns before anything is drawn, so not even the sprites
  // are ended.
  if (!Set(common::VarBatteryMaster) || !Set(common::VarAvionicsMaster)) return;
  // While wallSecond has not passed overrideUntil, the local mode stands; after that, the side's
  // variable is read every frame and stored as the local mode.
  if (f.wallSecond > mode.overrideUntil) mode.mode = common::GetCRi(side.modeVar);
  s.pageMode = mode.mode;
  Page p = MakePage(w, s, side, settings, t, f);
  // The card's heading follows every frame of a page, drawn on it or not (the plan page
  // has no card; the standby compass reads it too).
  if (mode.mode >= 0 && mode.mode <= 7) StepHeading(p);
  switch (mode.mode) {
    case 0:
    case 1:
      BeginPage(p);
      RenderExpandedMap(p, mode.mode == 1);
      break;
    case 2:
    case 3:
      BeginPage(p);
      RenderExpandedRadio(p, mode.mode == 3);
      break;
    case 4:
      BeginPage(p);
      RenderCentredVor(p);
      break;
    case 5:
      BeginPage(p);
      RenderCentredMap(p);
      break;
    case 6:
      BeginPage(p);
      RenderCentredApp(p);
      break;
    case 7:
      BeginPage(p);
      RenderPlanMode(p);
      break;
    default:
      // For a mode outside 0..7, the page is never begun and EndPage is skipped; only the sprites
      // are ended.
      if (s.unknownModeLogs < kUnknownModeLogLimit) {
        ++s.unknownModeLogs;
        common::WriteLog("RenderNavNormal() - Unknown Mode\n");
      }
      display::EndSprites(w.contextIndex);
      return;
  }
  // Every valid mode ends here, so the map labels and line lists are flushed exactly once per
  // frame.
  EndPage(p);
  display::EndSprites(w.contextIndex);
}

}  // namespace navigation
