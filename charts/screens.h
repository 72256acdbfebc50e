// The charts window's other screens: the splash shown at the first paint, the set-up
// screen, and the start-up status line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "charts/config.h"
#include "platform/canvas/canvas.h"

namespace charts {

// The program's version, as the splash shows it ("VER. %d.%d ").
struct Version {
  int Major = 1, Minor = 0;
};

// One text of a screen, where it goes and how it looks; DrawText's anchor and style.
struct ScreenText {
  std::string Text;
  double X = 0, Y = 0;
  platform::canvas::TextStyle Style;
};

// The screens' texts, sized to the canvas: the whole column fits inside it with a margin
// all round, however large or small the window is.
std::vector<ScreenText> LayoutSplash(platform::canvas::Canvas& c, Version v);
std::vector<ScreenText> LayoutSetup(platform::canvas::Canvas& c, const Parameters& p, const SetupState& s);

// The splash: the program's name and version and the map data's attribution lines.
void PaintSplash(platform::canvas::Canvas& c, Version v);

// The set-up screen: "SETUP", the window's "XLOC", "YLOC", "WIDTH" and "HEIGHT", the key
// legend, the step the keys move by, and how to end the program.
void PaintSetup(platform::canvas::Canvas& c, const Parameters& p, const SetupState& s);

// A start-up status line ("Starting Chart") at x 20 and the given y, over what is there.
void PaintStatusLine(platform::canvas::Canvas& c, int y, std::string_view text);

}  // namespace charts
