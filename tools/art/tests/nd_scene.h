// The navigation display's pack drawn as its pages draw it: the general scene, with the
// symbol cells of navigation/parts.h and the stencil laid at a first frame.
#pragma once

#include "navigation/parts.h"
#include "tools/art/tests/pack_scene.h"

namespace ndscene {

class Scene : public packscene::Scene {
 public:
  explicit Scene(int size) : packscene::Scene(QEL_ND_PACK, "NdScene.log", size) {}

  // The stencil as the program lays it at a first frame: its placement, 0.014 w to the left.
  void LayStencil() {
    const int t = Texture("Stencil");
    const display::TextureRecord* r = display::GetTextureRecord(0, t);
    display::BindTargetWithDepth(0);
    display::SelectDepthStencilState(0, 1, 1);
    display::LoadIdentity();
    display::Scale(size_ * r->sizeX, size_ * r->sizeY, 1);
    display::Translate(size_ * r->translateX - 0.014f * size_, size_ * r->translateY, 1);
    display::DrawTextureSprite(0, t);
    display::BindTargetNoDepth(0);
  }
  // Drawing kept inside the stencil, as the pages mean it; Free() lifts that.
  void Inside() {
    display::BindTargetWithDepth(0);
    display::SelectDepthStencilState(0, 2, 1);
  }
  void Free() { display::BindTargetNoDepth(0); }

  // A cell of a symbol image on a quad of w x h centred at (x, y), turned by `degrees`.
  void Cell(const char* name, const navigation::cells::Cell& c, double w, double h, double x, double y,
            double degrees = 0) {
    Part(name, c.u, c.w, c.v, c.h, w, h, x, y, degrees);
  }
};

}  // namespace ndscene
