/*
 * Packs fixed lists of Store variables into Update messages and sends each list to the node that
 * displays it. SendSet is the common path: it skips a node that is not connected, builds the
 * message through FillXmitBuff and AppendToXmitBuff, and ends the program if the list does not
 * fit. The panel bridge instead gets only the variables that changed since its last send, with a
 * full resend at least every 6 s. FullRelay sends every set together with the profile, the panel
 * keep-alive and the clock. TimedRelayIfDue repeats most of this every few seconds while the
 * simulator interface node is not connected. The timestamps and the panel copies are file-scope
 * state, and InitRelay resets them.
 */
#include "hub/relay.h"

#include <cstring>
#include <string>

#include "common/log.h"
#include "common/messages.h"
#include "hub/profiles.h"
#include "hub/server.h"
#include "hub/store.h"

namespace hub {

using namespace common;

namespace {

// The sets, in message order, with the buffer capacity of each.
constexpr int kPfdSet[] = {VarAltitude,
                           VarMcpAltitude,
                           VarMcpHeading,
                           VarHeading,
                           VarMcpSpeed,
                           VarBank,
                           VarFlightDirectorBank,
                           VarPitch,
                           VarFlightDirectorPitch,
                           VarNav1Frequency,
                           VarNav2Frequency,
                           VarNav1DmeDistance,
                           VarNav2DmeDistance,
                           VarRadioAltitude,
                           VarMinimums,
                           VarSideslip,
                           VarHeightAboveGround,
                           VarAltimeterSetting,
                           VarMcpVerticalSpeed,
                           VarVerticalSpeed,
                           VarGroundSpeed,
                           VarThrustPercent,
                           VarAngleOfAttack,
                           VarShowNetStats,
                           VarShowFrameStats,
                           VarAutopilotEngaged,
                           VarFlightDirectorOn,
                           VarApproachHold,
                           VarLevelChangeEngaged,
                           VarTogaEngaged,
                           VarSpeedHold,
                           VarLnavEngaged,
                           VarVnavEngaged,
                           VarLnavArmed,
                           VarVnavArmed,
                           VarHeadingHold,
                           VarAltHoldArmed,
                           VarAltitudeHold,
                           VarVerticalSpeedHold,
                           VarBatteryMaster,
                           VarFlapsDetent,
                           VarNav1IlsHeading,
                           VarInterfaceConnected,
                           VarSimConnected,
                           VarMissedMessages,
                           VarNav1GlideslopeValid,
                           VarNav1GlideslopeDeviation,
                           VarNav1LocalizerDeviation,
                           Var42,
                           VarNav2GlideslopeValid,
                           VarNav2GlideslopeDeviation,
                           VarNav2LocalizerDeviation,
                           Var46,
                           Var43,
                           VarNav1LocalizerValid,
                           VarNav2LocalizerValid,
                           VarIndicatedAirspeed,
                           VarFlapsPosition,
                           VarOutsideAirTemp,
                           VarTrueAirspeed,
                           VarNav2IlsHeading,
                           VarAvionicsMaster,
                           VarEngineType,
                           VarMagneticVariation,
                           VarBaroHpaBits};
// The byte size of the message buffer. It must hold the header plus every record: a 4-byte index
// followed by 4 bytes for an int, 8 for a double or 10 for text. If it is too small, FillXmitBuff
// fails and SendSet ends the program with code 100.
constexpr size_t kPfdSetCapacity = 730;

// The same kind of set for the navigation displays. SendNAVInfo sends it to the left and the right
// navigation node.
constexpr int kNavSet[] = {VarAltitude,
                           VarHeightAboveGround,
                           VarMcpAltitude,
                           VarLatitude,
                           VarLongitude,
                           VarGroundSpeed,
                           VarMagneticVariation,
                           VarMcpHeading,
                           VarCourse1,
                           VarCourse2,
                           VarNav1Frequency,
                           VarNav1StandbyFrequency,
                           VarNav2Frequency,
                           VarNav2StandbyFrequency,
                           VarHeading,
                           VarTotalMessages,
                           VarMissedMessages,
                           VarShowFrameStats,
                           VarShowNetStats,
                           VarAdf1Frequency,
                           VarAdf2Frequency,
                           VarCaptNdRange,
                           VarFoNdRange,
                           VarCaptNdMode,
                           VarFoNdMode,
                           VarCaptPointer2Vor,
                           VarCaptPointer2Adf,
                           VarCaptPointer1Vor,
                           VarCaptPointer1Adf,
                           VarFoPointer2Vor,
                           VarFoPointer1Vor,
                           VarFoPointer2Adf,
                           VarFoPointer1Adf,
                           VarCaptShowAirports,
                           VarCaptShowStations,
                           VarCaptShowWaypoints,
                           VarFoShowAirports,
                           VarFoShowStations,
                           VarFoShowWaypoints,
                           VarActiveLeg,
                           VarInterfaceConnected,
                           VarSimConnected,
                           Var227,
                           Var226,
                           VarBatteryMaster,
                           VarNav2SignalValid,
                           VarNav1SignalValid,
                           VarNav1GlideslopeValid,
                           VarNav2GlideslopeValid,
                           VarNav1LocalizerDeviation,
                           VarNav2LocalizerDeviation,
                           VarNav1LocalizerValid,
                           VarNav2LocalizerValid,
                           VarNav1GlideslopeDeviation,
                           VarNav2GlideslopeDeviation,
                           VarNav1StationLatitude,
                           VarNav1StationLongitude,
                           VarNav2StationLatitude,
                           VarNav2StationLongitude,
                           VarVerticalSpeed,
                           VarTrueAirspeed,
                           VarWindDirection,
                           VarWindSpeed,
                           VarAvionicsMaster,
                           VarFlightPlanActivated,
                           VarNav1IlsHeading,
                           VarNav2IlsHeading,
                           VarNav1Radial,
                           VarNav2Radial,
                           VarNav1DmeValid,
                           VarNav1DmeDistance,
                           VarNav2DmeValid,
                           VarNav2DmeDistance,
                           VarNav1Ident,
                           VarNav2Ident,
                           VarNav1CodeFlags,
                           VarNav2CodeFlags,
                           VarTrueHeading,
                           VarTrafficAlertCounter,
                           VarNdOptionBits,
                           VarTrafficAirborne,
                           VarCduSelectedLeg,
                           VarApproachPointLatitude,
                           VarApproachPointLongitude,
                           VarApproachPointActive,
                           VarSimTimeMinutes};  // the active waypoint's ETA counts from it
// Much larger than the other sets because the list includes VarTrafficAirborne. If that entry is
// stored as a block, AppendToXmitBuff writes a whole TrafficTable after its index.
constexpr size_t kNavSetCapacity = 3550;

// Sent only to NodeEngine.
constexpr int kEicasSet[] = {
    VarAltitude,           VarEngine1Vibration,   VarEngine2Vibration,   VarEngine3Vibration,   VarEngine4Vibration,
    VarEngine1N2,          VarEngine2N2,          VarEngine3N2,          VarEngine4N2,          VarEngine1N1,
    VarEngine2N1,          VarEngine3N1,          VarEngine4N1,          VarEngine1FuelFlow,    VarEngine2FuelFlow,
    VarEngine3FuelFlow,    VarEngine4FuelFlow,    VarEngine1OilPressure, VarEngine2OilPressure, VarEngine3OilPressure,
    VarEngine4OilPressure, VarEngine1OilTemp,     VarEngine2OilTemp,     VarEngine3OilTemp,     VarEngine4OilTemp,
    VarEngine1OilQuantity, VarEngine2OilQuantity, VarEngine3OilQuantity, VarEngine4OilQuantity, VarEngine1Egt,
    VarEngine2Egt,         VarEngine3Egt,         VarEngine1Cht,         VarEngine2Cht,         VarEngine3Cht,
    VarEngine4Cht,         VarEngine4Egt,         VarFlapsPosition,      VarGearPosition,       VarFuelLeftMain,
    VarFuelRightMain,      VarFuelTotal,          VarFlapsLever,         VarTotalAirTemp,       VarOutsideAirTemp,
    VarAvionicsMaster,     VarEngineCount,        VarShowFrameStats,     VarShowNetStats,       VarMissedMessages,
    VarBatteryMaster,      VarInterfaceConnected, VarSimConnected,       VarGearLever,          VarFlapsDetent,
    VarFlapDetentCount,    VarEngine1Indicator,   VarEngine2Indicator,   VarEngine1PropRpm,     VarEngine2PropRpm,
    VarEngine3PropRpm,     VarEngine4PropRpm,     VarRpmScale,           VarEngineType,         VarCabinAltitude,
    VarCabinRate,          VarDuctPressureLeft,   VarDuctPressureRight,  VarAircraftType};
// The largest capacity of all the sets. As with the others, any record that does not fit is fatal
// in SendSet.
constexpr size_t kEicasSetCapacity = 9000;

// Includes both traffic entries, so the capacity has to cover two tables if both are stored as
// blocks.
constexpr int kChartsSet[] = {VarMapScale,       VarSimConnected,     VarInterfaceConnected, VarIndicatedAirspeed,
                              VarHeading,        VarLatitude,         VarLongitude,          VarAltitude,
                              VarSimTimeMinutes, VarAvionicsMaster,   VarFoShowAirports,     VarCaptShowAirports,
                              VarFoShowStations, VarCaptShowStations, VarFoShowWaypoints,    VarCaptShowWaypoints,
                              VarTrueHeading,    VarBatteryMaster,    VarTrafficGround,      VarTrafficAirborne};
constexpr size_t kChartsSetCapacity = 2800;

// The selected speed too: the unit's PROGRESS page times the arrival by it when the
// aircraft is too slow for its ground speed to say.
constexpr int kCduSet[] = {
    VarSimConnected,      VarInterfaceConnected, VarBatteryMaster, VarAvionicsMaster, VarSimTimeMinutes,
    VarAircraftType,      VarLatitude,           VarLongitude,     VarOutsideAirTemp, VarWindSpeed,
    VarWindDirection,     VarVnavArmed,          VarLnavArmed,     VarCduSelectedLeg, VarIndicatedAirspeed,
    VarGroundSpeed,       VarActiveLeg,          VarAltitude,      VarMcpAltitude,    VarSimTimeMinutes,
    VarHeightAboveGround, VarNav1Frequency,      VarNav2Frequency, VarCom1Frequency,  VarCom2Frequency,
    VarMcpSpeed};
// The list holds 26 entries. If every entry were an int, the records alone would take 26 × 8 = 208
// bytes, and the header goes on top of that.
constexpr size_t kCduSetCapacity = 400;

// Sent to NodePlugin by SendLocalsInfo.
constexpr int kLocalsSet[] = {VarCaptNdMode,       VarSimResetCounter,     VarCaptShowWaypoints, VarCaptShowAirports,
                              VarCaptShowStations, VarEfisPanelPresent,    VarCaptNdRange,       VarCaptPointer2Vor,
                              VarCaptPointer2Adf,  VarCaptPointer1Vor,     VarCaptPointer1Adf,   VarFlapsPosition,
                              VarAutopilotEngaged, VarGearPosition,        VarMinimums,          VarFmaChangeCounter,
                              VarSpeedHold,        VarTrafficAlertCounter, VarIndicatedAirspeed, VarHeightAboveGround,
                              VarAircraftType};
// Capacity of the plug-in set.
constexpr size_t kLocalsSetCapacity = 370;

// The reset counter too: the sound program holds its triggers after a simulator reset.
constexpr int kSoundSet[] = {VarAltitude,          VarMinimums,       VarSimConnected, VarInterfaceConnected,
                             VarHeightAboveGround, VarGroundSpeed,    VarGearPosition, VarAutopilotEngaged,
                             VarSpeedHold,         VarSimResetCounter};
// Capacity of the sound set.
constexpr size_t kSoundSetCapacity = 300;

// Sent at most once per whole second by SendClockInfo.
constexpr int kClockSet[] = {VarSimConnected,   VarInterfaceConnected, VarBatteryMaster,
                             VarAvionicsMaster, VarSimTimeMinutes,     VarClockModeBits};
// Capacity of the clock set.
constexpr size_t kClockSetCapacity = 300;

// Each position in this list owns the g_PanelCopies slot with the same position. Inserting,
// removing or reordering entries therefore changes which copy a variable is compared against.
constexpr int kGoFlightSet[] = {VarTogaEngaged,
                                Var279,
                                Var280,
                                Var281,
                                Var282,
                                VarPanelTogaCopy,
                                VarNodeAlarmSummary,
                                VarNav1Frequency,
                                VarNav2Frequency,
                                VarCom1Frequency,
                                VarCom2Frequency,
                                VarNav1StandbyFrequency,
                                VarNav2StandbyFrequency,
                                VarCom1StandbyFrequency,
                                VarCom2StandbyFrequency,
                                VarMcpHeading,
                                VarCaptNdRange,
                                VarFoNdRange,
                                VarBaroHpaBits,
                                VarCaptNdMode,
                                VarFoNdMode,
                                VarCaptShowAirports,
                                VarFoShowAirports,
                                VarCaptShowWaypoints,
                                VarFoShowWaypoints,
                                VarCaptShowStations,
                                VarFoShowStations,
                                VarCaptPointer2Vor,
                                VarCaptPointer1Vor,
                                VarCaptPointer2Adf,
                                VarCaptPointer1Adf,
                                VarFoPointer2Vor,
                                VarFoPointer1Vor,
                                VarFoPointer2Adf,
                                VarFoPointer1Adf,
                                VarApproachHold,
                                VarMcpAltitude,
                                VarMcpSpeed,
                                VarMcpVerticalSpeed,
                                VarCourse1,
                                VarCourse2,
                                VarHeadingHold,
                                VarNavHold,
                                VarAltitudeHold,
                                VarAutothrottleArmed,
                                VarSpeedHold,
                                VarAutopilotEngaged,
                                VarFlightDirectorOn,
                                VarVnavArmed,
                                VarLnavArmed,
                                VarAircraftType,
                                VarMinimums};
// Only the changed entries are appended, so a partial update is usually far below this size.
constexpr size_t kGoFlightSetCapacity = 700;

// Appended only after at least one other variable has changed. The bridge therefore receives both
// connection flags with every update it gets.
constexpr int kGoFlightAlways[] = {VarSimConnected, VarInterfaceConnected};

// Relay times, in whole seconds of the hub's clock: the timed relays are due after more than
// 2 s, at least 6 s or in a new second, so whole seconds are fine enough.
int64_t g_LastRelayTime = 0;
// Starts at -1 so the very first SendClockInfo call sends even when NowSeconds() is 0.
int64_t g_LastClockSend = -1;
// The second of the last full panel-bridge send.
int64_t g_LastGoFlightFull = 0;
// Forces the first panel-bridge send to be full. Without it, a first call at second 3 would give 3
// - 0 < 6 and send only the changes.
bool g_GoFlightSentOnce = false;
// With 0 here, the first keep-alive goes out once NowSeconds() is past 3.
int64_t g_LastPanelKeepAlive = 0;

// The values last sent to the panel bridge.
struct PanelCopy {
  // The int value last sent.
  int32_t i = 0;
  // The double value last sent.
  double d = 0.0;
  // Ten bytes, the same width that a text record carries.
  char text[10] = {};
};
// One copy per position in kGoFlightSet, not one per Store index.
PanelCopy g_PanelCopies[std::size(kGoFlightSet)];

// Integer division truncates, so 5999 ms counts as second 5.
int64_t NowSeconds() { return HubNowMs() / 1000; }

// list is a fixed-size array, so N is its entry count and no count is passed separately.
template <size_t N>
void SendSet(int nodeId, const int (&list)[N], size_t capacity, const char* sender) {
  // No message is built for a node that is not connected.
  if (!IsConnected(nodeId)) return;
  XmitBuffer msg;
  // A set that cannot be packed in full is treated as a fatal error, not sent in part.
  if (!FillXmitBuff(msg, capacity, list, N)) {
    WriteLogF("%s - FillXmitBuff() failed. Terminating\n", sender);
    ExitCode(100);
  }
  // Only the filled length is sent, not the whole capacity.
  UDPSend(nodeId, msg.bytes.data(), msg.length);
}

// Zeroes the whole buffer. Records start right after the space kept for the header.
void StartMessage(XmitBuffer& message, size_t capacity) {
  message.bytes.assign(capacity, 0);
  // The header bytes count toward the message length.
  message.length = sizeof(MsgHeader);
  message.count = 0;
}

// Rewrites the header from the current count and length. Calling it after each append keeps the
// header in step with the records already written.
void FinishHeader(XmitBuffer& message) {
  MsgHeader h{};
  h.MsgClass = MsgClassData;
  h.MsgType = MsgTypeUpdate;
  h.Count = message.count;
  // Capacity reports the size of the buffer, not the bytes in use.
  h.Capacity = static_cast<int32_t>(message.bytes.size());
  h.Length = static_cast<int32_t>(message.length);
  h.Version = ProtocolVersion;
  h.From = NodeHub;
  std::memcpy(message.bytes.data(), &h, sizeof h);
}

// Copies all of data or nothing. On refusal the length is left as it was.
bool Put(XmitBuffer& message, const void* data, size_t size) {
  if (message.length + size > message.bytes.size()) return false;
  std::memcpy(message.bytes.data() + message.length, data, size);
  message.length += size;
  return true;
}

// A panel-bridge variable differs from what the panel was last sent; the copy is updated.
bool ChangedSinceLastSent(size_t slot, int index, bool full) {
  // index is an entry from kGoFlightSet.
  const VarRecord& r = Store[static_cast<size_t>(index)];
  PanelCopy& c = g_PanelCopies[slot];
  // A full pass starts with changed set to true, so every slot is reported. The copies are still
  // refreshed below.
  bool changed = full;
  switch (r.Type) {
    case VarTypeInt:
      changed |= c.i != r.IntValue;
      c.i = r.IntValue;
      break;
    case VarTypeDouble:
      changed |= c.d != r.DoubleValue;
      c.d = r.DoubleValue;
      break;
    case VarTypeText:
      // Compares at most the 10 bytes a text record carries, so differences past that width are
      // not seen.
      changed |= std::strncmp(c.text, r.StringValue, sizeof c.text) != 0;
      // Copies all 10 bytes whether or not a NUL falls inside them.
      std::memcpy(c.text, r.StringValue, sizeof c.text);
      break;
    // Blocks and empty rows never count as changed, except on a full pass.
    default:
      break;
  }
  return changed;
}

}  // namespace

bool AppendToXmitBuff(XmitBuffer& message, int index) {
  // An index outside the Store is refused. FillXmitBuff then fails and SendSet ends the program.
  if (index < 0 || index >= HUB_STORE_SIZE) return false;
  const VarRecord& r = Store[static_cast<size_t>(index)];
  const int32_t i = index;
  switch (r.Type) {
    case VarTypeNone:
      // The entry is skipped and count is not raised, so the list is still filled.
      return true;  // no catalogue row: nothing to send
    case VarTypeInt:
      // Record layout: the int32 index, then the 4-byte value.
      if (!Put(message, &i, 4) || !Put(message, &r.IntValue, 4)) return false;
      break;
    case VarTypeDouble:
      if (!Put(message, &i, 4) || !Put(message, &r.DoubleValue, 8)) return false;
      break;
    case VarTypeText:
      // Always 10 bytes of StringValue, whatever length the string has.
      if (!Put(message, &i, 4) || !Put(message, r.StringValue, 10)) return false;
      break;
    case VarTypeBlock:
      // Only the two traffic indexes have tables. A block at any other index is logged and ends
      // the program with code 8889.
      if (index != VarTrafficAirborne && index != VarTrafficGround) {
        WriteLogF("AppendToXmitBuff() - Block index %d has no table\n", index);
        ExitCode(8889);
      }
      // The index is followed by the whole table, chosen by which traffic index it is.
      if (!Put(message, &i, 4) ||
          !Put(message, index == VarTrafficAirborne ? &HubTrafficAirborne : &HubTrafficGround, sizeof(TrafficTable))) {
        return false;
      }
      break;
    default:
      // An unknown type fails without ending the program. FillXmitBuff reports the failure to its
      // caller.
      WriteLogF("AppendToXmitBuff() - Unhandled type: %d Index: %d\n", r.Type, index);
      return false;
  }
  // Count and header change only after the whole record has been written.
  ++message.count;
  FinishHeader(message);
  return true;
}

// Builds a new message from the first count entries of list in order. An empty list gives a
// message that is only a header.
bool FillXmitBuff(XmitBuffer& message, size_t capacity, const int* list, size_t count) {
  StartMessage(message, capacity);
  // Writes a valid header even before any record is added.
  FinishHeader(message);
  for (size_t k = 0; k < count; ++k) {
    // Stops at the first entry that fails and logs its position k and its Store index.
    if (!AppendToXmitBuff(message, list[k])) {
      WriteLog("FillXmitBuff() - AppendToXmitBuff() failed: \n");
      WriteLogF("   VarCount: %zu, Index: %zu, SimVar[%d]\n", count, k, list[k]);
      return false;
    }
  }
  return true;
}

// Takes a node because the same set goes to both the left and the right PFD.
void SendPFDInfo(int nodeId) { SendSet(nodeId, kPfdSet, kPfdSetCapacity, "SendPFDInfo()"); }
void SendNAVInfo(int nodeId) { SendSet(nodeId, kNavSet, kNavSetCapacity, "SendNAVInfo()"); }
void SendEICASInfo() { SendSet(NodeEngine, kEicasSet, kEicasSetCapacity, "SendEICASInfo()"); }
void SendChartInfo() { SendSet(NodeCharts, kChartsSet, kChartsSetCapacity, "SendChartInfo()"); }
void SendCDUInfo() { SendSet(NodeCdu, kCduSet, kCduSetCapacity, "SendCDUInfo()"); }
void SendLocalsInfo() { SendSet(NodePlugin, kLocalsSet, kLocalsSetCapacity, "SendLocalsInfo(1)"); }
void SendSoundInfo() { SendSet(NodeSound, kSoundSet, kSoundSetCapacity, "SendSoundInfo()"); }

// The clock gets at most one message per whole second. When FullRelay and TimedRelayIfDue both run
// in the same second, the second call does nothing.
void SendClockInfo() {
  const int64_t now = NowSeconds();
  if (now == g_LastClockSend) return;
  // The second is recorded even when NodeClock is not connected and nothing is sent.
  g_LastClockSend = now;
  SendSet(NodeClock, kClockSet, kClockSetCapacity, "SendClockInfo()");
}

void SendGoFlightInfo() {
  // While the bridge is not connected its copies are not updated. After reconnecting, changes are
  // measured against the values sent before.
  if (!IsConnected(NodePanels)) return;
  const int64_t now = NowSeconds();
  // Example: with the last full send at second 100, a call at 105 sends only the changes and a
  // call at 106 is full.
  const bool full = !g_GoFlightSentOnce || now - g_LastGoFlightFull >= 6;
  if (full) {
    g_GoFlightSentOnce = true;
    g_LastGoFlightFull = now;
  }
  bool alarm = false;
  // 1 if any connected client reports a MaxSenderStatus above 0, otherwise 2.
  for (const ClientRecord& c : ClientTable) alarm |= c.Connected && c.MaxSenderStatus > 0;
  // Written into the Store so that the loop below sends it like any other variable in the set.
  SetHubIntDirect(VarNodeAlarmSummary, alarm ? 1 : 2);
  // Copies the TOGA state into its own variable so the panel set holds it a second time.
  SetHubIntDirect(VarPanelTogaCopy, Store[VarTogaEngaged].IntValue);

  XmitBuffer msg;
  StartMessage(msg, kGoFlightSetCapacity);
  FinishHeader(msg);
  // Every slot is compared, so every copy is refreshed even when the send below is skipped.
  for (size_t k = 0; k < std::size(kGoFlightSet); ++k) {
    if (ChangedSinceLastSent(k, kGoFlightSet[k], full)) AppendToXmitBuff(msg, kGoFlightSet[k]);
  }
  // With nothing changed, nothing is sent, not even the connection flags.
  if (msg.count == 0) return;
  for (int index : kGoFlightAlways) AppendToXmitBuff(msg, index);
  UDPSend(NodePanels, msg.bytes.data(), msg.length);
}

// The relay time is set first, so TimedRelayIfDue waits at least 3 more seconds after a full
// relay.
void FullRelay() {
  g_LastRelayTime = NowSeconds();
  SendGoFlightInfo();
  SendPFDInfo(NodePfdRight);
  SendPFDInfo(NodePfdLeft);
  SendNAVInfo(NodeNavRight);
  SendNAVInfo(NodeNavLeft);
  SendEICASInfo();
  SendSoundInfo();
  SendCDUInfo();
  SendChartInfo();
  SendLocalsInfo();
  // SendProfile keeps its own 6 s limit and its own lock, so calling it on every full relay costs
  // little.
  SendProfile();
  PanelKeepAliveIfDue();
  SendClockInfo();
}

void PanelKeepAliveIfDue() {
  // Due only after more than 3 whole seconds. Example: with the last keep-alive at 10, none at 13
  // and one at 14.
  if (!IsConnected(NodeMessagePanel) || NowSeconds() - g_LastPanelKeepAlive <= 3) return;
  g_LastPanelKeepAlive = NowSeconds();
  SendPanelKeepAlive();
}

// Runs only while the simulator interface node is not connected. In that case this keeps the
// displays fed with the Store's values.
void TimedRelayIfDue() {
  const int64_t now = NowSeconds();
  // Due after more than 2 whole seconds. Example: last relay at 10, next at 13.
  if (now - g_LastRelayTime <= 2 || IsConnected(NodeSimInterface)) return;
  g_LastRelayTime = now;
  // Unlike FullRelay, this sends neither the profile nor the panel keep-alive.
  SendChartInfo();
  SendSoundInfo();
  SendCDUInfo();
  SendLocalsInfo();
  SendEICASInfo();
  SendPFDInfo(NodePfdLeft);
  SendPFDInfo(NodePfdRight);
  SendNAVInfo(NodeNavRight);
  SendNAVInfo(NodeNavLeft);
  SendClockInfo();
  SendGoFlightInfo();
}

// Restores the starting values, so the next clock send and the next panel-bridge send are
// immediate again and that panel-bridge send is full.
void InitRelay() {
  g_LastRelayTime = 0;
  g_LastClockSend = -1;
  g_LastGoFlightFull = 0;
  g_GoFlightSentOnce = false;
  g_LastPanelKeepAlive = 0;
  // Clears every panel copy, so the values compared against start from zero again.
  for (PanelCopy& c : g_PanelCopies) c = PanelCopy{};
}

}  // namespace hub
