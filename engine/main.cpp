// gaugewall: the engine display, node 16 of the suite.
#include "engine/program.h"

int main(int argc, char** argv) { return engine::Run(argc, argv); }
