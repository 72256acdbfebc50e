/*
 * Lays out and paints one frame of the chart window. LayOutFrame takes the selection's current
 * chart and the aircraft position and places the view on the chart image through GetMapPoints and
 * MapPointsToScreenPixels. It then fills a FrameLayout with the status bars, plan marks, overlay
 * symbols, labels, aircraft, track, traffic and the chart-change banner, or with message lines
 * when no chart is shown. PaintFrame draws that layout in fixed layers, each drawn over the ones
 * before it, and ends with the bezel. DrawBezel writes the bezel margin into the Selection, where
 * LayOutFrame and the selection read it for the hit test and the label inset. AddTrackPoint keeps
 * a spaced, bounded track, and RotateFrame turns the finished frame as the "rot" parameter says.
 */
#include "charts/frame.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "charts/config.h"
#include "common/log.h"
#include "common/navmath.h"

namespace charts {

namespace pc = platform::canvas;

namespace {

// Formats into a 64-byte buffer; snprintf cuts longer output to 63 characters.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The overlap of two rectangles, or the empty Rect when they only touch or lie apart; e.g.
// {0,0,10,10} and {5,5,10,10} give {5,5,5,5}.
Rect Intersect(Rect a, Rect b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Half-open: the right and bottom edges are outside, so a pixel at x + w is not in r.
bool Inside(Rect r, int x, int y) { return r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h; }

// Offsets of the status bars with the bezel on, by view width steps (up to 399, 400-499,
// 500-749, 750 or more): the top bar lowered, the bottom bar raised.
int WidthStep(int viewWidth) { return viewWidth < 400 ? 0 : viewWidth < 500 ? 1 : viewWidth < 750 ? 2 : 3; }
// Indexed by WidthStep; e.g. a 600-wide view with the bezel on is step 2, so the top bar drops a
// further 35 pixels and the bottom bar sits 75 above the client's bottom.
constexpr std::array<int, 4> TopBezelDrop{10, 25, 35, 45};
constexpr std::array<int, 4> BottomBezelRise{60, 67, 75, 82};
// Without the bezel the top bar is TopDrop below the view's top and the bottom bar BottomRise
// above the client's bottom, whatever the width.
constexpr int BarWidth = 290, BarHeight = 22, BottomRise = 50, TopDrop = 20;

// Maps image pixels to frame pixels for the placed view.
struct Mapper {
  Catalog& maps;
  int set, index, originX, originY;
  // False when no tile holds the position; otherwise a frame pixel is the image pixel less the
  // origin.
  bool operator()(double lat, double lon, int& x, int& y) const {
    int px = 0, py = 0;
    if (!GetMapPoints(maps, set, index, lat, lon, px, py)) return false;
    x = px - originX;
    y = py - originY;
    return true;
  }
};

// Names go only where they fit whole: inside the bezel's opening (the view less the bezel's
// margin) or the view, clear of the status bars and of every name placed before. A name
// cut at the edge reads as another word ("XTON" for EXTON), so one that fits nowhere is left off.
struct Labeller {
  FrameLayout& f;
  Rect room;
  std::vector<Rect> blocked;
  // Overlap with any label already in f.Labels, of whatever kind, refuses the box, so the order of
  // placing gives priority: plan idents, then overlay names, then callsigns. Boxes that only share
  // an edge do not overlap.
  bool Fits(Rect box) const {
    if (Intersect(box, room) != box) return false;
    const auto covers = [&](Rect r) { return Intersect(r, box).w > 0; };
    return std::none_of(blocked.begin(), blocked.end(), covers) &&
           std::none_of(f.Labels.begin(), f.Labels.end(), [&](const LabelMark& l) { return covers(l.Box); });
  }
  // The first of the places (top-left corners) where the name fits.
  bool Place(LabelKind kind, std::string_view text, std::initializer_list<std::pair<int, int>> places) {
    for (const auto& [x, y] : places) {
      // The width is a fixed per-character estimate, not the measured text; DrawClipped clips to
      // this box.
      const Rect box{x, y, static_cast<int>(text.size()) * LabelCharWidth, LabelHeight};
      if (!Fits(box)) continue;
      f.Labels.push_back({kind, std::string(text), box});
      return true;
    }
    return false;
  }
  // Right of a mark `gap` pixels from its centre, else left of it.
  bool Beside(LabelKind kind, std::string_view text, int x, int y, int gap) {
    const int w = static_cast<int>(text.size()) * LabelCharWidth;
    // Both places centre the label vertically on the mark.
    return Place(kind, text, {{x + gap, y - LabelHeight / 2}, {x - gap - w, y - LabelHeight / 2}});
  }
};

// Both bars are centred across the view; the top bar hangs from the view's top, the bottom bar
// from the client's bottom, and the texts sit at fixed offsets from the bar's left edge, with the
// attribution 16 pixels above the top bar.
void LayOutStatusBars(FrameLayout& f, const FrameInputs& in) {
  const int step = WidthStep(f.View.w);
  const int barX = f.View.x + (f.View.w - BarWidth) / 2;
  const int topY = f.View.y + TopDrop + (in.Bezel ? TopBezelDrop[static_cast<size_t>(step)] : 0);
  const int bottomY = f.Client.h - (in.Bezel ? BottomBezelRise[static_cast<size_t>(step)] : BottomRise);
  f.TopBar = {barX, topY, BarWidth, BarHeight};
  f.BottomBar = {barX, bottomY, BarWidth, BarHeight};
  const int textTop = topY + 4, textBottom = bottomY + 4;
  f.TopTexts = {TextMark{LatitudeText(in.Latitude), barX + 8, textTop},
                TextMark{LongitudeText(in.Longitude), barX + 100, textTop},
                TextMark{TimeText(in.SimTimeMinutes), barX + 205, textTop}};
  f.BottomTexts = {TextMark{HeadingText(in.Heading), barX + 8, textBottom},
                   TextMark{AltitudeText(in.Altitude), barX + 8 + 84, textBottom},
                   TextMark{AirSpeedText(in.AirSpeed), barX + 8 + 84 + 87, textBottom}};
  f.Attribution = {std::string(Attribution), barX, topY - 16};
}

// An empty plan, one with MaxPlanLegs legs or more, or one with any leg whose VersionStamp differs
// from PlanVersion is not drawn at all.
bool PlanIsValid(const FrameInputs& in) {
  if (in.Plan.empty() || in.Plan.size() >= static_cast<size_t>(MaxPlanLegs)) return false;
  return std::all_of(in.Plan.begin(), in.Plan.end(),
                     [&](const PlanLeg& leg) { return leg.VersionStamp == in.PlanVersion; });
}

}  // namespace

// Set 0 and sets past 3 get the empty ListShow for every kind, so the most detailed charts carry
// no overlays; only airports and navaids have an entry for set 3, and waypoints appear only in
// sets 1 and 2.
ListShow ShowFor(SymbolKind kind, int set) {
  switch (kind) {
    case SymbolKind::Airport:
      return set == 2 ? ListShow{true, true} : set == 3 ? ListShow{true, false} : ListShow{};
    case SymbolKind::Navaid:
      return set == 1 || set == 2 ? ListShow{true, true} : set == 3 ? ListShow{true, false} : ListShow{};
    case SymbolKind::Waypoint:
      return set == 1 || set == 2 ? ListShow{true, true} : ListShow{};
  }
  return {};
}

std::string LatitudeText(double lat) { return Format("Lat: %6.2f", lat); }

// The precision drops as the magnitude grows; e.g. -122.3094 has size 122.3 and is shown with
// three decimals as "Long: -122.309".
std::string LongitudeText(double lon) {
  const double size = std::fabs(lon);
  if (size < 10) return Format("Long: %5.2f", lon);
  if (size < 100) return Format("Long: %6.2f", lon);
  return Format("Long: %7.3f", lon);
}

// E.g. -30 wraps to 1410 and shows as "GMT: 23:30".
std::string TimeText(int minutesOfDay) {
  // A value outside the day is wrapped rather than shown as an impossible time.
  const int m = ((minutesOfDay % 1440) + 1440) % 1440;
  return Format("GMT: %02d:%02d", m / 60, m % 60);
}

// fmod keeps the sign and the cast truncates: -90 becomes 270, 359.7 becomes 359 and 360 becomes
// 0; a non-finite heading shows as 0.
std::string HeadingText(double heading) {
  if (!std::isfinite(heading)) heading = 0;
  int h = static_cast<int>(std::fmod(heading, 360.0));
  if (h < 0) h += 360;
  return h < 100 ? Format("Hdg: %2d", h) : Format("Hdg: %3d", h);
}

// Held to 0..99999 and rounded down to tens: 12345.6 shows as "Alt: 12340"; %02d pads only 0, to
// "00".
std::string AltitudeText(double feet) {
  if (!std::isfinite(feet)) feet = 0;
  const double tens = std::floor(std::clamp(feet, 0.0, 99999.0) / 10) * 10;
  return Format("Alt: %02d", static_cast<int>(tens));
}

// Whole knots, truncated and held to 0..999.
std::string AirSpeedText(double knots) {
  if (!std::isfinite(knots)) knots = 0;
  return Format("Air Speed: %d", static_cast<int>(std::clamp(knots, 0.0, 999.0)));
}

// The links are tested hub first, then interface, then simulator, so only the nearest broken link
// is named; the no-chart text with the position and the chart folders comes only when all three
// are up.
std::vector<std::string> MessageLinesFor(const FrameInputs& in) {
  if (!in.Linked) return {"No Connection", "To Hubkeeper"};
  if (!in.InterfaceConnected) return {"No Connection", "To Interface"};
  if (!in.SimConnected) return {"No Connection", "To Simulator"};
  std::vector<std::string> lines{"No Map Available", "For Current Area",
                                 Format("%7.2lf  %7.2lf", in.Latitude, in.Longitude),
                                 "More charts (.mpak) go in M00, M01, M05 or M10 of"};
  lines.emplace_back(in.ChartFolder.empty() ? std::string_view("the chart folder") : in.ChartFolder);
  return lines;
}

// Returns the layout with its Kind unset (nothing drawn) when the view is empty, the chart image
// or record is missing, or the record's size is still unknown.
FrameLayout LayOutFrame(Selection& sel, const FrameInputs& in, FrameState& state) {
  FrameLayout f;
  f.Client = {0, 0, in.ClientWidth, in.ClientHeight};
  f.View = {FrameMargin, FrameMargin, std::max(0, in.ClientWidth - 2 * FrameMargin),
            std::max(0, in.ClientHeight - 2 * FrameMargin)};
  // A client no larger than twice FrameMargin has no view; even the selection's view size is left
  // as it was.
  if (f.View.w == 0 || f.View.h == 0) return f;
  // The selection measures candidates on this view, also while no chart is shown.
  sel.ViewWidth = f.View.w;
  sel.ViewHeight = f.View.h;
  if (sel.NoChart.load()) {
    f.Kind = FrameKind::Message;
    f.MessageLines = MessageLinesFor(in);
    return f;
  }
  // Set and index are loaded separately, so a pair that names no record gives a null record,
  // handled below.
  const int set = sel.CurrentSet.load(), index = sel.CurrentIndex.load();
  MapRecord* record = GetMapRecord(sel.Maps, set, index);
  if (!in.ChartImage || !record) {
    // Logged at most NullChartLogLimit times per FrameState, so a long gap without a chart does
    // not flood the log.
    if (state.NullChartLogs < NullChartLogLimit) {
      ++state.NullChartLogs;
      common::WriteLog("PaintChart() - MapBitMap is NULL\n");
    }
    return f;
  }

  int x = 0, y = 0;
  // A position in no tile reuses the last good pixel, so the view holds still instead of jumping.
  if (GetMapPoints(sel.Maps, set, index, in.Latitude, in.Longitude, x, y)) {
    state.LastX = x;
    state.LastY = y;
  } else {
    x = state.LastX;
    y = state.LastY;
    if (sel.LogSelection) common::WriteLog("GetMapPoints fail\n");
  }
  if (!MapPointsToScreenPixels(sel, *record, x, y, f.DeltaX, f.DeltaY)) return f;
  f.Kind = FrameKind::Chart;
  f.Bezel = in.Bezel;
  // MapHit says the aircraft is past the bezel's opening; e.g. a 400-wide view with margin 40 hits
  // once |DeltaX| exceeds 160.
  if (in.Bezel) {
    const int margin = sel.BezelMargin.load();
    f.MapHit = std::abs(f.DeltaX) > f.View.w / 2 - margin || std::abs(f.DeltaY) > f.View.h / 2 - margin;
  }

  // The image point (x, y) sits at the view's centre.
  const int originX = x - f.View.w / 2 - f.View.x, originY = y - f.View.h / 2 - f.View.y;
  // The view's window on the image, clipped to the image; the destination is shifted by the same
  // origin, so the clipped part lands where it would have unclipped.
  f.ChartSource =
      Intersect({x - f.View.w / 2, y - f.View.h / 2, f.View.w, f.View.h}, {0, 0, record->Width, record->Height});
  f.ChartDestX = f.ChartSource.x - originX;
  f.ChartDestY = f.ChartSource.y - originY;
  const Mapper toFrame{sel.Maps, set, index, originX, originY};

  LayOutStatusBars(f, in);
  // The margin is held to half the smaller view side, so the labelling room never has a negative
  // size.
  const int inset = in.Bezel ? std::clamp(sel.BezelMargin.load(), 0, std::min(f.View.w, f.View.h) / 2) : 0;
  Labeller names{f, {f.View.x + inset, f.View.y + inset, f.View.w - 2 * inset, f.View.h - 2 * inset}, {}};
  names.blocked = {f.TopBar, f.BottomBar};

  // The plan's idents first: the route matters most. A point of the route the chart names
  // itself at this scale (a listed place of a kind the overlays leave unnamed here) is not
  // named again.
  const auto at = [&](const Place& p, int x, int y) {
    int px = 0, py = 0;
    return toFrame(p.Latitude, p.Longitude, px, py) && std::abs(px - x) <= 2 && std::abs(py - y) <= 2;
  };
  // Tested against the full place lists, whatever the crew's overlay switches, since it is about
  // what the chart prints and not about the overlays.
  const auto chartNames = [&](SymbolKind kind, std::span<const Place> places, const PlanLeg& leg, int x, int y) {
    return !ShowFor(kind, set).Labels && std::any_of(places.begin(), places.end(), [&](const Place& p) {
      return p.Ident == leg.Ident && at(p, x, y);
    });
  };
  std::vector<std::pair<std::string_view, PixelMark>> planNames;  // the legs the plan names
  if (PlanIsValid(in)) {
    for (const PlanLeg& leg : in.Plan) {
      int px = 0, py = 0;
      if (!toFrame(leg.Latitude, leg.Longitude, px, py)) continue;
      // Every leg on the chart gets its mark, even when its name is left off or finds no room.
      f.Plan.push_back({px, py});
      if (chartNames(SymbolKind::Airport, in.Airports, leg, px, py) ||
          chartNames(SymbolKind::Navaid, in.Navaids, leg, px, py) ||
          chartNames(SymbolKind::Waypoint, in.Waypoints, leg, px, py))
        continue;
      // Recorded before placing, so the overlays skip this ident even when its own label did not
      // fit.
      planNames.push_back({leg.Ident, {px, py}});
      // Above and left of the point, over its mark; else right of it.
      names.Place(LabelKind::Plan, leg.Ident, {{px - 15, py - 12}, {px + 9, py - LabelHeight / 2}});
    }
  }

  // Overlays, one label to a grid cell.
  std::array<bool, LabelGrid * LabelGrid> taken{};
  // A list is shown when either seat has it switched on.
  const bool airports = in.Captain.Airports || in.FirstOfficer.Airports;
  const bool stations = in.Captain.Stations || in.FirstOfficer.Stations;
  const bool waypoints = in.Captain.Waypoints || in.FirstOfficer.Waypoints;
  const std::array<std::pair<SymbolKind, std::span<const Place>>, 3> lists{
      {{SymbolKind::Airport, airports ? in.Airports : std::span<const Place>{}},
       {SymbolKind::Navaid, stations ? in.Navaids : std::span<const Place>{}},
       {SymbolKind::Waypoint, waypoints ? in.Waypoints : std::span<const Place>{}}}};
  for (const auto& [kind, places] : lists) {
    const ListShow show = ShowFor(kind, set);
    if (!show.Symbols) continue;
    for (const Place& p : places) {
      int px = 0, py = 0;
      if (!toFrame(p.Latitude, p.Longitude, px, py) || !Inside(f.View, px, py)) continue;
      f.Symbols.push_back({kind, px, py});
      if (!show.Labels) continue;
      // A plan point's ident is written once, by the plan.
      const bool planned = std::any_of(planNames.begin(), planNames.end(), [&](const auto& n) {
        return n.first == p.Ident && std::abs(n.second.X - px) <= 2 && std::abs(n.second.Y - py) <= 2;
      });
      if (planned) continue;
      // Row times LabelGrid plus column; Inside above keeps px - View.x below View.w, so each
      // index stays within 0..LabelGrid-1.
      const size_t cell = static_cast<size_t>((py - f.View.y) * LabelGrid / f.View.h * LabelGrid +
                                              (px - f.View.x) * LabelGrid / f.View.w);
      if (taken[cell]) continue;
      if (names.Beside(LabelKind::Symbol, p.Ident, px, py, 6)) taken[cell] = true;
    }
  }

  f.Aircraft = true;
  // The view's centre plus the offset MapPointsToScreenPixels gave for an aircraft near the
  // image's edge.
  f.AircraftX = f.View.x + f.View.w / 2 + f.DeltaX;
  f.AircraftY = f.View.y + f.View.h / 2 + f.DeltaY;
  f.AircraftDegrees = in.TrueHeading;

  // Only the newest MaxTrackPoints points are laid out; each point outside every tile is left out.
  const size_t first = in.Track.size() > MaxTrackPoints ? in.Track.size() - MaxTrackPoints : 0;
  for (const TrackPoint& t : in.Track.subspan(first)) {
    int px = 0, py = 0;
    if (toFrame(t.Latitude, t.Longitude, px, py)) f.Track.push_back({px, py});
  }

  std::vector<PixelMark> labelled;
  // The most detailed set shows ground traffic, any other set airborne traffic; targets with
  // ObjectId 0 are skipped. Every target gets a mark, but at most MaxTrafficLabels callsigns, each
  // at least TrafficLabelSpacing pixels from those already labelled.
  for (const TrafficTarget& t : set != 0 ? in.Airborne : in.Ground) {
    int px = 0, py = 0;
    if (t.ObjectId == 0 || !toFrame(t.Latitude, t.Longitude, px, py)) continue;
    f.Traffic.push_back({px, py});
    if (labelled.size() >= static_cast<size_t>(MaxTrafficLabels)) continue;
    const bool crowded = std::any_of(labelled.begin(), labelled.end(), [&](const PixelMark& m) {
      return std::hypot(m.X - px, m.Y - py) < TrafficLabelSpacing;
    });
    if (crowded) continue;
    if (names.Beside(LabelKind::Traffic, t.Callsign, px, py, 10)) labelled.push_back({px, py});
  }

  // The banner shows from the chart change for BannerSeconds; a negative value or an empty name
  // shows none.
  if (in.SecondsSinceChartChange >= 0 && in.SecondsSinceChartChange < BannerSeconds && !in.ChartName.empty()) {
    f.Banner = true;
    // Never over the top status bar, which in small windows reaches an eighth of the view.
    const int belowBar = f.TopBar.y + f.TopBar.h + BannerGap;
    // E.g. a view at y 10 and 400 high puts the banner at y 60, unless the top bar's bottom plus
    // BannerGap is lower.
    f.BannerText = {std::string(in.ChartName), f.View.x + f.View.w / 8, std::max(f.View.y + f.View.h / 8, belowBar)};
  }
  return f;
}

// Loads the four symbol images in a fixed order; the first that fails is logged with its reason
// and its own exit code is returned, leaving the later ones unloaded; 0 when all four load.
int LoadSymbolImages(const std::string& dataDir, SymbolImages& images) {
  struct Entry {
    const char* file;
    pc::Image SymbolImages::*image;
    int exitCode;
  };
  static constexpr std::array<Entry, 4> entries{{{"Airplane.png", &SymbolImages::Aircraft, ExitAircraftImage},
                                                 {"AirportDot.png", &SymbolImages::Airport, ExitAirportImage},
                                                 {"WaypointDot.png", &SymbolImages::Waypoint, ExitWaypointImage},
                                                 {"NavAidDot.png", &SymbolImages::Navaid, ExitNavaidImage}}};
  for (const Entry& e : entries) {
    std::string why;
    images.*e.image = pc::LoadPng(dataDir + "/" + e.file, why);
    if ((images.*e.image).Empty()) {
      common::WriteLogF("Unable to load %s: %s\n", e.file, why.c_str());
      return e.exitCode;
    }
  }
  return 0;
}

namespace {

constexpr pc::Rgb Black{0, 0, 0}, White{255, 255, 255}, Blue{0, 0, 200}, Red{220, 0, 0}, Magenta{255, 0, 255};
constexpr pc::Rgb BarFill{230, 230, 230}, MessageFill{40, 40, 60};

// Clipped to the label's box, so the text never spills past the room Labeller tested; save and
// restore undo the clip for later drawing.
void DrawClipped(pc::Canvas& c, const LabelMark& label, pc::Rgb colour, bool backed) {
  cairo_t* cr = c.cr.get();
  cairo_save(cr);
  cairo_rectangle(cr, label.Box.x, label.Box.y, label.Box.w, label.Box.h);
  cairo_clip(cr);
  const pc::TextStyle style{.size = 12, .colour = colour};
  if (backed) {
    // A pale backing keeps the identifier legible over the chart's own names and lines.
    const pc::TextBox ink = pc::MeasureText(c, label.Text, label.Box.x, label.Box.y, style);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
    cairo_rectangle(cr, ink.x - 1, ink.y, ink.width + 2, ink.height);
    cairo_fill(cr);
  }
  pc::DrawText(c, label.Text, label.Box.x, label.Box.y, style);
  cairo_restore(cr);
}

void DrawLabels(pc::Canvas& c, const FrameLayout& f, LabelKind kind, pc::Rgb colour) {
  for (const LabelMark& l : f.Labels)
    // Plan idents sit over their own marks, so they go without a backing.
    if (l.Kind == kind) DrawClipped(c, l, colour, kind != LabelKind::Plan);
}

// Drawn at a fifth of the image's size, at least 1 pixel, centred on the point, with black keyed
// out; e.g. a 50 x 40 image becomes 10 x 8 at (x - 5, y - 4).
void DrawSymbol(pc::Canvas& c, const pc::Image& image, int x, int y) {
  if (image.Empty()) return;
  const int w = std::max(1, image.Width() / 5), h = std::max(1, image.Height() / 5);
  pc::BlitKeyed(c, image, {0, 0, image.Width(), image.Height()}, {x - w / 2, y - h / 2, w, h}, Black);
}

void DrawCross(pc::Canvas& c, double x, double y, double arm, double width, pc::Rgb colour) {
  pc::Line(c, {x - arm, y}, {x + arm, y}, width, colour);
  pc::Line(c, {x, y - arm}, {x, y + arm}, width, colour);
}

void PaintMessage(pc::Canvas& c, const FrameLayout& f) {
  pc::Clear(c, MessageFill);
  for (const PlacedText& line : FitMessage(c, f)) pc::DrawText(c, line.Text, line.Box.x, line.Box.y, line.Style);
}

}  // namespace

std::vector<PlacedText> FitMessage(pc::Canvas& c, const FrameLayout& f) {
  constexpr double kTitleSize = 22, kNoteSize = 15, kSmallest = 9, kSpacing = 1.45;
  // At least 1, so the scale below never divides by a zero or negative room.
  const double room = std::max(1, f.Client.w - 2 * MessageSideMargin);
  std::vector<PlacedText> lines;
  for (size_t i = 0; i < f.MessageLines.size(); ++i) {
    const bool title = i < MessageTitleLines;
    PlacedText line{f.MessageLines[i], {.size = title ? kTitleSize : kNoteSize, .colour = White, .bold = title}, {}};
    const double width = pc::MeasureText(c, line.Text, 0, 0, line.Style).width;
    if (width > room) line.Style.size = std::max(kSmallest, std::floor(line.Style.size * room / width));
    // Still too wide at the smallest size (a very long folder): its end is what tells.
    while (line.Text.size() > 4 && pc::MeasureText(c, line.Text, 0, 0, line.Style).width > room)
      line.Text = "..." + line.Text.substr(std::min(line.Text.size(), size_t{4}));
    lines.push_back(std::move(line));
  }
  double height = 0;
  for (const PlacedText& l : lines) height += l.Style.size * kSpacing;
  double y = std::max(0.0, (f.Client.h - height) / 2);
  for (PlacedText& l : lines) {
    l.Box = pc::MeasureText(c, l.Text, f.Client.w / 2.0, y,
                            {l.Style.size, l.Style.colour, l.Style.bold, pc::HAlign::Centre, pc::VAlign::Top});
    y += l.Style.size * kSpacing;
  }
  return lines;
}

// Layers go from the chart up to the bezel, each over the ones before; a Skip layout or an empty
// canvas draws nothing.
void PaintFrame(pc::Canvas& c, const FrameLayout& f, const pc::Image& chart, const SymbolImages& symbols,
                const pc::Image* bezel, Selection& sel) {
  if (f.Kind == FrameKind::Skip || c.Empty()) return;
  if (f.Kind == FrameKind::Message) {
    PaintMessage(c, f);
    return;
  }
  pc::Clear(c, Black);
  // Without a chart image the view stays black under the overlays.
  if (!chart.Empty()) pc::Blit(c, chart, f.ChartSource, f.ChartDestX, f.ChartDestY);

  for (const SymbolMark& s : f.Symbols) {
    const pc::Image& image = s.Kind == SymbolKind::Airport  ? symbols.Airport
                             : s.Kind == SymbolKind::Navaid ? symbols.Navaid
                                                            : symbols.Waypoint;
    DrawSymbol(c, image, s.X, s.Y);
  }
  DrawLabels(c, f, LabelKind::Symbol, Black);

  const pc::TextStyle barText{.size = 13, .colour = Black};
  pc::FillRect(c, f.TopBar, BarFill);
  pc::FillRect(c, f.BottomBar, BarFill);
  for (const auto* texts : {&f.TopTexts, &f.BottomTexts})
    for (const TextMark& t : *texts) pc::DrawText(c, t.Text, t.X, t.Y, barText);
  // With a pale halo a pixel wide: it crosses the chart's own names and symbols.
  for (const auto& [hx, hy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
    pc::DrawText(c, f.Attribution.Text, f.Attribution.X + hx, f.Attribution.Y + hy, {.size = 11, .colour = White});
  pc::DrawText(c, f.Attribution.Text, f.Attribution.X, f.Attribution.Y, {.size = 11, .colour = Blue});

  // Opaque: the art's dark rim keeps it clear of any tint, which a see-through copy lost.
  if (f.Aircraft && !symbols.Aircraft.Empty())
    pc::BlitRotated(c, symbols.Aircraft, f.AircraftX + 0.5, f.AircraftY + 0.5, f.AircraftDegrees, 0.2, 255);

  for (size_t i = 0; i < f.Track.size(); ++i) {
    // The newest point in red, so the end of the track stands out.
    DrawCross(c, f.Track[i].X + 0.5, f.Track[i].Y + 0.5, 2, 1, i + 1 == f.Track.size() ? Red : Blue);
  }

  for (const PixelMark& t : f.Traffic) {
    DrawCross(c, t.X + 0.5, t.Y + 0.5, 7, 3, Red);
    pc::FillRect(c, {t.X - 3, t.Y - 3, 7, 7}, Red);
  }
  DrawLabels(c, f, LabelKind::Traffic, Black);

  const pc::TextStyle mark{
      .size = 14, .colour = Magenta, .bold = true, .h = pc::HAlign::Centre, .v = pc::VAlign::Middle};
  // An "O" and a "+" centred on the same point make the plan's mark.
  for (const PixelMark& p : f.Plan) {
    pc::DrawText(c, "O", p.X + 0.5, p.Y + 0.5, mark);
    pc::DrawText(c, "+", p.X + 0.5, p.Y + 0.5, mark);
  }
  DrawLabels(c, f, LabelKind::Plan, Blue);

  if (f.Banner)
    pc::DrawText(c, f.BannerText.Text, f.BannerText.X, f.BannerText.Y, {.size = 20, .colour = Black, .bold = true});

  if (f.Bezel && bezel) DrawBezel(c, *bezel, sel);
}

// The margin is set from the canvas width before any early return, so the hit test and labelling
// see it even when the art cannot be drawn.
void DrawBezel(pc::Canvas& c, const pc::Image& bezel, Selection& sel) {
  sel.BezelMargin = BezelMarginFor(c.Width());
  const Rect inner{BezelCutSide, BezelCutTop, bezel.Width() - 2 * BezelCutSide,
                   bezel.Height() - BezelCutTop - BezelCutBottom};
  // The art's inner part, less the BezelCut edges, is stretched over the whole canvas.
  if (c.Empty() || inner.w < 1 || inner.h < 1) return;
  // Transparent pixels of the art (alpha 0) and opaque black alike let the chart through.
  pc::BlitKeyed(c, bezel, inner, {0, 0, c.Width(), c.Height()}, Black);
}

// Points with a non-finite coordinate are dropped, as are those closer than TrackSpacingNm to the
// last point, by common::CalcDistance.
void AddTrackPoint(FlownTrack& track, double lat, double lon) {
  if (!std::isfinite(lat) || !std::isfinite(lon)) return;
  if (!track.Points.empty()) {
    const TrackPoint& last = track.Points.back();
    if (common::CalcDistance(last.Latitude, last.Longitude, lat, lon) < TrackSpacingNm) return;
  }
  // At the cap the erase keeps only the newest MaxTrackPoints - 1 points, so after the push
  // exactly MaxTrackPoints remain.
  if (track.Points.size() >= static_cast<size_t>(MaxTrackPoints))
    track.Points.erase(track.Points.begin(), track.Points.end() - (MaxTrackPoints - 1));
  track.Points.push_back({lat, lon});
}

void ClearTrack(FlownTrack& track) { track.Points.clear(); }

void RotateFrame(const pc::Canvas& frame, int rot, pc::Canvas& out) {
  // Unknown values never get past the parameter file; shown unturned all the same.
  const int turns = rot == RotCcw ? -1 : rot == RotCw ? 1 : rot == RotInvert ? 2 : 0;
  out = pc::Rotated(frame, turns);
}

}  // namespace charts
