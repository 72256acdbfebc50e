// soundgen NAME FILE: writes the tone NAME ("horn" or "annun") as a wave file.
#include <cstdio>

#include "tools/soundgen/soundgen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: soundgen horn|annun FILE\n");
    return 2;
  }
  const std::vector<int16_t> samples = soundgen::Tone(argv[1]);
  if (samples.empty()) {
    std::fprintf(stderr, "soundgen: unknown tone %s\n", argv[1]);
    return 2;
  }
  if (!soundgen::WriteFileAtomically(argv[2], soundgen::PcmWav(samples))) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
