/*
 * Turns the hub's SimUpdate messages into writes to the simulator through FSUIPC.
 * HandleDataMessages checks the header, version and count, then walks the entries. For each one,
 * the live-table type of its index decides whether it is read as an int, sent to ChangeVarDefault,
 * or as a double, sent to ChangeVar. ChangeVarDefault looks the index up in the constant
 * IntActions table and calls that row's apply function. Step commands take their base from the
 * last polled blocks (LastBlock20, LastBlock30), not from a fresh read, and write the result back.
 * Two rows write nothing to the simulator and keep their value in atomics for StoredMapScale and
 * StoredVar168 to read.
 */
#include "siminterface/simwrites.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/messages.h"
#include "common/nodelink.h"
#include "common/registry.h"
#include "siminterface/fsuipc.h"
#include "siminterface/simdata.h"

namespace siminterface {

namespace {

// The hub decodes these fields with the same factors; writes must be their inverse.
constexpr double AltimeterUnit = 0.001845625;                    // inHg per unit at 0x0330
// This constant and McpAltitudeUnitsPerFoot are reciprocals: 10000 ft is 10000 x 19975.2528 =
// 199752528 units, and 199752528 x 5.006e-05 gives back 10000.
constexpr double McpAltitudeFeetPerUnit = 5.00616455078125e-05;  // 1 / (65536 x 0.3048)
constexpr double McpAltitudeUnitsPerFoot = 65536 * 0.3048;
// A whole circle is 65536 units, so 90 degrees is 16384 units and 1 degree is about 182.04 units.
constexpr double McpHeadingUnitsPerDegree = 182.04444444444445;  // 65536 / 360

// Atomic because StoredMapScale may be read from a thread other than the one handling messages.
std::atomic<int32_t> g_MapScale{-1};  // -1: the hub has not sent one yet
// Set only by the row for simulator index 162 (KeepVar168).
std::atomic<int32_t> g_Var168{0};
// Set with exchange, so the unknown-type alarm is sent at most once per program run; the console
// report still repeats for every such message.
std::atomic<bool> g_UnknownTypeAlarmed{false};

// Console and log at once, as the operator watches both.
void Report(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  common::WriteLog(text);
}

// The format attribute lets the compiler check the arguments. vsnprintf cuts the text at 159
// characters, so a longer message is truncated rather than overflowing the buffer.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

template <typename T>
bool Put(uint32_t offset, T value) {
  // The value's bytes are sent exactly as they lie in memory, so T must match the field's width
  // and signedness at the offset.
  static_assert(std::is_trivially_copyable_v<T>);
  return FSUIPCWrite(offset, sizeof value, &value);
}

template <typename T>
std::optional<T> Get(uint32_t offset) {
  T value{};
  // A failed read gives nullopt, so the read-modify-write helpers never build a write on a zero
  // they did not read.
  if (!FSUIPCRead(offset, sizeof value, &value)) return std::nullopt;
  return value;
}

template <typename T, size_t N>
T At(const std::array<uint8_t, N>& block, size_t at) {
  T value{};
  // A field that would reach past the block reads as zero, not as bytes beyond the array. memcpy
  // also avoids unaligned access.
  if (at + sizeof value <= N) std::memcpy(&value, block.data() + at, sizeof value);
  return value;
}

// C++ % keeps the sign of the dividend, so 360 is added before the second %: -5 gives 355, 365
// gives 5, -725 gives 355.
int32_t WrapDegrees(int64_t degrees) { return static_cast<int32_t>(((degrees % 360) + 360) % 360); }

// Step commands send a code; 1..4 pick the step, anything else (a reset of the command
// variable) steps nothing.
std::optional<int32_t> StepFor(int32_t code, const std::array<int32_t, 4>& steps) {
  // Code 0, which is the command variable being reset, gives nullopt. The callers then return true
  // without writing anything.
  if (code < 1 || code > 4) return std::nullopt;
  return steps[static_cast<size_t>(code - 1)];
}
// Code 2 steps +10 degrees (or +1000 ft with FootSteps); code 3 steps -1 degree.
constexpr std::array<int32_t, 4> DegreeSteps = {1, 10, -1, -10};
constexpr std::array<int32_t, 4> FootSteps = {100, 1000, -100, -1000};

struct Band {
  const char* name;
  int32_t low, high;
  // On NAV, 1795 + 5 = 1800 is above the band, and 1800 - 995 gives 805 (108.05). Going down, 800
  // - 5 = 795 gives 795 + 995 = 1790 (117.90).
  int32_t period;  // how far one wrap moves the frequency, as the radios step
};
constexpr Band NavBand = {"NavRadioStep", NavBandLow, NavBandHigh, 995};
constexpr Band ComBand = {"ComRadioStep", ComBandLow, ComBandHigh, 1900};

bool RadioStep(const Band& band, uint32_t currentBcd, int32_t delta, uint32_t offset) {
  const std::optional<int32_t> current = BcdToInt(currentBcd);
  // The base must itself be a valid in-band frequency before any step is applied, so a damaged
  // polled value is never stepped or written.
  if (!current || *current < band.low || *current > band.high) {
    common::WriteLogF("%s() - Invalid frequency 0x%X refused\n", band.name, currentBcd);
    return false;
  }
  int64_t n = int64_t{*current} + delta;
  if (n > band.high) {
    n -= band.period;
  } else if (n < band.low) {
    n += band.period;
  }
  // Only one wrap is made, so a delta larger than the band width is still outside the band here
  // and is refused.
  if (n < band.low || n > band.high) {
    common::WriteLogF("%s() - Step %d from 0x%X leaves the band; refused\n", band.name, delta, currentBcd);
    return false;
  }
  const std::optional<uint16_t> code = IntToBcd4(static_cast<int32_t>(n));
  return code && Put<uint16_t>(offset, *code);
}

struct AdfReceiver {
  uint32_t mainOffset, extensionOffset;  // where the frequency is written
  size_t mainAt, extensionAt;            // where the polled block holds it
};
// Receiver 1 writes 0x034C and 0x0356 and reads Block30 bytes 226 and 228; receiver 2 writes
// 0x02D4 and 0x02D6 and reads bytes 230 and 232.
constexpr std::array<AdfReceiver, 2> AdfReceivers = {{
    {0x034C, 0x0356, 226, 228},
    {0x02D4, 0x02D6, 230, 232},
}};

const AdfReceiver* ReceiverFor(int receiver) {
  if (receiver < 1 || receiver > 2) {
    common::WriteLogF("ADF receiver %d does not exist\n", receiver);
    return nullptr;
  }
  return &AdfReceivers[static_cast<size_t>(receiver - 1)];
}

// Main word: hundreds, tens and units of kHz; extension: tenths in bits 0..3 and the
// thousands digit in the high byte. Main first, as the simulator takes the pair.
bool WriteAdf(const AdfReceiver& r, int32_t tenthsKhz) {
  // Example: 13452 tenths (1345.2 kHz) gives 0x13452. The main word is 0x345, and the extension is
  // 0x2 | 0x100 = 0x0102.
  const std::optional<uint32_t> code = IntToBcd5(tenthsKhz);
  if (!code) return false;
  const auto main = static_cast<uint16_t>((*code >> 4) & 0xFFF);
  const auto extension = static_cast<uint16_t>((*code & 0xF) | ((*code & 0xF0000) >> 8));
  return Put<uint16_t>(r.mainOffset, main) && Put<uint16_t>(r.extensionOffset, extension);
}

// ---- the integer command table ----

struct IntAction;
using IntActionFn = bool (*)(const IntAction&, int32_t value);

// One row per simulator index, which TableIsSound enforces; apply does the write, and the other
// fields are read only by the apply functions that use them.
struct IntAction {
  int16_t simIndex;
  IntActionFn apply;
  uint32_t offset = 0;  // where it writes
  int32_t arg = 0;      // a constant, a step or an ADF receiver
  uint16_t at = 0;      // where the polled block holds the base of a step
  bool local = false;   // kept in this program; no simulator needed
};

// Index 94 is accepted and answers true, but nothing is written.
bool Nothing(const IntAction&, int32_t) { return true; }
bool Value32(const IntAction& a, int32_t v) { return Put<int32_t>(a.offset, v); }
bool Value16(const IntAction& a, int32_t v) { return Put<int16_t>(a.offset, static_cast<int16_t>(v)); }
bool Flag32(const IntAction& a, int32_t v) { return Put<int32_t>(a.offset, v != 0 ? 1 : 0); }
// A zero is accepted but not written, so the field keeps its last nonzero value.
bool NonZero32(const IntAction& a, int32_t v) { return v == 0 || Put<int32_t>(a.offset, v); }
// The incoming value is ignored; the row's constant is written instead (1, 2, 4 or 8 at 0x3123).
bool ConstByte(const IntAction& a, int32_t) { return Put<uint8_t>(a.offset, static_cast<uint8_t>(a.arg)); }
// Any nonzero value becomes 16383, the lever's full travel.
bool GearLever(const IntAction& a, int32_t v) { return Put<int32_t>(a.offset, v == 0 ? 0 : 16383); }

bool VerticalSpeed(const IntAction& a, int32_t v) {
  if (IncomingFlag) {
    // The int16 cast prints the value as it will be written: 40000 prints as -25536.
    std::printf("ChangeVarDefault(1, MCP_VERTSPEED) - Value: %d  IntValue: %d\n", v, static_cast<int16_t>(v));
  }
  return Value16(a, v);
}

bool Approach(const IntAction& a, int32_t v) {
  if (v != 0) return Put<int32_t>(a.offset, v);
  const std::array<uint8_t, 8> zeros{};
  // Zero clears eight bytes from the offset, which is the 32-bit field and the four bytes above
  // it; a nonzero value writes only four.
  return FSUIPCWrite(a.offset, zeros.size(), zeros.data());
}

bool Throttles(const IntAction&, int32_t v) {
  // Every throttle gets the same value, in this order. The loop stops at the first failed write,
  // so later engines may keep their old value.
  for (uint32_t offset : {0x089Au, 0x0932u, 0x09CAu, 0x0A62u}) {
    if (!Put<int16_t>(offset, static_cast<int16_t>(v))) return false;
  }
  return true;
}

bool LandingLights(const IntAction& a, int32_t v) {
  const std::optional<uint16_t> lights = Get<uint16_t>(a.offset);
  if (!lights) return false;
  const auto bit = static_cast<uint16_t>(a.arg);
  // Read-modify-write of one bit, so the other lights in the word keep their state. Only 1 sets
  // the bit; any other value clears it.
  return Put<uint16_t>(a.offset, v == 1 ? (*lights | bit) : (*lights & ~bit));
}

bool Minimums(const IntAction& a, int32_t v) {
  // The field is metres as a double: code 1 raises it by one foot (0.3048 m), code 2 lowers it by
  // one foot, and any other code changes nothing.
  if (v != 1 && v != 2) return true;
  const std::optional<double> metres = Get<double>(a.offset);
  if (!metres) return false;
  return Put<double>(a.offset, *metres + (v == 1 ? 0.3048 : -0.3048));
}

bool Baro(const IntAction& a, int32_t v) {
  if (v != 1 && v != 2) return true;
  const std::optional<uint16_t> baro = Get<uint16_t>(a.offset);
  if (!baro) return false;
  // Each step is 5 units, about 0.0092 inHg; the clamp keeps 0 - 5 at 0 instead of wrapping to
  // 65531.
  return Put<uint16_t>(a.offset, static_cast<uint16_t>(std::clamp(*baro + (v == 1 ? 5 : -5), 0, 0xFFFF)));
}

bool NavFromBlock(const IntAction& a, int32_t) {
  // Row arg is the step in the last BCD digits: 100 is 1 MHz and 5 is 0.05 MHz.
  return NavRadioStep(At<uint16_t>(LastBlock20(), a.at), a.arg, a.offset);
}
bool ComFromBlock(const IntAction& a, int32_t) {
  return ComRadioStep(At<uint16_t>(LastBlock20(), a.at), a.arg, a.offset);
}
// With delta 0 no wrap can happen, so RadioStep only checks the value is a valid in-band frequency
// and writes it; anything else is refused.
bool NavSet(const IntAction& a, int32_t v) { return NavRadioStep(static_cast<uint32_t>(v), 0, a.offset); }
bool ComSet(const IntAction& a, int32_t v) { return ComRadioStep(static_cast<uint32_t>(v), 0, a.offset); }

bool CourseAdjust(const IntAction& a, int32_t v) {
  const std::optional<int32_t> step = StepFor(v, DegreeSteps);
  if (!step) return true;
  // The Block20 base is whole degrees: 355 with code 2 (+10) gives 365, which wraps to 5.
  const int32_t course = WrapDegrees(int64_t{At<uint16_t>(LastBlock20(), a.at)} + *step);
  return Put<uint16_t>(a.offset, static_cast<uint16_t>(course));
}

// The polled base is metres x 65536; steps are feet. Whole feet, so that repeated steps
// do not drift through the conversion.
bool McpAltitudeAdjust(const IntAction& a, int32_t v) {
  const std::optional<int32_t> step = StepFor(v, FootSteps);
  if (!step) return true;
  // Example: base 200000000 units is 10012.33 ft and rounds to 10012; code 2 gives 11012 ft,
  // written as 219967484 units. The 0.33 ft fraction is dropped.
  const double base = At<int32_t>(LastBlock30(), a.at) * McpAltitudeFeetPerUnit;
  const int64_t feet = std::clamp<int64_t>(std::llround(base) + *step, 0, McpAltitudeCeilingFt);
  return Put<int32_t>(a.offset,
                      static_cast<int32_t>(std::llround(static_cast<double>(feet) * McpAltitudeUnitsPerFoot)));
}

// The polled base is in 65536/360 units; steps are degrees.
bool McpHeadingAdjust(const IntAction& a, int32_t v) {
  const std::optional<int32_t> step = StepFor(v, DegreeSteps);
  if (!step) return true;
  // The base is read as int16, so 40000 reads as -25536, which is -140.27 degrees and rounds to
  // -140. Code 1 gives -139, which wraps to 221, written as 40232.
  const double base = At<int16_t>(LastBlock30(), a.at) / McpHeadingUnitsPerDegree;
  const int32_t degrees = WrapDegrees(std::llround(base) + *step);
  return Put<uint16_t>(a.offset, static_cast<uint16_t>(std::lround(degrees * McpHeadingUnitsPerDegree)));
}

bool McpSpeedAdjust(const IntAction& a, int32_t v) {
  const std::optional<int32_t> step = StepFor(v, DegreeSteps);
  if (!step) return true;
  // The base is int16 knots; the clamp keeps 0 - 1 at 0 and 32767 + 10 at 32767.
  const int32_t speed = std::clamp(At<int16_t>(LastBlock30(), a.at) + *step, 0, 0x7FFF);
  return Put<int16_t>(a.offset, static_cast<int16_t>(speed));
}

// The nearest 65536th of a circle, not the one below: truncated, 10 degrees is written as
// 9.9976 and every reader that takes whole degrees sees 9.
bool McpHeadingSet(const IntAction& a, int32_t v) {
  // The wrap comes first, so 360 is written as 0 and -90 as 270 (49152 units).
  return Put<uint16_t>(a.offset, static_cast<uint16_t>(std::lround(WrapDegrees(v) * McpHeadingUnitsPerDegree)));
}

bool McpAltitudeSet(const IntAction& a, int32_t v) {
  // The cast below truncates toward zero: 10000 ft gives 199752727.75 units, written as 199752727,
  // which reads back as 10000.0099 ft.
  const double units = (v + 0.01) * McpAltitudeUnitsPerFoot;  // 0.01: keeps whole feet whole
  // The check keeps the cast to int32 defined; anything beyond about 107500 ft in either direction
  // is refused.
  if (units < std::numeric_limits<int32_t>::min() || units > std::numeric_limits<int32_t>::max()) {
    common::WriteLogF("ChangeVarDefault() - MCP altitude %d ft refused\n", v);
    return false;
  }
  return Put<int32_t>(a.offset, static_cast<int32_t>(units));
}

bool McpSpeedSet(const IntAction& a, int32_t v) {
  return Put<int16_t>(a.offset, static_cast<int16_t>(std::clamp(v, 0, 0x7FFF)));
}

bool AdfSet(const IntAction& a, int32_t v) { return SetAdfFrequency(a.arg, v); }
bool AdfUp(const IntAction& a, int32_t v) { return AdfStep(a.arg, v); }
bool AdfDown(const IntAction& a, int32_t v) {
  // Negating INT32_MIN would overflow, so it is replaced by INT32_MAX; AdfStep clamps the result
  // into the step range either way.
  return AdfStep(a.arg, v == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -v);
}

bool KeepVar168(const IntAction&, int32_t v) {
  // Local row: this runs even while the simulator is disconnected.
  g_Var168 = v;
  return true;
}
bool KeepMapScale(const IntAction&, int32_t v) {
  g_MapScale = v;
  return true;
}

// clang-format off
constexpr IntAction IntActions[] = {
    {16,  LandingLights,     0x0D0C, 4},
    {20,  VerticalSpeed,     0x07F2},
    {21,  Value32,           0x07C8},
    {42,  GearLever,         0x0BE8},
    {52,  Flag32,            0x07DC},
    {53,  Value32,           0x07D0},
    {54,  Value32,           0x07D0},
    {69,  ConstByte,         0x3123, 2},
    {70,  ConstByte,         0x3123, 1},
    {71,  NavFromBlock,      0x0350, 100, 80},
    {73,  NavFromBlock,      0x0350, 5, 80},
    {75,  NavFromBlock,      0x0350, -100, 80},
    {77,  NavFromBlock,      0x0350, -5, 80},
    {72,  NavFromBlock,      0x0352, 100, 82},
    {74,  NavFromBlock,      0x0352, 5, 82},
    {76,  NavFromBlock,      0x0352, -100, 82},
    {78,  NavFromBlock,      0x0352, -5, 82},
    {79,  ConstByte,         0x3123, 8},
    {80,  ConstByte,         0x3123, 4},
    {81,  ComFromBlock,      0x034E, 100, 92},
    {83,  ComFromBlock,      0x034E, 5, 92},
    {85,  ComFromBlock,      0x034E, -100, 92},
    {87,  ComFromBlock,      0x034E, -5, 92},
    {82,  ComFromBlock,      0x3118, 100, 94},
    {84,  ComFromBlock,      0x3118, 5, 94},
    {86,  ComFromBlock,      0x3118, -100, 94},
    {88,  ComFromBlock,      0x3118, -5, 94},
    {89,  Value16,           0x0262},
    {94,  Nothing},
    {95,  Minimums,          0x3428},
    {96,  Baro,              0x0330},
    {97,  CourseAdjust,      0x0C4E, 0, 88},
    {98,  CourseAdjust,      0x0C5E, 0, 90},
    {99,  McpAltitudeAdjust, 0x07D4, 0, 116},
    {100, McpHeadingAdjust,  0x07CC, 0, 216},
    {101, McpSpeedAdjust,    0x07E2, 0, 212},
    {102, Approach,          0x07FC},
    {103, Value32,           0x07C4},
    {108, NavSet,            0x311E},
    {109, NavSet,            0x3120},
    {110, ComSet,            0x311A},
    {111, ComSet,            0x311C},
    {112, Value16,           0x0C4E},
    {113, Value16,           0x0C5E},
    {116, McpHeadingSet,     0x07CC},
    {117, McpAltitudeSet,    0x07D4},
    {118, McpSpeedSet,       0x07E2},
    {162, KeepVar168,        0, 0, 0, true},
    {164, Flag32,            0x2EE0},
    {165, Value32,           0x07BC},
    {166, Value16,           0x0350},
    {167, Value16,           0x0352},
    {175, Throttles},
    {176, AdfSet,            0, 1},
    {177, AdfSet,            0, 2},
    {180, AdfUp,             0, 1},
    {181, AdfUp,             0, 2},
    {182, AdfDown,           0, 1},
    {183, AdfDown,           0, 2},
    {184, Value32,           0x0810},
    {212, NonZero32,         0x07BC},
    {216, KeepMapScale,      0, 0, 0, true},
};
// clang-format on

constexpr bool TableIsSound() {
  // Checked at compile time. A duplicate index would otherwise leave the later row unreachable,
  // because ChangeVarDefault uses the first match.
  for (size_t i = 0; i < std::size(IntActions); ++i) {
    if (IntActions[i].simIndex < 0 || IntActions[i].simIndex >= common::MAX_FSXS) return false;
    if (size_t{IntActions[i].at} + 4 > Block30Size) return false;  // Block20 bases lie lower still
    for (size_t j = i + 1; j < std::size(IntActions); ++j) {
      if (IntActions[i].simIndex == IntActions[j].simIndex) return false;
    }
  }
  return true;
}
static_assert(TableIsSound(), "one row per simulator index, bases inside the blocks");

void ReportUnknownIndex(int simIndex) {
  // The unknown index is sent to the alarm, shown on the console and written to the log; it also
  // goes to the syslog when IncomingFlag is set.
  const std::string text = Format("A: bool/int Unknown index: %d", simIndex);
  common::SendAlarmText(common::AlarmBadMessage, text);
  Report(text + "\n");
  if (IncomingFlag) SendSysLog(text + "\n");
}

// ---- SimUpdate parsing ----

// A header-level fault: logged with the header, the whole message dropped.
void DropMessage(const common::MsgHeader& h, const std::string& why) {
  common::WriteLog("HandleDataMsgs() - " + why + "; message dropped\n");
  common::LogMsgHeader(h, "HandleDataMsgs");
}

}  // namespace

std::optional<int32_t> BcdToInt(uint32_t bcd) {
  // Any bit above the fifth nibble is refused. The loop reads the nibbles from the highest down:
  // 0x1130 gives 1130, and 0x1A00 is refused at the A.
  if (bcd >> 20) return std::nullopt;
  int32_t n = 0;
  for (int shift = 16; shift >= 0; shift -= 4) {
    const uint32_t digit = (bcd >> shift) & 0xF;
    if (digit > 9) return std::nullopt;
    n = n * 10 + static_cast<int32_t>(digit);
  }
  return n;
}

std::optional<uint32_t> IntToBcd5(int32_t value) {
  if (value < 0 || value > 99999) return std::nullopt;
  uint32_t code = 0;
  // Lowest digit first, one nibble per digit: 13452 gives 0x13452, and 278 gives 0x00278.
  for (int shift = 0; shift < 20; shift += 4, value /= 10) code |= static_cast<uint32_t>(value % 10) << shift;
  return code;
}

std::optional<uint16_t> IntToBcd4(int32_t value) {
  if (value < 0 || value > 9999) return std::nullopt;
  // Any value in 0..9999 passes IntToBcd5's range check, so the dereference always has a value.
  // Its fifth nibble is 0, so the 16-bit cast loses nothing.
  return static_cast<uint16_t>(*IntToBcd5(value));
}

bool ComRadioStep(uint32_t currentBcd, int32_t delta, uint32_t offset) {
  return RadioStep(ComBand, currentBcd, delta, offset);
}

bool NavRadioStep(uint32_t currentBcd, int32_t delta, uint32_t offset) {
  return RadioStep(NavBand, currentBcd, delta, offset);
}

bool SetAdfFrequency(int receiver, int32_t tenthsKhz) {
  const AdfReceiver* r = ReceiverFor(receiver);
  if (!r) return false;
  // The receiver number is checked before the frequency, so a bad receiver is logged as that,
  // whatever the frequency.
  if (tenthsKhz < AdfBandLow || tenthsKhz > AdfBandHigh) {
    common::WriteLogF("SetAdfFrequency() - ADF%d frequency %d refused\n", receiver, tenthsKhz);
    return false;
  }
  return WriteAdf(*r, tenthsKhz);
}

bool AdfStep(int receiver, int32_t deltaTenths) {
  const AdfReceiver* r = ReceiverFor(receiver);
  if (!r) return false;
  const auto block = LastBlock30();
  const auto main = At<uint16_t>(block, r->mainAt);
  const auto extension = At<uint16_t>(block, r->extensionAt);
  const std::optional<int32_t> units = BcdToInt(main);
  // The extension's high byte is the thousands digit and its low nibble is the tenths; the middle
  // bits are ignored.
  const uint32_t thousands = extension >> 8, tenths = extension & 0xF;
  if (!units || thousands > 9 || tenths > 9) {
    common::WriteLogF("AdfStep() - ADF%d holds 0x%04X/0x%04X, not a frequency; refused\n", receiver, main, extension);
    return false;
  }
  // Example: main 0x0345 and extension 0x0102 give 3450 + 10000 + 2 = 13452 tenths. The int64 sum
  // cannot overflow for any int32 delta before the clamp into 1900..17500.
  const int64_t current = int64_t{*units} * 10 + int64_t{thousands} * 10000 + tenths;
  return WriteAdf(*r, static_cast<int32_t>(std::clamp<int64_t>(current + deltaTenths, AdfStepLow, AdfStepHigh)));
}

int32_t StoredMapScale() { return g_MapScale; }
int32_t StoredVar168() { return g_Var168; }

bool ChangeVarDefault(int simIndex, int32_t value) {
  // A linear search; the table holds unique indexes, so the first match is the only one.
  const auto* action = std::ranges::find(IntActions, simIndex, &IntAction::simIndex);
  if (action == std::end(IntActions)) {
    ReportUnknownIndex(simIndex);
    return false;
  }
  // Rows that write to the simulator report success while it is disconnected, so the caller does
  // not log the message header for them.
  if (!action->local && !IsSimConnected()) return true;
  return action->apply(*action, value);
}

bool ChangeVar(int simIndex, double value) {
  // While disconnected, every index answers true, even ones this switch does not know.
  if (!IsSimConnected()) return true;
  // Both land in 16-bit fields; a value outside them (or not a number) is refused.
  const auto fits16 = [](double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; };
  switch (simIndex) {
    case 20:
      if (!fits16(value, -32768.0, 32767.0)) break;
      return Put<int16_t>(0x07F2, static_cast<int16_t>(value));
    case 114: {
      // The hub reads this field x AltimeterUnit, so the setting goes back divided by it.
      const double units = std::round(value / AltimeterUnit);
      if (!fits16(units, 0.0, 65535.0)) break;
      return Put<uint16_t>(0x0330, static_cast<uint16_t>(units));
    }
    default:
      Report(Format("ChangeVar(A: double) - Unknown Index: %d  Val: %f\n", simIndex, value));
      return false;
  }
  common::WriteLogF("ChangeVar() - Index: %d  Val: %f out of range; refused\n", simIndex, value);
  return false;
}

void HandleDataMessages(const uint8_t* message, size_t length) {
  if (!message || length < sizeof(common::MsgHeader)) {
    common::WriteLogF("HandleDataMsgs() - Short message of %zu bytes dropped\n", message ? length : 0);
    return;
  }
  common::MsgHeader h;
  std::memcpy(&h, message, sizeof h);
  if (h.MsgClass != common::MsgClassData) {
    DropMessage(h, Format("Not a data message (class %d)", h.MsgClass));
    return;
  }
  if (h.MsgType != common::MsgTypeSimUpdate) {
    Report(Format("HandleDataMsgs() - Unknown MSG_TYPE: %d\n", h.MsgType));
    if (!g_UnknownTypeAlarmed.exchange(true)) {
      common::SendAlarmText(common::AlarmFault, Format("Unknown MSG_TYPE: %d", h.MsgType));
    }
    common::LogMsgHeader(h, "HandleDataMessages(Msg Type");
    return;
  }
  // A foreign version is dropped, not a reason to restart: the next hub may speak ours.
  if (!common::ValidateMsgVersion(h, "HandleDataMsgs")) {
    Report("HandleDataMsgs(SIM IN) - Invalid message received\n");
    common::LogMsgHeader(h, "HandleDataMsgs(SIM IN)");
    return;
  }
  constexpr size_t SmallestEntry = 8;  // index and an integer
  const size_t payload = length - sizeof h;
  // Every entry takes at least 8 bytes: a 20-byte payload allows at most 2 entries. Double entries
  // take 12 bytes, so each read below still checks the bytes left.
  if (h.Count < 0 || static_cast<size_t>(h.Count) > payload / SmallestEntry) {
    DropMessage(h, Format("Count %d does not fit %zu bytes", h.Count, payload));
    return;
  }

  size_t at = sizeof h;
  for (int32_t entry = 0; entry < h.Count; ++entry) {
    int32_t simIndex;
    // at never passes length, because each advance follows a check that enough bytes remain, so
    // this subtraction cannot underflow.
    if (length - at < sizeof simIndex) {
      DropMessage(h, Format("Entry %d cut short", entry));
      return;
    }
    std::memcpy(&simIndex, message + at, sizeof simIndex);
    at += sizeof simIndex;
    // An index with no used mapping row gives no type and so no width; the rest of the message
    // cannot be parsed, and it is dropped.
    if (simIndex < 0 || simIndex >= common::MAX_FSXS || !common::SimIndexMap[static_cast<size_t>(simIndex)].Used) {
      DropMessage(h, Format("Entry %d: simulator index %d unknown", entry, simIndex));
      return;
    }
    const int32_t row = common::SimIndexMap[static_cast<size_t>(simIndex)].Index;
    // A mapped row outside the live table gives VarTypeNone and ends in the unhandled branch
    // below.
    const int32_t type = row >= 0 && row < common::NODE_TABLE_SIZE ? common::LiveTable[static_cast<size_t>(row)].Type
                                                                   : common::VarTypeNone;
    // The hub sizes each value by its row's type, so the same decides the width here.
    if (type == common::VarTypeInt) {
      int32_t value;
      if (length - at < sizeof value) {
        DropMessage(h, Format("Entry %d cut short", entry));
        return;
      }
      std::memcpy(&value, message + at, sizeof value);
      at += sizeof value;
      // A refused or failed single entry is only logged, and parsing goes on with the next entry.
      if (!ChangeVarDefault(simIndex, value)) common::LogMsgHeader(h, "HandleDataMessages(int)");
    } else if (type == common::VarTypeDouble) {
      double value;
      if (length - at < sizeof value) {
        DropMessage(h, Format("Entry %d cut short", entry));
        return;
      }
      std::memcpy(&value, message + at, sizeof value);
      at += sizeof value;
      if (!ChangeVar(simIndex, value)) common::LogMsgHeader(h, "HandleDataMessages(double)");
    } else {
      Report(Format("Index: %d  Unhandled vartype: %d\n", simIndex, type));
      common::LogMsgHeader(h, "HandleDataMessages(VarType)");
      // With no known width the next entry's start is unknown, so the remaining entries are
      // abandoned.
      return;
    }
  }
}

}  // namespace siminterface
