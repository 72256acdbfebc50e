// A child copy for the tests: RunChild with a configuration from the environment, as the
// program would start it. CHIMEBOX_TEST_PLAYER names the player (unset: none) and
// CHIMEBOX_TEST_SOUNDS the sound folder (unset: the working directory).
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sound/children.h"

int main(int argc, char** argv) {
  sound::Config cfg;
  if (const char* player = std::getenv("CHIMEBOX_TEST_PLAYER")) cfg.Player = player;
  std::string folder;
  if (const char* sounds = std::getenv("CHIMEBOX_TEST_SOUNDS")) {
    folder = sounds;
  } else {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) folder = cwd;
  }
  return sound::RunChild(argc, argv, folder, cfg);
}
