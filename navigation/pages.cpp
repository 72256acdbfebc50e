// The mode dispatcher and the pages.
#include "navigation/pages.h"

namespace navigation {

void InitArcTables(PageState&) {}

void RenderNavNormal(display::WindowRecord&, PageState&, LocalMode&, const Side&, const NdSettings&, const NavTextures&,
                     const PageFrame&) {}

}  // namespace navigation
