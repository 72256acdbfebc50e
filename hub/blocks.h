// Decoding of the simulator interface's three blocks into catalogue variables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hub {

// Block sizes on the wire (the 36-byte header and 4 zero bytes included).
inline constexpr size_t Block10MessageSize = 360;
inline constexpr size_t Block20MessageSize = 192;
inline constexpr size_t Block30MessageSize = 280;
inline constexpr size_t BlockOffset = 40;  // where the block starts in the message

// Each takes the whole message; one of the wrong length is refused (false, logged).
bool ReadBlock10(const uint8_t* message, size_t length, int priority);
bool ReadBlock20(const uint8_t* message, size_t length, int priority);
bool ReadBlock30(const uint8_t* message, size_t length);

void ApplyEfisSwitches(const uint8_t* record);  // the 10-byte EFIS switch record
void DecodeEfisSelectors(uint8_t selectors, uint8_t buttons);
void ApplyKeyCommand(int keyCode);

}  // namespace hub
