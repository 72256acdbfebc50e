// chimebox: the sound program, node 20 of the suite; with arguments, one of its children.
#include "sound/program.h"

int main(int argc, char** argv) { return sound::RunChimebox(argc, argv); }
