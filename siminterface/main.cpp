/*
 * Passes the command line to OrvaneMain and returns whatever it returns.
 */
#include "siminterface/shell.h"

int main(int argc, char** argv) { return siminterface::OrvaneMain(argc, argv); }
