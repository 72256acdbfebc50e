// atlasview: the moving-map charts window, node 18 of the suite.
#include "charts/program.h"

int main(int argc, char** argv) { return charts::RunAtlasview(argc, argv); }
