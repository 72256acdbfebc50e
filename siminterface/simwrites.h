// Writing the hub's changes into the simulator: the SimUpdate handler, the simulator-index
// command table (plain values, switches, BCD frequencies and step commands applied to the
// last polled value) and the radio helpers it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace siminterface {

// Frequency bands the helpers accept; anything outside is refused, never written.
// NAV and COM are 4-digit BCD without the leading 1 of the MHz (118.00 is 0x1800), the
// COM's last digit being the 25 kHz channel as the radios show it (136.975 is 0x3697).
inline constexpr int32_t NavBandLow = 800, NavBandHigh = 1795;    // 108.00..117.95 MHz
inline constexpr int32_t ComBandLow = 1800, ComBandHigh = 3697;   // 118.000..136.975 MHz
inline constexpr int32_t AdfBandLow = 1900, AdfBandHigh = 17999;  // 190.0..1799.9 kHz (tenths)
// The range an ADF step clamps into.
inline constexpr int32_t AdfStepLow = 1900, AdfStepHigh = 17500;
// MCP altitude steps stay within 0..this many feet.
inline constexpr int32_t McpAltitudeCeilingFt = 50000;

// Class 1 handler (`length` bytes received). Only SimUpdate (type 2) is acted on; a short,
// foreign-version or damaged message is logged and dropped, entries before a damaged one
// stay applied.
void HandleDataMessages(const uint8_t* message, size_t length);

// One integer entry. False: unknown index, refused value or a failed exchange (all logged).
// While the simulator is not connected nothing is written and the answer is true.
bool ChangeVarDefault(int simIndex, int32_t value);
// One double entry (indexes 20 and 114); the same answers.
bool ChangeVar(int simIndex, double value);

// Five BCD nibbles as a decimal number; nothing when a nibble is above 9 or bits above
// the fifth nibble are set.
std::optional<int32_t> BcdToInt(uint32_t bcd);
// A decimal number as 4 or 5 BCD digits, lowest digit in the lowest nibble; nothing when
// it does not fit.
std::optional<uint16_t> IntToBcd4(int32_t value);
std::optional<uint32_t> IntToBcd5(int32_t value);

// current + delta, wrapped once around the band, written as 4 BCD digits (16 bits) to
// `offset`. False (nothing written) for bad digits or a frequency outside the band.
bool ComRadioStep(uint32_t currentBcd, int32_t delta, uint32_t offset);
bool NavRadioStep(uint32_t currentBcd, int32_t delta, uint32_t offset);
// Receiver 1 or 2, frequency in tenths of kHz within the ADF band.
bool SetAdfFrequency(int receiver, int32_t tenthsKhz);
// Steps the receiver's last polled frequency, clamped into AdfStepLow..AdfStepHigh.
bool AdfStep(int receiver, int32_t deltaTenths);

// Values the hub sets that stay in this program: simulator index 216 (the map scale; the
// traffic thread reads ground traffic only while it is 0) and 162.
int32_t StoredMapScale();
int32_t StoredVar168();

}  // namespace siminterface
