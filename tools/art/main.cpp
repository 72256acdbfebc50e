// qelart: paints the displays' textures.
//   qelart <set> <out-folder>        the set's PNGs and their list, Panels.txt
//   qelart preview-clock <out.png> [size]   the clock composed as its program draws it
//   qelart preview-pfd <out.png> [size] [approach]   the primary flight display, likewise
//   qelart preview-cdu <out.png> [height]   the control display unit's face, lamp lit
//   qelart charts <out-folder>       the moving map's symbols and bezel, plain PNG files
// Every set carries the text atlases as well as its own textures; the control display
// unit's with its own symbols in the cells of "e", "f" and "g".
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "tools/art/canvas.h"
#include "tools/art/cdu.h"
#include "tools/art/charts.h"
#include "tools/art/clock.h"
#include "tools/art/eicas.h"
#include "tools/art/fonts.h"
#include "tools/art/nd.h"
#include "tools/art/pfd.h"

namespace {

struct TextureSet {
  std::string_view name;
  void (*paint)(art::PackFolder&);
  art::SpecialGlyphs specials = art::SpecialGlyphs::Instruments;
};

constexpr TextureSet kSets[] = {
    {"clock", art::AddClockSet},
    {"pfd", art::AddPfdSet},
    {"nd", art::AddNdSet},
    {"eicas", art::AddEicasSet},
    {"cdu", art::AddCduSet, art::SpecialGlyphs::Unit},
};

int Usage() {
  std::fprintf(stderr,
               "usage: qelart <set> <out-folder>\n       qelart preview-clock <out.png> [size]\n"
               "       qelart preview-pfd <out.png> [size] [approach]\n       qelart preview-cdu <out.png> [height]\n"
               "       qelart charts <out-folder>\nsets:");
  for (const TextureSet& s : kSets) std::fprintf(stderr, " %.*s", int(s.name.size()), s.name.data());
  std::fprintf(stderr, "\n");
  return 2;
}

int Run(int argc, char** argv) {
  const std::string_view what = argv[1];
  try {
    if (what == "preview-clock") {
      const int size = argc > 3 ? std::stoi(argv[3]) : 400;
      if (argc > 4 || size < 16 || size > 4096) return Usage();
      art::PreviewClock(argv[2], size);
      return 0;
    }
    if (what == "preview-pfd") {
      const int size = argc > 3 ? std::stoi(argv[3]) : 600;
      const bool approach = argc > 4 && std::string_view(argv[4]) == "approach";
      if (argc > 5 || (argc > 4 && !approach) || size < 16 || size > 4096) return Usage();
      art::PreviewPfd(argv[2], size, approach);
      return 0;
    }
    if (what == "preview-cdu") {
      const int height = argc > 3 ? std::stoi(argv[3]) : 1150;
      if (argc > 4 || height < 16 || height > 4096) return Usage();
      art::PreviewCdu(argv[2], height);
      return 0;
    }
    if (argc != 3) return Usage();
    if (what == "charts") {
      art::WriteChartArt(argv[2]);
      return 0;
    }
    for (const TextureSet& s : kSets) {
      if (s.name != what) continue;
      art::PackFolder pack(argv[2]);
      art::AddFontAtlases(pack, s.specials);
      s.paint(pack);
      pack.WriteList();
      return 0;
    }
    return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qelart: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const art::FontCaches caches;
  return Run(argc, argv);
}
