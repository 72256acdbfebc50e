// panelbridge: joins the hardware panels (autopilot, EFIS, radio and annunciator panels) to
// the suite as node 21.
#include "panels/program.h"

int main(int argc, char** argv) { return panels::RunPanelbridge(argc, argv); }
