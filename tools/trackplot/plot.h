// The picture of a flown track against its plan: a map above (plan legs, points with their
// reach circles, the track with a mark each minute) and the altitude profile below (the
// track's altitude against elapsed minutes, each altitude constraint at the time the
// aircraft passed closest to its point).
//
// Arrange() decides everything that is drawn and where (projection, ticks, label boxes
// clear of one another); Paint() only draws what it decided.
#pragma once

#include <cairo.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/art/canvas.h"
#include "tools/trackplot/trackfiles.h"

namespace trackplot {

// How close the flight manager must come to a point to count it reached, NM.
inline constexpr double ReachNm = 3.6;
inline constexpr double FirstReachNm = 6.1;

inline constexpr int PictureWidth = 1200, PictureHeight = 900;

// Where the aircraft came closest to each plan point: searched in plan order, each from the
// previous point's pass on, so that a plan ending where it began finds the end.
struct Pass {
  std::size_t trackIndex = 0;
  double minutes = 0;     // since the track's first point
  double distanceNm = 0;  // from the point
};
std::vector<Pass> ClosestPasses(const std::vector<TrackPoint>& track, const std::vector<PlanPoint>& plan);

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
  bool Overlaps(const Box& other) const;
  bool Inside(const Box& outer) const;
};

using Point = std::array<double, 2>;

enum class Font { Title, Subtitle, Ident, Label, Small };
enum class Tone { Ink, Muted, Track };

// A text and the box its ink fills.
struct Text {
  std::string text;
  Font font = Font::Label;
  Box box;
  bool halo = true;  // a white rim so that lines beneath do not break it up
  Tone tone = Tone::Ink;
  double ascent = 0;  // from the baseline up to the top of the ink
};

struct Tick {
  double position = 0;  // pixels along its axis
  std::string label;
};

struct Picture {
  std::vector<Text> texts;  // every text drawn, all clear of one another
  Box mapFrame, mapArea, profileFrame, profileArea;

  // Map, in pixels.
  std::vector<Point> planLine;
  struct PlanMark {
    Point at;
    double reachPixels = 0;
  };
  std::vector<PlanMark> planMarks;
  std::vector<Point> trackLine;
  std::vector<Point> minuteMarks;
  std::vector<double> meridians, parallels;  // graticule lines: x and y
  Box scaleBar;                              // the bar itself
  Box northArrow;
  Box legend;
  struct LegendEntry {
    enum Kind { PlanLeg, PlanPoint, Reach, Track, Minute, Constraint, ClosestPass } kind;
    Box swatch;
  };
  std::vector<LegendEntry> legendEntries;

  // Profile, in pixels.
  std::vector<Point> profileLine;
  std::vector<Tick> timeTicks, altitudeTicks;
  struct ConstraintMark {
    double x = 0;             // the pass
    std::optional<double> y;  // the constraint's altitude, when the point has one
    double bandTop = 0, bandBottom = 0;
    double halfWidth = 0;
  };
  std::vector<ConstraintMark> constraints;
};

// The faces the picture is drawn in; throws when B612 is not installed.
struct Fonts {
  art::FontFace bold = art::B612(true), regular = art::B612(false);
};

// Decides the picture (nothing for an empty track or plan); `cr` is used only to measure
// texts in the fonts drawn.
Picture Arrange(cairo_t* cr, const Fonts& fonts, const std::vector<TrackPoint>& track,
                const std::vector<PlanPoint>& plan, const std::string& title, const std::string& subtitle);

void Paint(cairo_t* cr, const Fonts& fonts, const Picture& picture);

// Arranges, paints and writes a PNG of PictureWidth x PictureHeight. False with the reason.
bool DrawPlot(const std::vector<TrackPoint>& track, const std::vector<PlanPoint>& plan, const std::string& title,
              const std::string& subtitle, const std::string& pngPath, std::string& error);

}  // namespace trackplot
