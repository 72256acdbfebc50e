// Any reply of the update server, cut into chunks of a size the input chooses, through the
// tag search and the reading of the number behind it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hub/versioncheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1'000'000) return 0;
  const size_t step = 1 + static_cast<size_t>(data[0]) * 4;
  const char* reply = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;

  // The whole reply at once: the offset is behind the first tag, all of it inside.
  const int whole = hub::FindVersionTag(reply, static_cast<int>(length));
  if (whole != -1) {
    if (whole < 4 || static_cast<size_t>(whole) > length || std::memcmp(reply + whole - 4, "ver ", 4) != 0)
      std::abort();
    for (int pos = 0; pos + 4 < whole; ++pos) {
      if (std::memcmp(reply + pos, "ver ", 4) == 0) std::abort();
    }
  }

  size_t sent = 0;
  bool tagSeen = false;
  const hub::VersionReply answer = hub::ReadVersionReply([&](char* buffer, size_t room) -> long {
    if (tagSeen) std::abort();  // reading goes on after the chunk that held the tag
    if (sent == length) return 0;
    size_t n = step < room ? step : room;
    if (n > length - sent) n = length - sent;
    std::memcpy(buffer, reply + sent, n);
    tagSeen = hub::FindVersionTag(reply + sent, static_cast<int>(n)) >= 0;
    sent += n;
    return static_cast<long>(n);
  });
  if ((answer.end == hub::ReplyEnd::Tag) != tagSeen) std::abort();
  if (answer.end == hub::ReplyEnd::Closed && sent != length) std::abort();
  return 0;
}
