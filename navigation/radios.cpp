/*
 * Turns one side's registry readings into a RadioInputs snapshot, then answers the display's
 * questions from that snapshot alone: which receiver qualifies, which linked navaid a NAV or ADF
 * receiver is tuned to, where the pointers and deviation bars sit, and the texts of the receiver
 * blocks. UpdateRadios stores the ADF picks in the shared RadioAdfStations while holding the
 * navaid list lock and then the database lock, and GetADFGroundStation and AdfStationRecord read
 * them back under the database lock. Each Step and Calc function takes the previous filtered value
 * and returns the next, so callers keep RadioFilters across frames and call once per frame. A lock
 * that cannot be had restarts the program, and some bad receiver or side numbers end it.
 */
#include "navigation/radios.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/navmath.h"
#include "common/registry.h"
#include "display/values.h"
#include "navigation/angles.h"

namespace navigation {

namespace {

// Receiver 2 maps to nav[1] and every other value, including 0 and -1, maps to nav[0], so callers
// that may hold other values check the range first.
const NavReceiver& Nav(const RadioInputs& in, int receiver) { return in.nav[receiver == 2 ? 1 : 0]; }

// The first receiver in the side's order that passes `test`, or `none`.
template <class Test>
int FirstReceiver(const RadioInputs& in, int none, Test&& test) {
  // ReceiverOrder puts the side's own receiver first, so when both pass, that side's receiver
  // wins; with nav1First false the order is 2 then 1.
  for (const int receiver : ReceiverOrder(in))
    if (test(receiver)) return receiver;
  return none;
}

template <class... Args>
std::string Format(const char* format, Args... args) {
  char text[64];
  // snprintf truncates anything past 63 characters and always terminates the buffer.
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The program's restart, as the proximity lists reach it.
[[noreturn]] void RestartProgram() {
  // Any registered hook runs first; ExitCode(100) follows.
  if (auto& hook = ListRestartHook()) hook();
  common::ExitCode(100);
}

// These counters are never reset, so a limit counts invalid calls over the program's whole life,
// not in a row; adfIndexErrors has one slot per side.
int adfIndexErrors[2] = {0, 0};
int sideErrors = 0;

}  // namespace

RadioInputs ReadRadioInputs(const Side& side) {
  using namespace common;
  RadioInputs in;
  // Row 0 holds receiver 1's registry variables and row 1 holds receiver 2's, so one loop fills
  // nav[0] and nav[1] the same way.
  static constexpr struct {
    int receiving, flags, frequency, ident, latitude, longitude, radial, ilsHeading, locValid, gsValid, locDev, gsDev,
        dmeValid, dme;
  } kVars[2] = {
      {VarNav1SignalValid, VarNav1CodeFlags, VarNav1Frequency, VarNav1Ident, VarNav1StationLatitude,
       VarNav1StationLongitude, VarNav1Radial, VarNav1IlsHeading, VarNav1LocalizerValid, VarNav1GlideslopeValid,
       VarNav1LocalizerDeviation, VarNav1GlideslopeDeviation, VarNav1DmeValid, VarNav1DmeDistance},
      {VarNav2SignalValid, VarNav2CodeFlags, VarNav2Frequency, VarNav2Ident, VarNav2StationLatitude,
       VarNav2StationLongitude, VarNav2Radial, VarNav2IlsHeading, VarNav2LocalizerValid, VarNav2GlideslopeValid,
       VarNav2LocalizerDeviation, VarNav2GlideslopeDeviation, VarNav2DmeValid, VarNav2DmeDistance}};
  for (int i = 0; i < 2; ++i) {
    const auto& v = kVars[i];
    NavReceiver& r = in.nav[std::size_t(i)];
    r.receiving = GetCRi(v.receiving) != 0;
    r.codeFlags = GetCRi(v.flags);
    // Each double goes through display::Sane with a bound suited to it, for example 90 for
    // latitude and 180 for longitude.
    r.frequencyMhz = display::Sane(GetCRd(v.frequency), 1000.0);
    r.ident = GetCRc(v.ident);
    r.stationLatitude = display::Sane(GetCRd(v.latitude), 90.0);
    r.stationLongitude = display::Sane(GetCRd(v.longitude), 180.0);
    r.radial = display::Sane(GetCRd(v.radial), 1e6);
    r.ilsHeading = display::Sane(GetCRd(v.ilsHeading), 1e6);
    r.localizerValid = GetCRi(v.locValid) != 0;
    r.glideslopeValid = GetCRi(v.gsValid) != 0;
    r.localizerDeviation = display::Sane(GetCRd(v.locDev), 1e6);
    r.glideslopeDeviation = display::Sane(GetCRd(v.gsDev), 1e6);
    r.dmeValid = GetCRi(v.dmeValid) != 0;
    r.dmeNm = display::Sane(GetCRd(v.dme), 1e6);
  }
  // ADF frequencies stay raw integers (kHz x 10) and are compared with the records' frequencies in
  // FindAdfStation.
  in.adfFrequency = {GetCRi(VarAdf1Frequency), GetCRi(VarAdf2Frequency)};
  in.pointer1Vor = GetCRi(side.pointer1Vor) != 0;
  in.pointer1Adf = GetCRi(side.pointer1Adf) != 0;
  in.pointer2Vor = GetCRi(side.pointer2Vor) != 0;
  in.pointer2Adf = GetCRi(side.pointer2Adf) != 0;
  in.course = display::Sane(GetCRd(side.courseVar), 1e6);
  in.heading = display::Sane(GetCRd(VarHeading), 1e6);
  in.magneticVariation = display::Sane(GetCRd(VarMagneticVariation), 360.0);
  in.aircraft = AircraftPosition();
  in.overlays = GetCRi(VarShowFrameStats) != 0 || GetCRi(VarShowNetStats) != 0;
  in.nav1First = side.nav1First;
  return in;
}

// Bit 7 of the code flags marks a localizer, so the VOR and ILS tests below split on it.
bool IsLocalizer(const NavReceiver& r) { return (r.codeFlags & 0x80) != 0; }
bool VorSelected(const RadioInputs& in, int receiver) { return receiver == 2 ? in.pointer2Vor : in.pointer1Vor; }
bool AdfSelected(const RadioInputs& in, int receiver) { return receiver == 2 ? in.pointer2Adf : in.pointer1Adf; }
bool IsVorReceiver(const RadioInputs& in, int receiver) {
  const NavReceiver& r = Nav(in, receiver);
  return VorSelected(in, receiver) && r.receiving && !IsLocalizer(r);
}
bool IsIlsReceiver(const RadioInputs& in, int receiver) {
  const NavReceiver& r = Nav(in, receiver);
  return VorSelected(in, receiver) && r.receiving && IsLocalizer(r);
}

std::array<int, 2> ReceiverOrder(const RadioInputs& in) { return in.nav1First ? std::array{1, 2} : std::array{2, 1}; }

int FindStation(const ProximityList& list, const std::vector<common::NavAidRecord>& records, const std::string& ident,
                double frequencyMhz, double latitude, double longitude, double heading) {
  // Converts MHz to hundredths, with a small epsilon added before truncation so that a value such
  // as 110.3 stored as 110.2999… still gives 11030; negative input gives 0.
  const auto frequency = std::uint32_t(std::max(0.0, frequencyMhz * 100.0 + 0.00001));
  int best = -1;
  double bestNm = kStationSearchNm;
  // The walk follows the proximity links and stops at kNoLink or at any index past the table.
  for (std::uint32_t i = list.head; i != kNoLink && i < records.size(); i = NextOf(records[i].Head)) {
    const common::NavAidRecord& r = records[i];
    // With an identifier the frequency is ignored and the match is exact; only an empty identifier
    // falls back to the frequency.
    if (ident.empty() ? r.Frequency != frequency : ident != r.Head.Ident) continue;
    // Station classes 4 and 5 are skipped unless the heading lies within 40 degrees of the
    // record's course either way.
    if ((r.Head.StationClass == 4 || r.Head.StationClass == 5) &&
        std::fabs(common::CalcAngle(r.Course, heading)) >= kDirectionalSectorDeg)
      continue;
    // Distance is measured from the position the receiver reports for its station, not from the
    // aircraft.
    const double nm = common::CalcDistance(latitude, longitude, r.Head.Latitude, r.Head.Longitude);
    // A strict less-than means a station at 2000 nm or more is never picked, and on a tie the
    // earlier one in list order stays.
    if (nm < bestNm) {
      bestNm = nm;
      best = int(i);
    }
  }
  return best;
}

int FindReceiverStation(const ProximityList& list, const std::vector<common::NavAidRecord>& records,
                        const RadioInputs& in, int receiver) {
  const NavReceiver& r = Nav(in, receiver);
  return FindStation(list, records, r.ident, r.frequencyMhz, r.stationLatitude, r.stationLongitude, in.heading);
}

int FindAdfStation(const ProximityList& list, const std::vector<common::NavAidRecord>& records, int adfFrequency) {
  for (std::uint32_t i = list.head; i != kNoLink && i < records.size(); i = NextOf(records[i].Head)) {
    const common::NavAidRecord& r = records[i];
    // This takes the first match in list order, not the nearest; the int64 product cannot
    // overflow; Distance is the value a previous proximity pass stored.
    if (std::int64_t(r.Frequency) * 10 == adfFrequency && r.Head.Distance < r.Range) return int(i);
  }
  return -1;
}

AdfStations& RadioAdfStations() {
  // The function-local static is shared by every caller, so reads and writes need the database
  // lock.
  static AdfStations stations;
  return stations;
}

void UpdateRadios(const RadioInputs& in, common::ResourceHandle databaseLock) {
  // The navaid list lock is taken before the database lock; a caller taking them in the other
  // order could deadlock.
  common::ResourceLock list(NavAidLock(), "UpdateRadios(1)");
  if (!list.held()) {
    common::WriteLog("UpdateRadios() - GetResource() failed. Restarting\n");
    RestartProgram();
  }
  common::ResourceLock database(databaseLock, "UpdateRadios(2)");
  if (!database.held()) {
    common::SendAlarmText(common::AlarmFault, "UpdateRadios(2) - fatal");
    common::WriteLog("UpdateRadios(2) - failed. Restarting\n");
    RestartProgram();
  }
  AdfStations& s = RadioAdfStations();
  // Both slots are overwritten on every call, with -1 when no station matches.
  s.adf1 = FindAdfStation(NavAidList(), common::NavData.NavAids, in.adfFrequency[0]);
  s.adf2 = FindAdfStation(NavAidList(), common::NavData.NavAids, in.adfFrequency[1]);
}

int GetADFGroundStation(int side, common::ResourceHandle databaseLock) {
  common::ResourceLock database(databaseLock, "GetADFGroundStation()");
  if (!database.held()) {
    common::WriteLog("GetADFGroundStation() - GetResource() failure. Restarting\n");
    RestartProgram();
  }
  // The side is checked only after the lock is held; a bad side returns -1 until the sixth one
  // ends the program.
  if (side != 1 && side != 2) {
    if (++sideErrors >= 6) {
      common::WriteLogF("GetADFGroundStation() - Invalid CockpitSide: %d. Exiting\n", side);
      common::ExitCode(100);
    }
    common::WriteLogF("GetADFGroundStation() - Invalid CockpitSide: %d.\n", side);
    return -1;
  }
  const AdfStations& s = RadioAdfStations();
  const int index = side == 1 ? s.adf1 : s.adf2;
  // A stored -1 simply means no station and is not counted as an error.
  if (index < 0) return -1;
  // The bound is NavAidCount, not the vector's size; AdfStationRecord checks the size as well.
  if (index >= common::NavData.NavAidCount) {
    common::SendAlarmText(common::AlarmFault, side == 1 ? "Invalid ADF1Index" : "Invalid ADF2Index");
    // side is 1 or 2 here, so side - 1 selects that side's counter.
    if (++adfIndexErrors[side - 1] >= 6) {
      if (side == 1)
        common::WriteLogF("GetADFGroundStation() - Invalid ADF1Index: %d. Restarting\n", index);
      else
        common::WriteLogF("GetADFGroundStation() - Invalid ADF2Index: %d. Restarting\n", index);
      RestartProgram();
    }
    if (side == 1)
      common::WriteLogF("GetADFGroundStation() - Invalid ADF1Index: %d.\n", index);
    else
      common::WriteLogF("GetADFGroundStation() - Invalid ADF2Index: %d.\n", index);
    return -1;
  }
  return index;
}

std::optional<common::NavAidRecord> AdfStationRecord(int side, common::ResourceHandle databaseLock, const char* label) {
  // Without a database lock nothing is attempted, so calls made before that lock exists return
  // nothing.
  if (databaseLock == nullptr) return std::nullopt;
  const int i = GetADFGroundStation(side, databaseLock);
  if (i < 0) return std::nullopt;
  common::ResourceLock held(NavAidLock(), label);
  const auto& records = common::NavData.NavAids;
  if (!held.held() || std::size_t(i) >= records.size()) return std::nullopt;
  // The optional holds its own copy of the record, so the caller may use it after the list lock
  // goes.
  return records[std::size_t(i)];
}

double GetNavFrequency(const RadioInputs& in, int receiver) {
  if (receiver != 1 && receiver != 2) {
    common::SendAlarmText(common::AlarmFault, "GetNavFrequency Fail");
    common::WriteLog("GetNavFrquency Fail\n");
    common::ExitCode(7711);
  }
  // Only reached for 1 or 2, because any other value ends the program above.
  return Nav(in, receiver).frequencyMhz;
}

// ---------------------------------------------------------------- pointers

double AdfPointerTarget(const RadioInputs& in, Position station) {
  // The target subtracts the heading and the magnetic variation from the bearing, wrapped to
  // 0..360: with a bearing of 90, a heading of 30 and a variation of 0, the pointer sits at 60.
  const double bearing =
      common::CalcBearing(in.aircraft.latitude, in.aircraft.longitude, station.latitude, station.longitude);
  return common::NormalizeAngle(bearing + common::CalcAngle(in.heading, 0.0) - in.magneticVariation);
}

double VorPointerTarget(const RadioInputs& in, int receiver) {
  const NavReceiver& r = Nav(in, receiver);
  // A localizer points along its course minus the variation, while a VOR uses the received radial
  // as it stands.
  const double toward = IsLocalizer(r) ? r.ilsHeading - in.magneticVariation : r.radial;
  return common::NormalizeAngle(toward + common::CalcAngle(in.heading, 0.0));
}

double StepPointer(double angle, double target, double framesPerSecond) {
  // CalcAngle gives the signed shorter difference, so going from 350 to 10 the filter moves +20
  // times the gain; at 60 fps (1.5/61, about 0.025) that is about 0.49 degrees.
  return common::NormalizeAngle(angle +
                                common::CalcAngle(angle, target) * display::SmoothingGain(1.5, framesPerSecond));
}

std::optional<double> CalcAdfPointer(double& filtered, const RadioInputs& in, const common::NavAidRecord* station,
                                     double framesPerSecond) {
  // With no station the filtered value is left alone, so the pointer resumes from its last angle.
  if (station == nullptr) return std::nullopt;
  filtered =
      StepPointer(filtered, AdfPointerTarget(in, {station->Head.Latitude, station->Head.Longitude}), framesPerSecond);
  return filtered;
}

std::optional<double> CalcVorPointer(double& filtered, const RadioInputs& in, int receiver, double framesPerSecond) {
  if (!Nav(in, receiver).receiving) return std::nullopt;
  filtered = StepPointer(filtered, VorPointerTarget(in, receiver), framesPerSecond);
  return filtered;
}

PointerSource PointerSourceOf(const RadioInputs& in, int pointer) {
  // ADF wins when both selectors are set.
  if (AdfSelected(in, pointer)) return PointerSource::Adf;
  if (VorSelected(in, pointer)) return PointerSource::Vor;
  return PointerSource::None;
}

double PointerHeadAngle(PointerSource source, double angle) {
  // A VOR angle of 30 puts the head at 210.
  return source == PointerSource::Vor ? Wrap360(angle + 180.0) : Wrap360(angle);
}

ArcPart ExpandedPointerPart(double angle) {
  // The arc is 55 degrees either side of straight up; for 200 the head misses but 20 lies inside,
  // so only the tail is drawn, while 90 gives None.
  const auto inArc = [](double a) { return a < 55.0 || a > 305.0; };
  const double head = Wrap360(angle);
  if (inArc(head)) return ArcPart::Head;
  if (inArc(Wrap360(head + 180.0))) return ArcPart::Tail;
  return ArcPart::None;
}

// ---------------------------------------------------------------- deviations

double VorCoursePointerTarget(const RadioInputs& in) { return Wrap360(in.course + common::CalcAngle(in.heading, 0.0)); }

double StepCoursePointer(double angle, double target, double framesPerSecond) {
  return Wrap360(angle + common::CalcAngle(angle, target) * display::SmoothingGain(1.0, framesPerSecond));
}

double VorDeviationTarget(double course, double radial) {
  // This is the signed difference from the course to the reciprocal of the radial; beyond ±90 it
  // is folded, so course 10 with radial 30 gives -160, which becomes -20, and times 0.155 that is
  // -3.1.
  double x = common::CalcAngle(course, radial + 180.0);
  if (x > 90.0)
    x = -(x - 180.0);
  else if (x < -90.0)
    x = -(x + 180.0);
  return x * kVorDeviationScale;
}

double StepVorDeviation(double filtered, double target, double framesPerSecond, bool centred) {
  // The centred page allows ±0.7 and the expanded page ±1, the same bounds as kCentredVorLimit and
  // kExpandedVorLimit.
  const double limit = centred ? 0.7 : 1.0;
  const double next = filtered + (target - filtered) * display::SmoothingGain(1.0, framesPerSecond);
  return display::Sane(next, limit);
}

int IlsDeviationReceiver(const RadioInputs& in) {
  // This returns 0 when neither qualifies, unlike the upper pickers' -1; Nav would read 0 as
  // receiver 1, so callers must check for it.
  return FirstReceiver(in, 0, [&](int receiver) { return IsIlsReceiver(in, receiver); });
}

// The sign is inverted: a deviation of -10 gives +0.22.
double LocalizerTarget(const NavReceiver& r) { return -r.localizerDeviation * kLocalizerScale; }

double StepLocalizer(double filtered, double target, double framesPerSecond) {
  return display::Sane(filtered + (target - filtered) * display::SmoothingGain(1.0, framesPerSecond), 1.0);
}

int GlideslopeReceiver(const RadioInputs& in) {
  return FirstReceiver(in, 0, [&](int receiver) { return Nav(in, receiver).glideslopeValid; });
}

double StepGlideslope(double filtered, double value) {
  // The gain is a fixed 0.2 per call whatever the frame rate: from 0 with value 110 (target 2),
  // one call gives 0.4.
  return filtered + (value / kGlideslopeDivisor - filtered) * kGlideslopeGain;
}

// A deviation of 2.5 gives 0 (the bottom), 0 gives 0.5 and -2.5 gives 1.
double GlideslopeScaleFraction(double deviation) { return (2.5 - deviation) / 5.0; }

double DeviationBarDots(double deviation, double limit) {
  // A limit of zero or below gives 0 instead of dividing by it; a deviation of 0.35 with limit 0.7
  // gives 1 dot.
  return limit > 0 ? 2.0 * display::Sane(deviation, limit) / limit : 0.0;
}

double IlsCoursePointerTarget(const RadioInputs& in, const NavReceiver& r) {
  // The ILS course pointer is the localizer's reciprocal (ilsHeading + 180), minus the variation
  // and the heading.
  return common::NormalizeAngle(r.ilsHeading + 180.0 - in.magneticVariation + common::CalcAngle(in.heading, 0.0));
}

ToFrom ToFromOf(double bearingFromStation, double course) {
  // FROM is tested first; the two 80-degree sectors leave bearings 80 to 100 degrees off the
  // course as None.
  if (std::fabs(common::CalcAngle(course, bearingFromStation)) <= kToFromSectorDeg) return ToFrom::From;
  if (std::fabs(common::CalcAngle(course, bearingFromStation + 180.0)) <= kToFromSectorDeg) return ToFrom::To;
  return ToFrom::None;
}

const char* ToFromText(ToFrom t) {
  switch (t) {
    case ToFrom::To:
      return "TO";
    case ToFrom::From:
      return "FROM";
    case ToFrom::None:
      break;
  }
  // None gives an empty string.
  return "";
}

double CalcOBS(RadioFilters& f, int receiver, double course, double framesPerSecond) {
  if (receiver != 1 && receiver != 2) {
    common::SendAlarmText(common::AlarmFault, "CalcOBS Fail");
    common::WriteLog("CalcOBS Fail\n");
    common::ExitCode(123);
  }
  // Each receiver keeps its own filtered course, at index receiver - 1, in RadioFilters.
  double& obs = f.obs[std::size_t(receiver - 1)];
  obs = common::NormalizeAngle(obs + common::CalcAngle(obs, common::NormalizeAngle(course)) *
                                         display::SmoothingGain(1.3, framesPerSecond));
  return obs;
}

// ---------------------------------------------------------------- texts

std::string FrequencyText(double mhz) { return Format("%6.2f", mhz); }
// int() truncates and there is no wrap, so 359.7 shows "CRS 359".
std::string CourseText(double course) { return Format("CRS %d", int(course)); }
std::string IlsCourseText(double course, double magneticVariation) {
  // The course is wrapped after the variation is taken off, then truncated.
  return Format("CRS %03d", int(Wrap360(course - magneticVariation)));
}
std::string UpperDmeText(bool valid, double nm) {
  if (!valid) return "------";
  // Below 10 nm the narrower field is used; the valid flag alone chooses dashes.
  return nm < 10.0 ? Format("DME %3.1f", nm) : Format("DME %4.1f", nm);
}
std::string LowerDmeText(bool valid, double nm) {
  if (!valid) return "------";
  // Above 100 nm the wider field is used.
  return nm > 100.0 ? Format("DME %5.1f", nm) : Format("DME %4.1f", nm);
}
// Adding 0.5 rounds before wrapping, so 359.6 becomes 000.
std::string CourseLabelText(double course) { return Format("%03d", int(Wrap360(course + 0.5))); }

int UpperVorReceiver(const RadioInputs& in) {
  // This returns -1 when neither receiver is a VOR receiver.
  return FirstReceiver(in, -1, [&](int receiver) { return IsVorReceiver(in, receiver); });
}

std::optional<UpperBlock> UpperVorInfo(const RadioInputs& in, int receiver, const common::NavAidRecord* station) {
  if (receiver != 1 && receiver != 2) return std::nullopt;
  if (station == nullptr) return std::nullopt;
  const NavReceiver& r = Nav(in, receiver);
  UpperBlock b;
  b.receiver = receiver;
  b.label = receiver == 1 ? "VOR L" : "VOR R";
  // A receiver that is not a VOR receiver shows its frequency instead of the station identifier.
  b.station = IsVorReceiver(in, receiver) ? std::string(station->Head.Ident) : FrequencyText(r.frequencyMhz);
  b.course = CourseText(in.course);
  b.dme = UpperDmeText(r.dmeValid, r.dmeNm);
  // Station first and aircraft second, so this is the bearing from the station, as ToFromOf
  // expects, compared with the selected course.
  const double fromStation =
      common::CalcBearing(station->Head.Latitude, station->Head.Longitude, in.aircraft.latitude, in.aircraft.longitude);
  b.toFrom = ToFromOf(fromStation, in.course);
  return b;
}

int UpperIlsReceiver(const RadioInputs& in) {
  return FirstReceiver(in, -1, [&](int receiver) { return Nav(in, receiver).localizerValid; });
}

std::optional<UpperBlock> UpperIlsInfo(const RadioInputs& in, int receiver, const common::NavAidRecord* station) {
  // A station missing from the list (tuned far away, or not in the database) leaves the
  // block empty, as the VOR block does; it is no reason to end the program.
  if (receiver != 1 && receiver != 2) return std::nullopt;
  if (station == nullptr) return std::nullopt;
  const NavReceiver& r = Nav(in, receiver);
  UpperBlock b;
  b.receiver = receiver;
  b.label = receiver == 1 ? "ILS L" : "ILS R";
  // An empty identifier falls back to the record's own frequency, stored in hundredths of a MHz.
  b.station = station->Head.Ident[0] != '\0' ? std::string(station->Head.Ident)
                                             : FrequencyText(double(station->Frequency) / 100.0);
  // The course comes from the station record, not from the receiver's ilsHeading.
  b.course = IlsCourseText(station->Course, in.magneticVariation);
  b.dme = UpperDmeText(r.dmeValid, r.dmeNm);
  return b;
}

bool HasLowerBlock(const RadioInputs& in, int receiver) {
  // A localizer counts here by its valid flag alone, even when the receiver is not receiving.
  return VorSelected(in, receiver) && (IsVorReceiver(in, receiver) || Nav(in, receiver).localizerValid);
}

LowerBlock LowerRadioInfo(const RadioInputs& in, int receiver, const std::string& legStation,
                          const common::NavAidRecord* station) {
  const NavReceiver& r = Nav(in, receiver);
  LowerBlock b;
  // The label follows localizerValid, not the code flags used by IsLocalizer.
  if (receiver == 2)
    b.label = r.localizerValid ? "ILS R" : "VOR R";
  else
    b.label = r.localizerValid ? "ILS L" : "VOR L";
  // The name is chosen in this order: the leg's station, then the decoded identifier, then the
  // record's identifier, then the frequency.
  if (!legStation.empty())
    b.name = legStation;
  else if (!r.ident.empty())
    b.name = r.ident;
  else if (station != nullptr && station->Head.Ident[0] != '\0')
    b.name = station->Head.Ident;
  else
    b.name = FrequencyText(r.frequencyMhz);
  b.dme = LowerDmeText(r.dmeValid, r.dmeNm);
  return b;
}

std::optional<AdfLabel> AdfLabelOf(const RadioInputs& in, int side, const common::NavAidRecord* station) {
  // side doubles as the pointer number for the selector test.
  if (station == nullptr || !AdfSelected(in, side)) return std::nullopt;
  return AdfLabel{side == 2 ? "ADF R" : "ADF L", station->Head.Ident};
}

bool IsLocalizerStation(const common::NavAidRecord& r) { return r.Kind == 9 || r.Kind == 10 || r.Kind == 11; }

std::optional<double> CourseLineCourse(const RadioInputs& in, const common::NavAidRecord& station,
                                       bool showLocalizerLine) {
  // VORs use the side's selected course; localizer stations use their own course minus the
  // variation, and only when wanted.
  if (!IsLocalizerStation(station)) return in.course;
  if (!showLocalizerLine) return std::nullopt;
  return station.Course - in.magneticVariation;
}

bool HasCourseLine(const RadioInputs& in, int receiver) {
  // Unlike IsVorReceiver, this accepts a localizer as well.
  return VorSelected(in, receiver) && Nav(in, receiver).receiving;
}

}  // namespace navigation
