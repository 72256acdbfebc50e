// The radio receivers as the navigation display reads them: which ground station each
// NAV and ADF receiver is tuned to, the bearing pointers, the VOR and ILS deviations,
// TO/FROM, and the texts of the receiver blocks. Plain values in and out, so the pages
// draw from them and tests need no network; ReadRadioInputs fills them from the registry.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/navdata.h"
#include "common/resource.h"
#include "navigation/proximity.h"
#include "navigation/side.h"

namespace navigation {

// One NAV receiver.
struct NavReceiver {
  bool receiving = false;  // VarNav1SignalValid / VarNav2SignalValid
  int codeFlags = 0;       // bit 7: tuned to a localizer
  double frequencyMhz = 0;
  std::string ident;  // what the receiver decoded; may be empty
  double stationLatitude = 0, stationLongitude = 0;
  double radial = 0;
  double ilsHeading = 0;  // the localizer's course, true
  bool localizerValid = false, glideslopeValid = false;
  double localizerDeviation = 0, glideslopeDeviation = 0;
  bool dmeValid = false;
  double dmeNm = 0;
};

// Everything the radio logic reads in one frame, for one side.
struct RadioInputs {
  std::array<NavReceiver, 2> nav;
  std::array<int, 2> adfFrequency{};  // kHz x 10
  bool pointer1Vor = false, pointer1Adf = false, pointer2Vor = false, pointer2Adf = false;
  double course = 0;  // this side's selected course
  double heading = 0, magneticVariation = 0;
  Position aircraft{kDefaultLatitude, kDefaultLongitude};
  bool overlays = false;  // frame or network statistics shown instead of the upper blocks
  bool nav1First = true;  // each pilot sees his own receiver first where both qualify
};

// The side's receiver variables from the registry.
RadioInputs ReadRadioInputs(const Side& side);

// receiver: 1 or 2.
bool IsLocalizer(const NavReceiver& r);
bool VorSelected(const RadioInputs& in, int receiver);
bool AdfSelected(const RadioInputs& in, int receiver);
// Its pointer selector on VOR, receiving, and tuned to a VOR (or, for the ILS test, a localizer).
bool IsVorReceiver(const RadioInputs& in, int receiver);
bool IsIlsReceiver(const RadioInputs& in, int receiver);
// The receivers in the order this side's pickers try them: its own first.
std::array<int, 2> ReceiverOrder(const RadioInputs& in);

// Station classes that count only while the aircraft heads within this of their course.
inline constexpr double kDirectionalSectorDeg = 40.0;
inline constexpr double kStationSearchNm = 2000.0;

// The linked navaid a receiver is tuned to: by identifier when it has one, else by
// frequency; the nearest to (latitude, longitude) within kStationSearchNm. Index into
// `records`, or -1. The caller holds the list's lock.
int FindStation(const ProximityList& list, const std::vector<common::NavAidRecord>& records, const std::string& ident,
                double frequencyMhz, double latitude, double longitude, double heading);
// The same for receiver 1 or 2 of `in`, with the receiver's own identifier and position.
int FindReceiverStation(const ProximityList& list, const std::vector<common::NavAidRecord>& records,
                        const RadioInputs& in, int receiver);

// The first linked navaid whose frequency x 10 is `adfFrequency` and that lies within its
// range (the distance the last pass stored); -1 when none.
int FindAdfStation(const ProximityList& list, const std::vector<common::NavAidRecord>& records, int adfFrequency);

// The ADF stations chosen by UpdateRadios, guarded by the database lock ("DBMutex").
struct AdfStations {
  int adf1 = -1, adf2 = -1;
};
AdfStations& RadioAdfStations();

// Once a second: the ADF stations of the frequencies in `in`, under "NAVMutex" and then
// `databaseLock`. A lock not had restarts the program.
void UpdateRadios(const RadioInputs& in, common::ResourceHandle databaseLock);
// The station of ADF 1 or 2 under `databaseLock`, -1 when none. An index outside the table
// and any other side are logged; the sixth time the program restarts, or ends (100).
int GetADFGroundStation(int side, common::ResourceHandle databaseLock);

// The record of ADF 1 or 2's station, copied out under the navaid list's lock (`label`
// names the holder); nothing without one, and nothing before `databaseLock` exists.
std::optional<common::NavAidRecord> AdfStationRecord(int side, common::ResourceHandle databaseLock, const char* label);

// receiver 1 or 2 -> its frequency in MHz; any other ends the program (7711).
double GetNavFrequency(const RadioInputs& in, int receiver);

// ---------------------------------------------------------------- pointers
// The filtered angles, degrees, kept from frame to frame (main thread).
struct RadioFilters {
  double vorPointer1 = 0, vorPointer2 = 0, adfPointer1 = 0, adfPointer2 = 0;
  double localizer = 0, glideslope1 = 0, glideslope2 = 0, vorDeviation = 0, coursePointer = 0;
  std::array<double, 2> obs{};  // the course lines' courses, receivers 1 and 2
  int upperVorReceiver = -1;    // the receiver the upper VOR block shows, or -1
};

// Where a pointer points, before filtering, 0..360 relative to the heading.
double AdfPointerTarget(const RadioInputs& in, Position station);
double VorPointerTarget(const RadioInputs& in, int receiver);
// One frame of a pointer's filter: 1.5 / (frames + 1) of the shorter way to the target.
double StepPointer(double angle, double target, double framesPerSecond);

// The pointer's filtered angle, or nothing when it has nothing to point at (no station
// for the ADF, a receiver not receiving for the VOR). `station`: the ADF's record.
std::optional<double> CalcAdfPointer(double& filtered, const RadioInputs& in, const common::NavAidRecord* station,
                                     double framesPerSecond);
std::optional<double> CalcVorPointer(double& filtered, const RadioInputs& in, int receiver, double framesPerSecond);

enum class PointerSource { None, Adf, Vor };
// What bearing pointer 1 or 2 shows: its ADF when that selector is set, else its VOR.
PointerSource PointerSourceOf(const RadioInputs& in, int pointer);

// Where a pointer's head points, 0..360 relative to the heading. An ADF's angle is the
// station's bearing; a VOR's is the radial's, from the station, so its head is drawn half
// a turn round, at the station, as the standby needles show it.
double PointerHeadAngle(PointerSource source, double angle);

// The expanded pages show only the part of a pointer within the arc.
enum class ArcPart { None, Head, Tail };
ArcPart ExpandedPointerPart(double angle);

// ---------------------------------------------------------------- deviations
inline constexpr double kVorDeviationScale = 0.155;
inline constexpr double kLocalizerScale = 0.022;
inline constexpr double kGlideslopeDivisor = 55.0;
inline constexpr double kGlideslopeGain = 0.2;

// The VOR page's course pointer: the selected course relative to the heading, 0..360.
double VorCoursePointerTarget(const RadioInputs& in);
// One frame of a course pointer, or of the localizer's: 1 / (frames + 1) of the shorter way.
double StepCoursePointer(double angle, double target, double framesPerSecond);

// The course's deviation from the radial, folded so a course flown FROM the station reads
// like one flown TO it, in scale units (not yet clamped).
double VorDeviationTarget(double course, double radial);
// One frame: filtered by 1 / (frames + 1) and clamped to +-0.7 (centred) or +-1.
double StepVorDeviation(double filtered, double target, double framesPerSecond, bool centred);

// The receiver whose localizer deviation is shown (the side's own first), or 0.
int IlsDeviationReceiver(const RadioInputs& in);
double LocalizerTarget(const NavReceiver& r);
double StepLocalizer(double filtered, double target, double framesPerSecond);
// The receiver whose glide slope is shown (the side's own first), or 0.
int GlideslopeReceiver(const RadioInputs& in);
double StepGlideslope(double filtered, double value);
// The glide-slope pointer's place along the five-dot scale, 0 bottom .. 1 top.
double GlideslopeScaleFraction(double deviation);
// The dots a deviation bar stands out from the pointer, toward the side the course lies
// (right positive): two at `limit`, the most the page shows.
double DeviationBarDots(double deviation, double limit);
inline constexpr double kExpandedVorLimit = 1.0, kCentredVorLimit = 0.7, kLocalizerLimit = 1.0;
// The ILS course pointer's angle relative to the heading.
double IlsCoursePointerTarget(const RadioInputs& in, const NavReceiver& r);

enum class ToFrom { None, To, From };
// FROM when the bearing from the station to the aircraft lies within 80 degrees of the
// course, TO when its reciprocal does, nothing abeam.
inline constexpr double kToFromSectorDeg = 80.0;
ToFrom ToFromOf(double bearingFromStation, double course);
const char* ToFromText(ToFrom t);

// One frame of a course line's course (receiver 1 or 2; any other ends the program, 123).
double CalcOBS(RadioFilters& f, int receiver, double course, double framesPerSecond);

// ---------------------------------------------------------------- texts
std::string FrequencyText(double mhz);  // "%6.2f"
std::string CourseText(double course);  // "CRS %d"
std::string IlsCourseText(double course, double magneticVariation);
std::string UpperDmeText(bool valid, double nm);
std::string LowerDmeText(bool valid, double nm);
std::string CourseLabelText(double course);  // "%03d" of the course rounded, 0..359

struct UpperBlock {
  int receiver = -1;
  std::string label;             // "VOR L" / "ILS R"
  std::string station;           // identifier or frequency
  std::string course;            // "CRS ..."
  std::string dme;               // "DME ..." or "------"
  ToFrom toFrom = ToFrom::None;  // VOR block only
};
// The upper VOR block, or nothing when no receiver is a VOR receiver or its station is not
// in the list. Its receiver: the side's own when that is a VOR receiver, else the other. `station`: the record found
// for the chosen receiver (FindReceiverStation).
int UpperVorReceiver(const RadioInputs& in);
std::optional<UpperBlock> UpperVorInfo(const RadioInputs& in, int receiver, const common::NavAidRecord* station);
// The upper ILS block: the side's own receiver with its localizer valid, else the other;
// nothing without a station.
int UpperIlsReceiver(const RadioInputs& in);
std::optional<UpperBlock> UpperIlsInfo(const RadioInputs& in, int receiver, const common::NavAidRecord* station);

struct LowerBlock {
  std::string label;  // "VOR L", "ILS L", "VOR R", "ILS R"
  std::string name;
  std::string dme;
};
// Whether receiver 1 or 2 has a lower block.
bool HasLowerBlock(const RadioInputs& in, int receiver);
// legStation: the active leg's first station name ("" when none); station: the record
// found by frequency and station position, or null.
LowerBlock LowerRadioInfo(const RadioInputs& in, int receiver, const std::string& legStation,
                          const common::NavAidRecord* station);

// The ADF label of side 1 ("ADF L") or 2 ("ADF R"), or nothing without a selector or station.
struct AdfLabel {
  std::string label, ident;
};
std::optional<AdfLabel> AdfLabelOf(const RadioInputs& in, int side, const common::NavAidRecord* station);

// The course a course line is drawn along, before CalcOBS; nothing when a localizer's
// line is not wanted.
bool IsLocalizerStation(const common::NavAidRecord& r);
std::optional<double> CourseLineCourse(const RadioInputs& in, const common::NavAidRecord& station,
                                       bool showLocalizerLine);
// Whether receiver 1 or 2 draws a course line: VOR selector set and receiving.
bool HasCourseLine(const RadioInputs& in, int receiver);

}  // namespace navigation
