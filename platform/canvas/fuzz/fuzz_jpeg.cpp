// Any bytes as a JPEG, under a small pixel limit so that memory stays bounded: either an
// image of the size its header gave within the limit, or a refusal with its reason.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/canvas/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::int64_t kLimit = 4 * 1024 * 1024;
  std::string why;
  const platform::canvas::Image image = platform::canvas::DecodeJpeg(std::span(data, size), why, kLimit);
  if (image.Empty() == why.empty()) __builtin_trap();
  if (!image.Empty()) {
    if (std::int64_t(image.Width()) * image.Height() > kLimit) __builtin_trap();
    // Touch the last pixel: the whole surface must be there.
    platform::canvas::PixelAt(image, image.Width() - 1, image.Height() - 1);
  }
  return 0;
}
