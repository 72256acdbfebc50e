// respack: builds a display's texture pack from a list of images.
//   respack <folder/> <list> <pack>
// The list holds entries "texture <name> <image file> translate <x> <y> size <w> <h> textend",
// image files relative to the folder. Prints the number of textures; exit 1 on failure.
#include <cstdio>
#include <string>

#include "common/log.h"
#include "display/context.h"
#include "display/textures.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: respack <folder/> <list> <pack>\n");
    return 2;
  }
  common::OpenLog("respack.log");
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '/') folder += '/';
  display::WindowRecord window;
  display::InitWindowRecord(window, 1, 1);
  if (display::InitDirect3D(window) < 0) return 1;
  const int n = display::LoadTextures(0, folder, argv[2], argv[3], display::kMaxTextures);
  if (n < 0) {
    std::fprintf(stderr, "respack: %s not written (see respack.log)\n", argv[3]);
    return 1;
  }
  std::printf("respack: %d textures in %s\n", n, argv[3]);
  return 0;
}
