// routepad: the control display unit, node 24 of the suite.
#include "cdu/program.h"

int main(int argc, char** argv) { return cdu::Run(argc, argv); }
