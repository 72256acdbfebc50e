// Until the configuration reader is in this tree: the file kind by its last four
// characters, as sound/config.h promises. Weak, so the real one wins wherever it is linked.
#include "sound/config.h"

namespace sound {

__attribute__((weak)) SoundKind KindOfFile(std::string_view file) {
  if (file.size() < 4) return SoundKind::Unknown;
  const std::string_view tail = file.substr(file.size() - 4);
  if (tail == ".wav") return SoundKind::Wave;
  if (tail == ".mp3") return SoundKind::Mp3;
  if (tail == ".m3u") return SoundKind::PlayList;
  return SoundKind::Unknown;
}

}  // namespace sound
