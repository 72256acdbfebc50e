// The simulator interface program: its command line, parameter file "Orvane.cfg", console
// keys, the once-a-second connect loop and the restart chain.
#pragma once

#include <cstdint>
#include <string>

namespace siminterface {

struct OrvaneConfig {
  uint16_t port = 9030;
  std::string ipaddress;
  std::string ipmask;
  bool remote = false;
  uint8_t qelkey = 9;  // tab; 0 with "none"
  int udpinterval = 50;
  int udpwait = 100;
  bool activateoffset = false;
  bool debugoffset = false;
  int joystick = 0;
  int toga = 0;
  int iarange = 30;
  bool debugIncoming = false;
  bool debugKeys = false;
};
extern OrvaneConfig Config;

// Reads "Orvane.cfg" (configuration folder, else the working directory) into Config.
// False when there is no file.
bool ReadConfig();

// The restart count of this copy (from "-rx N").
int RestartCount();

// The program: start-up, threads, connect loop; returns the exit code.
int OrvaneMain(int argc, char** argv);

}  // namespace siminterface
