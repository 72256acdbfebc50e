// The per-leg RADIOS page.
#include "cdu/page_radios.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "cdu/plan.h"
#include "common/records.h"
#include "common/resource.h"

namespace cdu {

namespace {

enum class Radio { Com, Nav, Adf, Obs };

// One entry key: left keys 2-5 are the frequencies in hundredths of a megahertz, right keys
// 8-11 the ADF frequencies and OBS courses; the data line is the key's own line.
struct RadioField {
  int key;
  const char* label;
  std::int16_t common::FlightPlanLeg::*field;
  Radio kind;
};
constexpr RadioField kFields[] = {
    {2, "COM 1", &common::FlightPlanLeg::Com1, Radio::Com},  {3, "COM 2", &common::FlightPlanLeg::Com2, Radio::Com},
    {4, "NAV 1", &common::FlightPlanLeg::Nav1, Radio::Nav},  {5, "NAV 2", &common::FlightPlanLeg::Nav2, Radio::Nav},
    {8, "ADF 1", &common::FlightPlanLeg::Adf1, Radio::Adf},  {9, "ADF 2", &common::FlightPlanLeg::Adf2, Radio::Adf},
    {10, "OBS 1", &common::FlightPlanLeg::Obs1, Radio::Obs}, {11, "OBS 2", &common::FlightPlanLeg::Obs2, Radio::Obs},
};

constexpr std::int16_t kNotSet = -1;
constexpr int kAdfLowKhz = 190, kAdfHighKhz = 1750;
constexpr int kAdfPerKhz = 10;

bool IsLeft(const RadioField& f) { return f.key <= 6; }
int LineOf(const RadioField& f) { return IsLeft(f) ? f.key : f.key - 6; }

const RadioField* FieldOfKey(int key) {
  for (const RadioField& f : kFields) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

int LegCountOf(const Unit& u) { return std::clamp(u.plan.Header.LegCount, 0, common::MAX_LEGS); }

bool LegShown(const Unit& u, const PageState& s) { return s.radiosLeg >= 0 && s.radiosLeg < LegCountOf(u); }

// The C library's readings. A text that does not start with a number is refused: read as
// 0 it would set a course of 0 on an OBS key.
std::optional<double> Decimal(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str()) return std::nullopt;
  return v;
}
std::optional<long> Integer(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str()) return std::nullopt;
  return v;
}

// The value an entry stores, or none when the entry is refused. The frequency ranges are
// checked on the text's value before it is brought to the stored step.
std::optional<std::int16_t> EntryValue(Radio kind, std::string_view text) {
  // An empty entry line is no entry: only DELETE clears a radio.
  if (text.empty()) return std::nullopt;
  if (text == "DELETE") return kNotSet;
  switch (kind) {
    case Radio::Com: {
      const double f = Decimal(text).value_or(0);
      if (!(f >= 117.9 && f <= 136.796)) return std::nullopt;
      return static_cast<std::int16_t>(f * 100 + 0.001);
    }
    case Radio::Nav: {
      // NAV channels lie on 50 kHz steps: the entry goes to the nearest one.
      const double f = Decimal(text).value_or(0);
      if (!(f >= 108.0 - 0.0001 && f <= 117.95 + 0.0001)) return std::nullopt;
      return static_cast<std::int16_t>(std::lround(f * 20) * 5);
    }
    case Radio::Adf: {
      const long khz = Integer(text).value_or(0);
      if (khz < kAdfLowKhz || khz > kAdfHighKhz) return std::nullopt;
      return static_cast<std::int16_t>(khz * kAdfPerKhz);
    }
    case Radio::Obs: {
      const long degrees = Integer(text).value_or(-1);
      if (degrees < 0 || degrees > 360) return std::nullopt;
      return static_cast<std::int16_t>(degrees);
    }
  }
  return std::nullopt;
}

// Frequencies and ADF at 0 or below are not set; a course of 0 is a course (the hub sets
// the selector to it), so only a negative one is not set.
std::string ValueText(Radio kind, std::int16_t v) {
  char buf[32];
  switch (kind) {
    case Radio::Com:
    case Radio::Nav:
      if (v <= 0) return "eee.ee";
      std::snprintf(buf, sizeof buf, "%5.2f", v / 100.0);
      return buf;
    case Radio::Adf:
      if (v <= 0) return "eeeee";
      std::snprintf(buf, sizeof buf, "%5d", v / kAdfPerKhz);
      return buf;
    case Radio::Obs:
      if (v < 0) return "eee";
      std::snprintf(buf, sizeof buf, "%3d", v);
      return buf;
  }
  return {};
}

}  // namespace

PageGrid DisplayRadios(PageState& s) {
  Unit& u = TheUnit();
  PageGrid g;
  // The sending thread reads the legs under the same lock.
  common::ResourceLock lock(CduLock(), "DisplayRadios()");
  if (!LegShown(u, s)) {
    s.PageId = kPageLegs;
    return g;
  }
  const common::FlightPlanLeg& leg = u.plan.Legs[s.radiosLeg];
  g.title = std::string(leg.Ident, strnlen(leg.Ident, sizeof leg.Ident)) + " RADIOS";
  g.titleX = CentredTitleX(g.title.size());
  for (const RadioField& f : kFields) {
    const auto i = static_cast<std::size_t>(LineOf(f) - 1);
    (IsLeft(f) ? g.leftLabel : g.rightLabel)[i].text = f.label;
    (IsLeft(f) ? g.leftData : g.rightData)[i].text = ValueText(f.kind, leg.*f.field);
  }
  g.leftData[5].text = "<RETURN";
  return g;
}

void ProcessRadiosKey(PageState& s, int key) {
  Unit& u = TheUnit();
  if (key == 6 || !LegShown(u, s)) {
    s.PageId = kPageLegs;
    return;
  }
  const RadioField* f = FieldOfKey(key);
  if (!f) return;
  const std::optional<std::int16_t> value = EntryValue(f->kind, u.Scratchpad);
  if (!value) return;
  common::ResourceLock lock(CduLock(), "ProcessRadiosKey()");
  if (!lock.held()) return;
  u.plan.Legs[s.radiosLeg].*f->field = *value;
  u.Scratchpad.clear();
}

}  // namespace cdu
