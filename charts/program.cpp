/*
 * Runs the charts program. RunAtlasview opens the log, reads the parameters and joins the network,
 * then shows a splash while the catalogue is audited. It then loads the bezel, catalogue and
 * symbols before starting the update thread and the window's event loop. The update thread runs
 * ChartUpdateStep every UpdatePeriod, and the selection reaches the link and the chart image
 * through the Seams that LinkSeams builds: ReadInputs fills Program::Flown, ShowChart decodes a
 * package into Program::Chart, and Repaint raises RepaintWanted. The window thread turns events
 * into WindowActions and paints through PaintWindow whenever RepaintWanted is set; ChartUpdateStep
 * and PaintWindow each hold ChartLock while they work on the shared fields.
 */
#include "charts/program.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

#include "charts/screens.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/nodelink.h"
#include "common/parmfile.h"
#include "common/paths.h"
#include "common/registry.h"
#include "navigation/proximity.h"
#include "platform/canvas/present.h"
#include "platform/instance/instance.h"
#include "platform/window/window.h"

namespace charts {

namespace pc = platform::canvas;
namespace win = platform::window;
using namespace std::chrono_literals;

namespace {

constexpr int KeyEscape = 27;

struct LinkState {
  bool Linked = false, SimConnected = false, InterfaceConnected = false;
};

// The three values are read one after another, not as one snapshot, so a flag can change between
// reads.
LinkState ReadLinkState() {
  return {common::ConnectedFlag.load(), common::GetCRi(common::VarSimConnected) != 0,
          common::GetCRi(common::VarInterfaceConnected) != 0};
}

// Fixed-size text fields need not end in NUL, so strnlen stops at the field's size: a full 5-byte
// field "KSEAX" gives "KSEAX", while "KSE" followed by NULs gives "KSE".
std::string Ident(const char* text, size_t size) { return {text, strnlen(text, size)}; }

// Copies one proximity list under its lock. False when the lock cannot be had.
template <class Record>
bool CopyList(const navigation::ProximityList& list, std::vector<Record>& records, common::ResourceHandle lock,
              std::vector<Place>& out) {
  // A null handle or a lock that cannot be taken leaves `out` untouched; the same "DisplayData"
  // name is given to GetResource and ReleaseResource so the two calls pair.
  if (!lock || !common::GetResource(lock, "DisplayData")) return false;
  navigation::ForEachLinked(list, records, [&](const Record& r) {
    out.push_back({Ident(r.Head.Ident, sizeof r.Head.Ident), r.Head.Latitude, r.Head.Longitude});
  });
  common::ReleaseResource(lock, "DisplayData");
  return true;
}

// Copies every slot of the table with no filter; the caller must hold the traffic resource.
void CopyTraffic(const common::TrafficTable& table, std::vector<TrafficTarget>& out) {
  for (const common::TrafficSlot& s : table.Slots)
    out.push_back({s.ObjectId, Ident(s.Callsign, sizeof s.Callsign), s.Latitude, s.Longitude});
}

// The overlays' data, gathered before the frame is laid out.
struct Overlays {
  std::vector<Place> Airports, Navaids, Waypoints;
  std::vector<TrafficTarget> Airborne, Ground;
};

// Each list's lock is taken and released before the next one, so at most one of them is held at a
// time.
Overlays GatherOverlays() {
  Overlays o;
  if (!CopyList(navigation::NavAidList(), common::NavData.NavAids, navigation::NavAidLock(), o.Navaids)) {
    common::WriteLog("DisplayData() - Unable to get NAVMutex\n");
    common::ExitCode(ExitNavaidLock);
  }
  if (!CopyList(navigation::WaypointList(), common::NavData.Waypoints, navigation::WaypointLock(), o.Waypoints)) {
    common::WriteLog("DisplayData() - Unable to get WAYMutex\n");
    common::ExitCode(ExitWaypointLock);
  }
  // No exit is given for the airports' lock: that frame goes without them.
  if (!CopyList(navigation::AirportList(), common::NavData.Airports, navigation::AirportLock(), o.Airports))
    common::WriteLog("DisplayData() - Unable to get AIRMutex\n");
  // Without the traffic resource, both traffic lists stay empty and the frame is laid out without
  // traffic.
  if (common::GetTrafficResource("ShowTraffic")) {
    CopyTraffic(common::AirborneTraffic, o.Airborne);
    CopyTraffic(common::GroundTraffic, o.Ground);
    common::ReleaseTrafficResource("ShowTraffic");
  }
  return o;
}

// Empty when no plan was copied, so a frame without a live flight shows no legs.
std::vector<PlanLeg> PlanLegs(const Flight& f) {
  std::vector<PlanLeg> legs;
  if (!f.PlanCopied) return legs;
  // A count beyond the table is passed on as a full table, which the frame refuses.
  const int count = std::clamp(f.Plan.Header.LegCount, 0, common::MAX_LEGS);
  for (int i = 0; i < count; ++i) {
    const common::FlightPlanLeg& l = f.Plan.Legs[i];
    // The leg's VersionStamp is carried into the frame's leg unchanged.
    legs.push_back({Ident(l.Ident, sizeof l.Ident), l.Latitude, l.Longitude, l.VersionStamp});
  }
  return legs;
}

// Each argument is a variable id, not a value; any nonzero value read for it counts as on.
MapOptions Options(int airports, int stations, int waypoints) {
  return {common::GetCRi(airports) != 0, common::GetCRi(stations) != 0, common::GetCRi(waypoints) != 0};
}

// Decodes the chosen chart for drawing. A package that fails here is treated as damaged:
// it leaves the search and the next step chooses again, the program goes on.
void ShowChart(Program& p, MapRecord& chosen, std::string_view caller) {
  MapRecord* r = &chosen;
  const std::string path = PackagePath(p.Sel.Maps, *r);
  common::WriteLogF("Loading Map: %s Caller: %.*s\n", path.c_str(), static_cast<int>(caller.size()), caller.data());
  // The old image is dropped first, so a failed load leaves no image rather than the previous
  // chart.
  p.Chart = {};
  // The default reason covers a package that ReadPackage refuses, because DecodeJpeg fills `why`
  // only when it runs.
  std::string why = "unreadable package";
  std::optional<Package> pkg = ReadPackage(path, true);
  // An unreadable package raises this alarm and then the general "Unable to load BitMap" alarm
  // below, so two alarms are sent.
  if (!pkg) common::SendAlarmText(common::AlarmFault, "Can't open MPAK File");
  if (pkg) {
    pc::Image image = pc::DecodeJpeg(pkg->Image, why, MaxImagePixels);
    // The decoded size must match the catalogue record's size: a record of 2048x1536 whose JPEG
    // decodes to 2048x1024 is refused.
    if (!image.Empty() && (image.Width() != r->Width || image.Height() != r->Height)) {
      why = "image size differs from its header";
      image = {};
    }
    if (!image.Empty()) {
      p.Chart = std::move(image);
      p.ChartName = pkg->Header.Name;
      // Stamping the change time restarts the frame's SecondsSinceChartChange at zero.
      p.ChartChanged = std::chrono::steady_clock::now();
      return;
    }
  }
  common::WriteLogF("Unable to load BitMap: %s\n", path.c_str());
  common::WriteLogF("ShowChart() - %s: the chart is left out of the search\n", why.c_str());
  std::string alarm = "Unable to load BitMap: ";
  alarm += path;
  common::SendAlarmText(common::AlarmFault, alarm);
  r->Available = false;
  // Clearing the current and last set and index leaves the selection with nothing chosen.
  p.Sel.CurrentSet = -1;
  p.Sel.CurrentIndex = -1;
  p.Sel.LastSet = p.Sel.LastIndex = -1;
}

void Present(win::Window& w, const pc::Canvas& c) {
  // One scratch target is kept for the program's life and shared by every call.
  static platform::gfx::Target scratch;
  pc::Present(w, c, scratch);
}

}  // namespace

bool InAttributionSpot(int clientWidth, int x, int y) {
  // Within 50 pixels either side of the centre, and strictly between 10 and 80 from the top: at
  // width 800, (430, 40) hits since |430-400| is 30, while (430, 80) misses.
  return std::abs(x - clientWidth / 2) <= 50 && y > 10 && y < 80;
}

std::string ChartDataDirectory() { return common::QelRoot() + "/Charts"; }

// The bezel is loaded first; if it fails, the catalogue is never read. A nonzero code from
// LoadMapData is passed on as it stands, and a catalogue with no maps gives ExitNoMaps.
int InitMaps(Program& p) {
  ClearTrack(p.Track);
  std::string why;
  p.Bezel = pc::LoadPng(p.DataDir + "/" + std::string(BezelFileName), why);
  if (p.Bezel.Empty()) {
    common::WriteLogF("InitMaps() - Unable to load %s: %s\n", std::string(BezelFileName).c_str(), why.c_str());
    common::SendAlarmText(common::AlarmFault, "Bezel Load fail");
    common::ShowMessageBox("Note", "BEZEL LOAD IMAGE FAILED");
    return ExitBezelLoad;
  }
  const LoadResult loaded = LoadMapData(p.DataDir, p.Sel.Maps);
  if (loaded.ExitCode != 0) return loaded.ExitCode;
  if (loaded.Maps == 0) {
    common::ShowMessageBox("Error", "No Maps loaded");
    common::SendAlarmText(common::AlarmFault, "InitMaps() - No Maps Loaded");
    return ExitNoMaps;
  }
  common::WriteLog("Maps have been initialized\n");
  return 0;
}

Seams LinkSeams(Program& p) {
  Seams s;
  // The lambdas hold `p` by reference, so the Program must outlive the Seams; RunAtlasview keeps
  // it alive until the update thread has been joined.
  s.ReadInputs = [&p] {
    const LinkState link = ReadLinkState();
    Inputs in{link.Linked,
              link.SimConnected,
              link.InterfaceConnected,
              common::GetCRd(common::VarLatitude),
              common::GetCRd(common::VarLongitude),
              common::GetCRi(common::VarMapScale)};
    // Live needs all three link flags and a position that is not near 0,0 on both axes: latitude
    // 0.005 with longitude 0.003 is not live, while latitude 0.005 with longitude 12 is live.
    const bool live = in.Linked && in.SimConnected && in.InterfaceConnected &&
                      !(std::fabs(in.Latitude) < 0.01 && std::fabs(in.Longitude) < 0.01);
    Flight& f = p.Flown;
    f.Live = live;
    // The heading, altitude, speed and plan are read from the link only while live; otherwise the
    // three numbers are zeroed.
    if (live) {
      f.Heading = common::GetCRd(common::VarHeading);
      f.Altitude = common::GetCRd(common::VarAltitude);
      f.AirSpeed = common::GetCRd(common::VarIndicatedAirspeed);
      f.PlanCopied = common::GetFlightPlanCopy(&f.Plan, sizeof f.Plan);
    } else {
      f.Heading = f.Altitude = f.AirSpeed = 0;
    }
    return in;
  };
  s.ShowChart = [&p](MapRecord& r, std::string_view caller) { ShowChart(p, r, caller); };
  s.Repaint = [&p] { p.RepaintWanted = true; };
  return s;
}

void ChartUpdateStep(Program& p) {
  std::lock_guard lock(p.ChartLock);
  // The request is reset to 0 before the track is cleared, so each request clears the track once.
  if (common::GetCRi(common::VarClearTrackRequest) != 0) {
    common::SetCRi(common::VarClearTrackRequest, 0);
    ClearTrack(p.Track);
  }
  UpdateChartPosition(p.Sel);
  // The point is taken from the selection after UpdateChartPosition has moved it, and only while
  // the flight is live.
  if (p.Flown.Live) AddTrackPoint(p.Track, p.Sel.Latitude, p.Sel.Longitude);
}

void ChartUpdateThread(std::stop_token stop, Program& p, const PeriodWait& wait) {
  while (!stop.stop_requested()) {
    ChartUpdateStep(p);
    // `wait` returns false when a stop is asked, so the loop ends without one more step.
    if (!wait(stop, UpdatePeriod)) break;
  }
}

WindowAction ChartKeyDown(Program& p, int key) {
  // In set-up mode every key except F2 goes to SetupKey; F2 is ignored on its way down because
  // ChartKeyUp toggles the mode on release.
  if (p.SetupMode == 2) {
    if (key == KeyF2) return WindowAction::None;  // acted on when released
    switch (SetupKey(p.Setup, p.Parms, key)) {
      case SetupAction::Move:
      case SetupAction::Resize:
        return WindowAction::MoveWindow;
      case SetupAction::Bezel: {
        // Sel is shared with the update thread, so the new bezel setting is copied under
        // ChartLock.
        std::lock_guard lock(p.ChartLock);
        p.Sel.Bezel = p.Parms.Bezel;
        return WindowAction::Repaint;
      }
      case SetupAction::Trace:
      case SetupAction::Save:
        return WindowAction::Repaint;
      case SetupAction::None:
        return WindowAction::None;
    }
    // Reached only for a SetupAction value outside the listed cases.
    return WindowAction::None;
  }
  if (key == KeyEscape) return WindowAction::Quit;
  // Keys '1' to '4' map to scales 0 to 3: '3' sets 2.
  if (key >= '1' && key <= '4') {
    // Set here at once, so the next step uses it before the hub echoes it.
    common::SetCRiLocal(common::VarMapScale, key - '1', true);
    p.RepaintWanted = true;
    return WindowAction::None;
  }
  return WindowAction::None;
}

WindowAction ChartKeyUp(Program& p, int key) {
  if (key != KeyF2) return WindowAction::None;
  // Mode 2 goes to 1, and any other value, 1 included, goes to 2.
  p.SetupMode = p.SetupMode == 2 ? 1 : 2;
  return WindowAction::Repaint;
}

WindowAction ChartClick(int clientWidth, int x, int y) {
  return InAttributionSpot(clientWidth, x, y) ? WindowAction::ShowAttribution : WindowAction::None;
}

std::pair<int, int> LayoutSize(const Parameters& parms, int clientWidth, int clientHeight) {
  // A quarter turn swaps the axes: an 800x600 client is laid out at 600x800.
  if (parms.Rot == RotCcw || parms.Rot == RotCw) return {clientHeight, clientWidth};
  return {clientWidth, clientHeight};
}

void PaintWindow(Program& p, int clientWidth, int clientHeight, pc::Canvas& frame, pc::Canvas& out) {
  const auto [w, h] = LayoutSize(p.Parms, clientWidth, clientHeight);
  // The frame canvas is rebuilt only when the layout size changes and is reused otherwise.
  if (frame.Width() != w || frame.Height() != h) frame = pc::MakeCanvas(w, h);
  // An empty frame paints nothing and leaves `out` as it was.
  if (frame.Empty()) return;
  if (p.SetupMode == 2) {
    PaintSetup(frame, p.Parms, p.Setup);
  } else {
    // The link's values first, so no other lock is taken while ChartLock is held but the
    // proximity lists' and traffic's own.
    const LinkState link = ReadLinkState();
    const double trueHeading = common::GetCRd(common::VarTrueHeading);
    const int minutes = common::GetCRi(common::VarSimTimeMinutes);
    const MapOptions captain =
        Options(common::VarCaptShowAirports, common::VarCaptShowStations, common::VarCaptShowWaypoints);
    const MapOptions firstOfficer =
        Options(common::VarFoShowAirports, common::VarFoShowStations, common::VarFoShowWaypoints);
    const Overlays overlays = GatherOverlays();

    std::lock_guard lock(p.ChartLock);
    const std::vector<PlanLeg> plan = PlanLegs(p.Flown);
    FrameInputs in;
    in.ClientWidth = w;
    in.ClientHeight = h;
    in.ChartImage = !p.Chart.Empty();
    in.Bezel = p.Parms.Bezel;
    in.Linked = link.Linked;
    in.InterfaceConnected = link.InterfaceConnected;
    in.SimConnected = link.SimConnected;
    in.Latitude = p.Sel.Latitude;
    in.Longitude = p.Sel.Longitude;
    in.Heading = p.Flown.Heading;
    // The true heading is zeroed when not live, as ReadInputs zeroes the other flight values.
    in.TrueHeading = p.Flown.Live ? trueHeading : 0;
    in.Altitude = p.Flown.Altitude;
    in.AirSpeed = p.Flown.AirSpeed;
    in.SimTimeMinutes = minutes;
    in.Captain = captain;
    in.FirstOfficer = firstOfficer;
    in.Airports = overlays.Airports;
    in.Navaids = overlays.Navaids;
    in.Waypoints = overlays.Waypoints;
    in.Track = p.Track.Points;
    in.Airborne = overlays.Airborne;
    in.Ground = overlays.Ground;
    in.Plan = plan;
    // Without a copied plan the version is 0, along with the empty leg list.
    in.PlanVersion = p.Flown.PlanCopied ? p.Flown.Plan.Header.PlanVersion : 0;
    in.ChartFolder = p.DataDir;
    in.ChartName = p.ChartName;
    in.SecondsSinceChartChange =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - p.ChartChanged).count();
    const FrameLayout layout = LayOutFrame(p.Sel, in, p.Frame);
    // The selection counts a hit whenever the layout reports one.
    if (layout.MapHit) CountMapHits(p.Sel);
    // The bezel is passed only when the parameters enable it; null otherwise.
    PaintFrame(frame, layout, p.Chart, p.Symbols, p.Parms.Bezel ? &p.Bezel : nullptr, p.Sel);
  }
  // Turning the frame needs no shared state, so it runs after ChartLock is released.
  RotateFrame(frame, p.Parms.Rot, out);
}

platform::dialog::DialogSpec AttributionDialogSpec() {
  using platform::dialog::ItemKind;
  // A 340x150 dialog with four text labels and one OK button, which carries AttributionOkButton's
  // id.
  return {AttributionDialogId,
          "Map Data",
          340,
          150,
          {{0, ItemKind::Label, "Chart data: OpenStreetMap contributors.", 10, 10, 320, 20},
           {0, ItemKind::Label, "Data are available under open database license.", 10, 32, 320, 20},
           {0, ItemKind::Label, "Cartography licensed under Creative", 10, 54, 320, 20},
           {0, ItemKind::Label, "Commons Attribution-ShareAlike 2.0", 10, 76, 320, 20},
           {AttributionOkButton, ItemKind::Button, "OK", 135, 110, 70, 28}},
          {}};
}

namespace {

// Marked noreturn, so it relies on common::ExitCode not returning.
[[noreturn]] void ParameterFileExit() {
  common::SendAlarmText(common::AlarmFault, "Parameter File Error");
  common::WriteLogF("Error in parameter file %s, exiting\n", common::ParmFilePath(ParameterFileName).c_str());
  common::ExitCode(ExitParameterFile);
}

// Nothing notifies this local condition variable and its predicate is always false, so only the
// period running out or a stop request ends the wait. The result is true only when the full period
// passed without a stop.
bool WaitPeriod(std::stop_token stop, std::chrono::milliseconds period) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  return !cv.wait_for(lock, stop, period, [] { return false; }) && !stop.stop_requested();
}

// The window's paints: the splash with the catalogue's audit at the first, then frames.
struct Painter {
  Program& p;
  win::Window& window;
  pc::Canvas frame, out;

  void Splash() {
    const win::Size size = win::ClientSize(window);
    // Clamped to 1 so a zero-sized client still gives a canvas to draw the splash on.
    out = pc::MakeCanvas(std::max(1, size.width), std::max(1, size.height));
    PaintSplash(out, {1, common::GetBuildNumber()});
    Present(window, out);
  }
  void Status(std::string_view text) {
    // Draws over the splash held in `out`; before Splash there is nothing to draw on.
    if (out.Empty()) return;
    PaintStatusLine(out, 20, text);
    Present(window, out);
  }
  void Paint() {
    const win::Size size = win::ClientSize(window);
    // A zero or negative client size, as in a minimised window, skips the paint.
    if (size.width <= 0 || size.height <= 0) return;
    PaintWindow(p, size.width, size.height, frame, out);
    if (!out.Empty()) Present(window, out);
  }
};

}  // namespace

int RunAtlasview(int, char**) {
  // A second instance appends to the running one's log via ContinueLog instead of opening it, then
  // exits with ExitAlreadyRunning.
  if (!platform::instance::Acquire(WindowClass)) {
    common::ContinueLog(LogFileName);
    common::ExitCode(ExitAlreadyRunning);
  }
  common::OpenLog(LogFileName);
  common::SetOwnNodeId(NodeId);
  const int minor = common::GetBuildNumber();
  common::WriteLogF("ATLASVIEW Ver. %d.%03d started\n", 1, minor);

  navigation::RegisterListLocks();
  common::LoadNavData();

  auto p = std::make_unique<Program>();
  p->DataDir = ChartDataDirectory();
  // The parameters must be read before the selection is set up from them below.
  if (!ReadParameters(ParameterFileName, p->Parms)) ParameterFileExit();
  p->Sel.Bezel = p->Parms.Bezel;
  // The view the selection measures charts on, until the first frame measures it.
  const auto [layoutWidth, layoutHeight] = LayoutSize(p->Parms, p->Parms.Width, p->Parms.Height);
  p->Sel.ViewWidth = std::max(0, layoutWidth - 2 * FrameMargin);
  p->Sel.ViewHeight = std::max(0, layoutHeight - 2 * FrameMargin);
  p->Sel.BezelMargin = BezelMarginFor(layoutWidth);
  p->Sel.LogSelection = p->Parms.LogSelection;
  // The seams are attached only after the selection's other fields are set.
  p->Sel.Ties = LinkSeams(*p);

  // On the network before the splash: the hub hears from the charts within a second of the
  // start, whatever the splash holds, and values are there when the first chart is drawn.
  common::UdpSettings udp;
  udp.nodeId = NodeId;
  udp.monitorPort = MonitorPort;
  udp.ip = p->Parms.Ip;
  udp.mask = p->Parms.Mask;
  udp.parmFile = std::string(ParameterFileName) + ".cfg";
  udp.versionMajor = 1;
  udp.versionMinor = minor;
  udp.onShutdown = [] { win::PostQuit(); };
  // A failed network start is only logged; the program carries on without it.
  if (common::InitUdp(udp) != 0) common::WriteLog("Main() - InitUdp() failed\n");

  if (!win::Init()) {
    common::WriteLog("CreateChartWindow() - Unable to Register Class\n");
    common::ExitCode(ExitWindowClass);
  }
  win::WindowPtr window = win::CreateWindow("Chart", p->Parms.WinX, p->Parms.WinY, p->Parms.Width, p->Parms.Height);
  if (!window) {
    common::WriteLog("CreateChartWindow() - Unable to create the window\n");
    common::ExitCode(ExitWindowClass);
  }
  Painter painter{*p, *window, {}, {}};

  // The first paint: the splash, while the catalogue is rebuilt from the packages.
  painter.Splash();
  // The catalogue is audited while the splash shows; a nonzero code ends the program before any
  // chart is loaded.
  if (const int code = AuditCharts(p->DataDir); code != 0) common::ExitCode(code);
  std::this_thread::sleep_for(SplashHold);
  p->FirstPaintDone = true;

  std::this_thread::sleep_for(1s);
  painter.Status("Starting Chart");
  if (const int code = InitMaps(*p); code != 0) common::ExitCode(code);
  if (const int code = LoadSymbolImages(p->DataDir, p->Symbols); code != 0) common::ExitCode(code);
  common::WriteLog("Chart list initialized\n");

  // Started only after the maps and symbols are loaded, since each step uses the catalogue; the
  // lambda captures the unique_ptr by reference.
  std::jthread update([&p](std::stop_token stop) { ChartUpdateThread(stop, *p, WaitPeriod); });
  navigation::StartListManagers();

  platform::dialog::Dialog attribution(AttributionDialogSpec());
  attribution.OnButton(AttributionOkButton, [&attribution] { attribution.Show(false); });
  std::atomic<bool> viewQuit{false};
  std::jthread view;
  // The dialog's view thread starts only when there is a display and the window is not headless.
  if (!win::Headless() && platform::dialog::DisplayAvailable())
    view = std::jthread([&] { platform::dialog::RunView({&attribution}, viewQuit); });

  std::this_thread::sleep_for(1s);
  while (!p->Quit && !common::ShutdownFlag) {
    win::Event e;
    WindowAction action = WindowAction::None;
    // The 100 ms timeout lets the loop see Quit, ShutdownFlag and repaint requests from the update
    // thread even when no event arrives.
    if (win::WaitEvent(e, 100)) {
      switch (e.kind) {
        case win::Event::Kind::Quit:
          action = WindowAction::Quit;
          break;
        case win::Event::Kind::KeyDown:
          action = ChartKeyDown(*p, e.key);
          break;
        case win::Event::Kind::KeyUp:
          action = ChartKeyUp(*p, e.key);
          break;
        case win::Event::Kind::Click:
          action = ChartClick(win::ClientSize(*window).width, e.x, e.y);
          break;
        default:
          break;
      }
    }
    switch (action) {
      case WindowAction::Quit:
        p->Quit = true;
        // The paint is skipped, and the loop condition then ends the loop.
        continue;
      case WindowAction::MoveWindow:
        win::MoveWindow(*window, p->Parms.WinX, p->Parms.WinY, p->Parms.Width, p->Parms.Height);
        p->RepaintWanted = true;
        break;
      case WindowAction::ShowAttribution:
        // The dialog opens 70 pixels right of and below the window's position from the parameters.
        attribution.Move(p->Parms.WinX + 70, p->Parms.WinY + 70);
        attribution.Show(true);
        common::WriteLogF("Attribution: %s\n", attribution.Describe().c_str());
        break;
      case WindowAction::Repaint:
        p->RepaintWanted = true;
        break;
      case WindowAction::None:
        break;
    }
    // The exchange clears the flag, so any number of requests since the last paint give one paint.
    if (p->RepaintWanted.exchange(false)) painter.Paint();
  }

  // The view thread is told to quit and then joined by the assignment below. The update thread is
  // stopped and joined before the list managers and the network are stopped, and the window is
  // destroyed before the platform shuts down.
  viewQuit = true;
  view = {};
  update.request_stop();
  update = {};
  navigation::StopListManagers();
  common::StopUdp();
  window.reset();
  win::Shutdown();
  common::WriteLog("Main() - exiting\n");
  return 0;
}

}  // namespace charts
