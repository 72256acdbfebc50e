/*
 * Drives the simulated panels from outside the library. It parses panel counts and resets and
 * inspects the shared State. Turning knobs and pressing switches each build one controls struct
 * and hand it to Deliver. Text commands from the control socket are parsed into those same calls
 * and answered with one line. A server thread, started by StartControl and told to stop through an
 * eventfd, accepts local connections, splits their input into lines and answers each through
 * HandleControl, then removes its socket file when it ends.
 */
#include "platform/gfdev/simulated.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

#include "platform/gfdev/state.h"

namespace platform::gfdev::detail {
namespace {

// Limits on outside input: MaxCountsText for the counts text or file, MaxLine for one control
// line, MaxWords per line and MaxPeers for open control connections.
constexpr size_t MaxCountsText = 1024;
constexpr size_t MaxLine = 512;
constexpr size_t MaxWords = 8;
constexpr size_t MaxPeers = 16;

}  // namespace
}  // namespace platform::gfdev::detail

namespace platform::gfdev::sim {

using detail::Hex32;
using detail::MaxCountsText;
using detail::MaxLine;
using detail::MaxWords;
using detail::Shared;
using detail::State;
using detail::Valid;

namespace {

// The largest count accepted, and one past the largest unit number a command may name.
constexpr int MaxCount = detail::MaxUnits;

// The words of `text` split at any of `separators`; false when there are more than `most`.
bool Words(std::string_view text, std::string_view separators, size_t most, std::vector<std::string_view>& out) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t first = text.find_first_not_of(separators, at);
    if (first == std::string_view::npos) break;
    const size_t end = std::min(text.find_first_of(separators, first), text.size());
    // Checked only when another word is found, so exactly `most` words pass. Words are appended to
    // out, which is not cleared. For example, "  a\tb " split at " \t" gives a and b.
    if (out.size() == most) return false;
    out.push_back(text.substr(first, end - first));
    at = end;
  }
  return true;
}

// A whole number filling the word: decimal with an optional '-', or "0x" hex; within lo..hi.
std::optional<int64_t> Number(std::string_view word, int64_t lo, int64_t hi) {
  // Twelve characters hold every value asked for here and keep the sum far from overflow.
  if (word.empty() || word.size() > 12) return std::nullopt;
  size_t at = 0;
  int base = 10;
  bool negative = false;
  // A sign is taken only before decimal digits, so "-0x10" fails on the x. "0x" alone is read as
  // decimal and also fails on the x.
  if (word[0] == '-') {
    negative = true;
    at = 1;
  } else if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    at = 2;
  }
  // Rejects a lone "-" or a word with nothing after its prefix.
  if (at == word.size()) return std::nullopt;
  int64_t value = 0;
  for (; at < word.size(); ++at) {
    const char c = word[at];
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // For example, "0xff" gives 15*16+15 = 255, and "-42" gives 42 and is then negated.
    value = value * base + digit;
  }
  if (negative) value = -value;
  // Bounds are checked after the sign, so -32768 passes INT16_MIN..INT16_MAX and 65536 fails a
  // 0..UINT16_MAX range.
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

}  // namespace

// Accepts up to four key=value words in any order, each key at most once. Keys not given keep
// Counts' defaults, so empty text is accepted. For example, "efis=2 mcp=1" sets those two counts,
// while "mcp=1 mcp=2", "mcp=007" and "mcp" are refused.
std::optional<Counts> ParseCounts(const std::string& text) {
  static constexpr std::array<std::pair<std::string_view, uint16_t Counts::*>, 4> Keys = {
      {{"mcp", &Counts::mcp}, {"efis", &Counts::efis}, {"gf166", &Counts::gf166}, {"wcp", &Counts::wcp}}};
  if (text.size() > MaxCountsText) return std::nullopt;
  std::vector<std::string_view> words;
  if (!Words(text, " \t\r\n", Keys.size(), words)) return std::nullopt;
  Counts counts;
  std::array<bool, Keys.size()> seen{};
  for (const std::string_view word : words) {
    const size_t equals = word.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view digits = word.substr(equals + 1);
    const auto key =
        std::find_if(Keys.begin(), Keys.end(), [&](const auto& k) { return k.first == word.substr(0, equals); });
    if (key == Keys.end() || seen[key - Keys.begin()]) return std::nullopt;
    // Only one or two decimal digits are allowed, so stoi cannot throw. A value above MaxCount is
    // refused, not clamped.
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const int value = std::stoi(std::string(digits));
    if (value > MaxCount) return std::nullopt;
    seen[key - Keys.begin()] = true;
    counts.*(key->second) = static_cast<uint16_t>(value);
  }
  return counts;
}

// Stops the library, then replaces the whole simulation. Counts are clamped to MaxCount and marked
// as set, so the next GFDev_Init keeps them instead of reading the environment. The library stays
// stopped, with no callback, until GFDev_Init and GFDev_RegisterInputCallback are called again.
void Reset(const Counts& counts) {
  std::lock_guard life(detail::Lifecycle());
  detail::StopAll();
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  const auto bounded = [](uint16_t n) { return std::min<uint16_t>(n, MaxCount); };
  s.counts = {bounded(counts.mcp), bounded(counts.efis), bounded(counts.gf166), bounded(counts.wcp)};
  s.countsSet = true;
  s.mcp = {};
  s.efis = {};
  s.gf166 = {};
  s.wcp = {};
  s.log.clear();
  s.callback = nullptr;
  s.initialised = false;
  s.terminated = false;
}

// Returns a copy taken under the lock; like Gf166 and Wcp, it gives a default-constructed value
// for a unit outside the count instead of failing.
McpShown Mcp(int unit) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return Valid(unit, s.counts.mcp) ? s.mcp[unit].shown : McpShown{};
}

Gf166Shown Gf166(int unit) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return Valid(unit, s.counts.gf166) ? s.gf166[unit] : Gf166Shown{};
}

WcpShown Wcp(int unit) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return Valid(unit, s.counts.wcp) ? s.wcp[unit] : WcpShown{};
}

// Oldest line first, copied so the caller can read it without holding the lock.
std::vector<std::string> OutputLog() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return {s.log.begin(), s.log.end()};
}

bool Initialised() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return s.initialised;
}

bool Terminated() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return s.terminated;
}

namespace {

// True when steps fits int16_t, the width the controls structs carry; it is checked before each
// narrowing cast.
bool Steps(int steps) { return steps >= INT16_MIN && steps <= INT16_MAX; }

}  // namespace

// The event carries the steps on this one encoder, zero on the others, plus the held switches. It
// blocks until the callback has returned, unless called from inside it.
bool TurnMcp(int unit, int encoder, int steps) {
  if (encoder < 0 || encoder >= 6 || !Steps(steps)) return false;
  State& s = Shared();
  std::unique_lock lock(s.mutex);
  if (!Valid(unit, s.counts.mcp)) return false;
  MCPProControls controls;
  controls.encoders[encoder] = static_cast<int16_t>(steps);
  controls.switches = s.mcp[unit].held;
  return detail::Deliver(lock, {DeviceMCPPro, unit, controls});
}

// Held bits change before delivery and stay changed even when Deliver refuses because the library
// is stopped or has no callback.
bool SetMcpSwitch(int unit, uint32_t bits, bool on) {
  State& s = Shared();
  std::unique_lock lock(s.mutex);
  if (!Valid(unit, s.counts.mcp)) return false;
  uint32_t& held = s.mcp[unit].held;
  held = on ? held | bits : held & ~bits;
  MCPProControls controls;
  controls.switches = held;
  return detail::Deliver(lock, {DeviceMCPPro, unit, controls});
}

// The bits join this one event only. Held is unchanged, so later events and
// GFMCPPro_GetControlVals show them released.
bool PressMcp(int unit, uint32_t bits) {
  State& s = Shared();
  std::unique_lock lock(s.mutex);
  if (!Valid(unit, s.counts.mcp)) return false;
  MCPProControls controls;
  controls.switches = s.mcp[unit].held | bits;
  return detail::Deliver(lock, {DeviceMCPPro, unit, controls});
}

namespace {

// One EFIS event: the held switches, the selector and what this event adds.
bool EfisEvent(int unit, int16_t dh, int16_t baro, uint16_t pressed) {
  State& s = Shared();
  std::unique_lock lock(s.mutex);
  if (!Valid(unit, s.counts.efis)) return false;
  EFISControls controls;
  controls.dhKnob = dh;
  controls.baroKnob = baro;
  // Pressed bits are OR-ed with the held word for this event only.
  controls.switches = static_cast<uint16_t>(s.efis[unit].held | pressed);
  controls.selector = s.efis[unit].selector;
  return detail::Deliver(lock, {DeviceEFIS, unit, controls});
}

}  // namespace

bool TurnEfis(int unit, bool baroKnob, int steps) {
  if (!Steps(steps)) return false;
  const auto step = static_cast<int16_t>(steps);
  return baroKnob ? EfisEvent(unit, 0, step, 0) : EfisEvent(unit, step, 0, 0);
}

// Replaces the held word outright, unlike SetMcpSwitch, which sets or clears the given bits. The
// lock is dropped before EfisEvent, which takes it again and checks the unit again.
bool SetEfisSwitches(int unit, uint16_t held) {
  {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    if (!Valid(unit, s.counts.efis)) return false;
    s.efis[unit].held = held;
  }
  return EfisEvent(unit, 0, 0, 0);
}

bool PressEfis(int unit, uint16_t bits) { return EfisEvent(unit, 0, 0, bits); }

bool SetEfisSelector(int unit, int range, int mode) {
  if (range < 0 || range > 6 || mode < 0 || mode > 3) return false;
  {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    if (!Valid(unit, s.counts.efis)) return false;
    // Range goes in the high nibble and mode in the low one, so range 3 and mode 2 give 0x32.
    s.efis[unit].selector = static_cast<uint8_t>(range << 4 | mode);
  }
  return EfisEvent(unit, 0, 0, 0);
}

// The event code is passed through as given, 0..255, together with both knobs' steps.
bool Gf166Event(int unit, int event, int outer, int inner) {
  if (event < 0 || event > 0xff || !Steps(outer) || !Steps(inner)) return false;
  State& s = Shared();
  std::unique_lock lock(s.mutex);
  if (!Valid(unit, s.counts.gf166)) return false;
  GF166Controls controls;
  controls.event = static_cast<uint8_t>(event);
  controls.outer = static_cast<int16_t>(outer);
  controls.inner = static_cast<int16_t>(inner);
  return detail::Deliver(lock, {DeviceGF166, unit, controls});
}

// The WCP has no held state, so the buttons exist only in this event.
bool PressWcp(int unit, uint32_t buttons) {
  State& s = Shared();
  std::unique_lock lock(s.mutex);
  if (!Valid(unit, s.counts.wcp)) return false;
  WCPControls controls;
  controls.buttons = buttons;
  return detail::Deliver(lock, {DeviceWCP, unit, controls});
}

// ---------------------------------------------------------------------------------------------
// The control socket's commands.

namespace {

// Listed in the order of MCPProControls::encoders, so a name's index is its encoder number.
constexpr std::array<std::string_view, 6> EncoderNames = {"course-left", "speed", "heading",
                                                          "altitude",    "vs",    "course-right"};
constexpr const char* NotDelivered =
    "error: not delivered: no program takes panel input yet (the panel bridge takes it once it logs \"Panels ready\"), "
    "or the panel library is not running";

// A word of the input echoed in an answer: quoted, and cut to its first characters, so that
// an answer stays one short line however long or binary the word was.
std::string Quoted(std::string_view word) {
  constexpr size_t MaxEchoed = 40;
  // A 100-byte word, for example, echoes its first 40 bytes, quoted and escaped, followed by
  // "...".
  if (word.size() <= MaxEchoed) return detail::Quote(std::string(word));
  return detail::Quote(std::string(word.substr(0, MaxEchoed))) + "...";
}

// The unit word of a command for `kind`, checked against its count.
std::optional<int> UnitOf(std::string_view word, const char* kind, uint16_t count, std::string& error) {
  // A number outside 0..MaxCount-1 and a unit at or past the current count give the same error.
  // With two units, "2" answers no mcp unit "2" (there are 2).
  const auto unit = Number(word, 0, MaxCount - 1);
  if (!unit || *unit >= count) {
    error = std::string("error: no ") + kind + " unit " + Quoted(word) + " (there are " + std::to_string(count) + ")";
    return std::nullopt;
  }
  return static_cast<int>(*unit);
}

// A snapshot only; the input functions check the unit again under the lock, since counts can
// change in between.
Counts CurrentCounts() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return s.counts;
}

// Every refusal by the input functions maps to this one message, whether the unit check, the
// library state or a missing callback caused it.
std::string Delivered(bool ok) { return ok ? "ok" : NotDelivered; }

std::string Usage(const char* text) { return std::string("error: usage: ") + text; }

std::string McpCommand(const std::vector<std::string_view>& w) {
  std::string error;
  if (w.size() < 3) return Usage("mcp UNIT turn ENCODER STEPS | switch BITS on|off | press BITS");
  // The unit is checked before the action word, so a bad unit is reported even when the action is
  // also unknown.
  const auto unit = UnitOf(w[1], "mcp", CurrentCounts().mcp, error);
  if (!unit) return error;
  if (w[2] == "turn") {
    if (w.size() != 5) return Usage("mcp UNIT turn ENCODER STEPS");
    std::optional<int64_t> encoder;
    for (size_t i = 0; i < EncoderNames.size(); ++i) {
      if (w[3] == EncoderNames[i]) encoder = static_cast<int64_t>(i);
    }
    // A name is tried first and then a number 0..5, so "heading" and "2" name the same encoder.
    if (!encoder) encoder = Number(w[3], 0, 5);
    if (!encoder) return "error: no encoder " + Quoted(w[3]);
    const auto steps = Number(w[4], INT16_MIN, INT16_MAX);
    if (!steps) return "error: bad steps " + Quoted(w[4]);
    return Delivered(TurnMcp(*unit, static_cast<int>(*encoder), static_cast<int>(*steps)));
  }
  if (w[2] == "switch") {
    if (w.size() != 5 || (w[4] != "on" && w[4] != "off")) return Usage("mcp UNIT switch BITS on|off");
    // Takes decimal or 0x hex up to 0xffffffff, and both forms fit within Number's twelve
    // characters.
    const auto bits = Number(w[3], 0, UINT32_MAX);
    if (!bits) return "error: bad bits " + Quoted(w[3]);
    return Delivered(SetMcpSwitch(*unit, static_cast<uint32_t>(*bits), w[4] == "on"));
  }
  if (w[2] == "press") {
    if (w.size() != 4) return Usage("mcp UNIT press BITS");
    const auto bits = Number(w[3], 0, UINT32_MAX);
    if (!bits) return "error: bad bits " + Quoted(w[3]);
    return Delivered(PressMcp(*unit, static_cast<uint32_t>(*bits)));
  }
  return "error: unknown mcp action " + Quoted(w[2]);
}

std::string EfisCommand(const std::vector<std::string_view>& w) {
  std::string error;
  if (w.size() < 3) {
    return Usage("efis UNIT dh STEPS | baro STEPS | switches BITS | press BITS | selector RANGE MODE");
  }
  const auto unit = UnitOf(w[1], "efis", CurrentCounts().efis, error);
  if (!unit) return error;
  if (w[2] == "dh" || w[2] == "baro") {
    if (w.size() != 4) return Usage("efis UNIT dh|baro STEPS");
    const auto steps = Number(w[3], INT16_MIN, INT16_MAX);
    if (!steps) return "error: bad steps " + Quoted(w[3]);
    return Delivered(TurnEfis(*unit, w[2] == "baro", static_cast<int>(*steps)));
  }
  // switches replaces the held word, while press adds bits to one event only.
  if (w[2] == "switches" || w[2] == "press") {
    if (w.size() != 4) return Usage("efis UNIT switches|press BITS");
    const auto bits = Number(w[3], 0, UINT16_MAX);
    if (!bits) return "error: bad bits " + Quoted(w[3]);
    const auto word = static_cast<uint16_t>(*bits);
    return Delivered(w[2] == "press" ? PressEfis(*unit, word) : SetEfisSwitches(*unit, word));
  }
  if (w[2] == "selector") {
    if (w.size() != 5) return Usage("efis UNIT selector RANGE MODE");
    // Both words are parsed before either error is given, and a bad range is reported first.
    const auto range = Number(w[3], 0, 6);
    const auto mode = Number(w[4], 0, 3);
    if (!range) return "error: bad range " + Quoted(w[3]) + " (0..6)";
    if (!mode) return "error: bad mode " + Quoted(w[4]) + " (0..3)";
    return Delivered(SetEfisSelector(*unit, static_cast<int>(*range), static_cast<int>(*mode)));
  }
  return "error: unknown efis action " + Quoted(w[2]);
}

std::string RadioCommand(const std::vector<std::string_view>& w) {
  std::string error;
  if (w.size() < 3) return Usage("radio UNIT event E [OUTER INNER] | tune OUTER INNER");
  const auto unit = UnitOf(w[1], "radio", CurrentCounts().gf166, error);
  if (!unit) return error;
  std::optional<int64_t> event;
  // Index 0 is always the command word, so 0 can safely mean there are no knob words.
  size_t knobs = 0;  // index of the OUTER word, 0 for none
  if (w[2] == "event") {
    if (w.size() != 4 && w.size() != 6) return Usage("radio UNIT event E [OUTER INNER]");
    event = Number(w[3], 0, 0xff);
    if (!event) return "error: bad event " + Quoted(w[3]);
    // event E alone sends zero knob steps; with OUTER and INNER, those are words 4 and 5.
    knobs = w.size() == 6 ? 4 : 0;
  } else if (w[2] == "tune") {
    if (w.size() != 5) return Usage("radio UNIT tune OUTER INNER");
    event = 0;
    // tune is event 0 with its knob words at 3 and 4.
    knobs = 3;
  } else {
    return "error: unknown radio action " + Quoted(w[2]);
  }
  int64_t outer = 0, inner = 0;
  if (knobs) {
    const auto o = Number(w[knobs], INT16_MIN, INT16_MAX);
    const auto i = Number(w[knobs + 1], INT16_MIN, INT16_MAX);
    if (!o) return "error: bad steps " + Quoted(w[knobs]);
    if (!i) return "error: bad steps " + Quoted(w[knobs + 1]);
    outer = *o;
    inner = *i;
  }
  return Delivered(Gf166Event(*unit, static_cast<int>(*event), static_cast<int>(outer), static_cast<int>(inner)));
}

std::string WcpCommand(const std::vector<std::string_view>& w) {
  std::string error;
  // The shape of the command is checked before the unit, unlike in the other commands.
  if (w.size() != 4 || w[2] != "press") return Usage("wcp UNIT press BITS");
  const auto unit = UnitOf(w[1], "wcp", CurrentCounts().wcp, error);
  if (!unit) return error;
  const auto bits = Number(w[3], 0, UINT32_MAX);
  if (!bits) return "error: bad bits " + Quoted(w[3]);
  return Delivered(PressWcp(*unit, static_cast<uint32_t>(*bits)));
}

std::string ShowCommand(const std::vector<std::string_view>& w) {
  if (w.size() != 3) return Usage("show mcp|radio|wcp UNIT");
  std::string error;
  // One snapshot of the counts serves all the unit checks below.
  const Counts counts = CurrentCounts();
  if (w[1] == "mcp") {
    const auto unit = UnitOf(w[2], "mcp", counts.mcp, error);
    if (!unit) return error;
    const McpShown shown = Mcp(*unit);
    std::string out;
    for (size_t i = 0; i < shown.displays.size(); ++i) {
      // Appended piece by piece: GCC 12 warns, wrongly, on a literal + string in a loop.
      out += static_cast<char>('A' + i);
      out += '=';
      out += detail::Quote(shown.displays[i]);
      out += ' ';
    }
    // Each display is shown as its letter and quoted text, followed by the indicator mask in hex.
    return out + "indicators=" + Hex32(shown.indicators);
  }
  if (w[1] == "radio") {
    const auto unit = UnitOf(w[2], "radio", counts.gf166, error);
    if (!unit) return error;
    const Gf166Shown shown = Gf166(*unit);
    return "left=" + detail::Quote(shown.left) + " right=" + detail::Quote(shown.right) +
           " indicators=" + Hex32(shown.indicators) + " brightness=" + std::to_string(shown.brightness);
  }
  if (w[1] == "wcp") {
    const auto unit = UnitOf(w[2], "wcp", counts.wcp, error);
    if (!unit) return error;
    const WcpShown shown = Wcp(*unit);
    std::string out = "colours=";
    // Index 0 of colours is skipped; colours 1 onward are listed comma-separated, numbered as
    // GFWCP_SetIndColorValue numbers its indicators.
    for (size_t i = 1; i < shown.colours.size(); ++i) {
      if (i > 1) out += ',';
      out += std::to_string(shown.colours[i]);
    }
    return out + " brightness=" + std::to_string(shown.brightness);
  }
  return "error: nothing to show for " + Quoted(w[1]);
}

}  // namespace

// Answers one control line with one line of text: ok, an error line, or key=value fields for
// counts and show. It splits on spaces and tabs only, because the server has already removed the
// newline and any trailing carriage return.
std::string HandleControl(const std::string& line) {
  if (line.size() > MaxLine) return "error: line longer than " + std::to_string(MaxLine) + " characters";
  std::vector<std::string_view> w;
  if (!Words(line, " \t", MaxWords, w)) return "error: too many words";
  if (w.empty()) return "error: empty line";
  // counts takes no arguments, so "counts x" falls through to unknown command.
  if (w[0] == "counts" && w.size() == 1) {
    const Counts c = CurrentCounts();
    return "mcp=" + std::to_string(c.mcp) + " efis=" + std::to_string(c.efis) + " gf166=" + std::to_string(c.gf166) +
           " wcp=" + std::to_string(c.wcp);
  }
  if (w[0] == "mcp") return McpCommand(w);
  if (w[0] == "efis") return EfisCommand(w);
  if (w[0] == "radio") return RadioCommand(w);
  if (w[0] == "wcp") return WcpCommand(w);
  if (w[0] == "show") return ShowCommand(w);
  return "error: unknown command " + Quoted(w[0]);
}

}  // namespace platform::gfdev::sim

// ---------------------------------------------------------------------------------------------
// Where the counts come from, and the control socket's server.

namespace platform::gfdev::detail {

// An unset variable gives default Counts. A value starting with @ names a file whose contents are
// parsed instead of the value. An empty value parses as no words, which also gives default counts.
std::optional<sim::Counts> CountsFromEnvironment(std::string& error) {
  const char* value = std::getenv(sim::PanelsVariable);
  if (!value) return sim::Counts{};
  std::string text = value;
  if (!text.empty() && text[0] == '@') {
    std::ifstream file(text.substr(1), std::ios::binary);
    if (!file) {
      error = "cannot read " + Quote(text.substr(1));
      return std::nullopt;
    }
    // Reads at most one byte past the limit, which is enough for ParseCounts to refuse an
    // over-long file without reading all of it.
    text.assign(MaxCountsText + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
  }
  auto counts = sim::ParseCounts(text);
  if (!counts) error = "not of the form \"mcp=1 efis=2 gf166=2 wcp=1\" (each 0..16)";
  return counts;
}

namespace {

// The server's wake-up eventfd and its thread, shared by StartControl, SignalControlStop and
// JoinControl.
struct Control {
  std::atomic<int> wake{-1};  // made once and never closed, so any thread may signal it
  std::thread thread;
};

// Leaked like the State, for the same reason.
Control& TheControl() {
  static Control* control = new Control;
  return *control;
}

// The bound socket plus the device and inode of its file, recorded so the server removes only the
// file it created.
struct Listening {
  int fd = -1;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

// MSG_NOSIGNAL stops a peer that has gone from raising SIGPIPE, and a failed send is ignored.
void Answer(int fd, const std::string& text) {
  const std::string line = text + "\n";
  (void)!send(fd, line.data(), line.size(), MSG_NOSIGNAL);
}

// Runs on the control thread until the eventfd is signalled or poll fails. Commands are handled on
// this thread, and input commands wait in Deliver until the callback returns, so connections are
// served one line at a time.
void ControlLoop(Listening listening, int wake) {
  struct Peer {
    int fd;
    std::string pending;
  };
  std::vector<Peer> peers;
  for (;;) {
    // Rebuilt on each pass: wake first, the listener second, then one entry per peer in the order
    // of peers, so fds[i] belongs to peers[i - 2].
    std::vector<pollfd> fds{{wake, POLLIN, 0}, {listening.fd, POLLIN, 0}};
    for (const Peer& peer : peers) fds.push_back({peer.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event on the eventfd ends the loop before more input is read.
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      const int fd = accept4(listening.fd, nullptr, nullptr, SOCK_CLOEXEC);
      // Past MaxPeers, a new connection is told why and closed at once.
      if (fd >= 0 && peers.size() < MaxPeers) {
        peers.push_back({fd, {}});
      } else if (fd >= 0) {
        Answer(fd, "error: too many connections");
        close(fd);
      }
    }
    // Peers accepted on this pass lie past the end of fds and wait for the next poll. Closed peers
    // are only marked -1, so indices stay aligned until erase_if removes them.
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Peer& peer = peers[i - 2];
      char buffer[4096];
      const ssize_t n = read(peer.fd, buffer, sizeof buffer);
      // End of stream or a read error drops the peer.
      if (n <= 0) {
        close(peer.fd);
        peer.fd = -1;
        continue;
      }
      peer.pending.append(buffer, static_cast<size_t>(n));
      // Every complete line is answered in order, and a trailing carriage return is removed so
      // CRLF clients work too.
      for (size_t newline; (newline = peer.pending.find('\n')) != std::string::npos;) {
        std::string line = peer.pending.substr(0, newline);
        peer.pending.erase(0, newline + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Answer(peer.fd, sim::HandleControl(line));
      }
      // Checked after complete lines are taken out, so only an unfinished line can exceed MaxLine.
      if (peer.pending.size() > MaxLine) {
        // A line that never ends would only grow; it cannot be a command.
        Answer(peer.fd, "error: line longer than " + std::to_string(MaxLine) + " characters");
        close(peer.fd);
        peer.fd = -1;
      }
    }
    std::erase_if(peers, [](const Peer& peer) { return peer.fd < 0; });
  }
  for (const Peer& peer : peers) close(peer.fd);
  close(listening.fd);
  // Remove the socket file unless another program has put its own there since.
  struct stat st {};
  if (lstat(listening.path.c_str(), &st) == 0 && st.st_dev == listening.device && st.st_ino == listening.inode) {
    unlink(listening.path.c_str());
  }
}

// Appends strerror of the current errno, so it must be called before anything else can change
// errno.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// Called by GFDev_Init after the library thread has started. On failure it returns false with a
// reason in error and leaves no server running.
bool StartControl(const std::string& path, std::string& error) {
  Control& control = TheControl();
  // Waits for the previous server, already signalled by StopAll, before a new one uses the shared
  // eventfd.
  JoinControl();
  if (control.wake < 0) {
    // Nonblocking, so the drain below returns at once when no signal is pending.
    control.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (control.wake < 0) {
      error = Errno("eventfd");
      return false;
    }
  }
  // Drops a stop signal left from an earlier SignalControlStop, which would otherwise end the new
  // server on its first poll.
  uint64_t drained = 0;
  (void)!read(control.wake, &drained, sizeof drained);

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating zero, which the zeroed address supplies.
  if (path.size() >= sizeof address.sun_path) {
    error = "path longer than " + std::to_string(sizeof address.sun_path - 1) + " bytes";
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const auto* name = reinterpret_cast<const sockaddr*>(&address);

  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error = "exists and is not a socket";
      return false;
    }
    // Only a socket nobody listens on is left over; a live one belongs to another program.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
      error = Errno("socket");
      return false;
    }
    const bool live = connect(probe, name, sizeof address) == 0;
    // errno is saved before close can change it.
    const int connectError = errno;
    close(probe);
    if (live) {
      error = "another program is listening there";
      return false;
    }
    // ECONNREFUSED marks a stale socket; any other failure leaves the path alone.
    if (connectError != ECONNREFUSED) {
      errno = connectError;
      error = Errno("connect");
      return false;
    }
    // ENOENT means the file vanished meanwhile, which is the wanted result anyway.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = Errno("removing the old socket");
      return false;
    }
  }

  Listening listening;
  listening.path = path;
  listening.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listening.fd < 0) {
    error = Errno("socket");
    return false;
  }
  // A failure in any of the three calls is reported under bind, with that call's errno. stat
  // records which file this server created.
  if (bind(listening.fd, name, sizeof address) != 0 || listen(listening.fd, 8) != 0 || stat(path.c_str(), &st) != 0) {
    error = Errno("bind");
    close(listening.fd);
    return false;
  }
  listening.device = st.st_dev;
  listening.inode = st.st_ino;
  // The thread gets the listener and its own copy of the wake descriptor's number.
  control.thread = std::thread(ControlLoop, std::move(listening), control.wake.load());
  return true;
}

// Adds to the eventfd counter and does nothing before any eventfd exists. A signal with no server
// running is harmless, because StartControl drains it.
void SignalControlStop() {
  const int wake = TheControl().wake;
  if (wake < 0) return;
  const uint64_t one = 1;
  (void)!write(wake, &one, sizeof one);
}

void JoinControl() {
  Control& control = TheControl();
  // Never joins the calling thread, since std::thread refuses to join itself.
  if (control.thread.joinable() && control.thread.get_id() != std::this_thread::get_id()) control.thread.join();
}

}  // namespace platform::gfdev::detail
