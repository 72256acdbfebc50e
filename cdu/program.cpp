// The routepad program: start-up in its fixed order, the window's events, the frame and
// the page text for tests and scripts.
#include "cdu/program.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>

#include "cdu/grid.h"
#include "cdu/page_options.h"
#include "cdu/plan.h"
#include "cdu/private_waypoints.h"
#include "cdu/reload.h"
#include "cdu/runways.h"
#include "cdu/sender.h"
#include "common/catalogue.h"
#include "common/log.h"
#include "common/navdata.h"
#include "common/nodelink.h"
#include "common/parmfile.h"
#include "common/registry.h"
#include "display/geometry.h"
#include "display/setup.h"
#include "display/text.h"
#include "display/textures.h"
#include "platform/instance/instance.h"
#include "platform/process/process.h"
#include "platform/window/window.h"

namespace cdu {

namespace win = platform::window;
using namespace std::chrono_literals;

namespace {

constexpr int kVersion = 1, kBuild = 150430;
constexpr int kAlarm = 3;
constexpr int kVkControl = 17, kVkPlus = 187, kVkMinus = 189;
constexpr float kPageScale = 0.021f;
constexpr float kStatusScale = 0.02f;
constexpr int kStatusColour = -5;  // yellow
constexpr float kScratchpadX = 0.20181818f, kScratchpadY = 0.53375f;

// The face is drawn with the whole texture; the lamp with its lit or unlit image.
constexpr float kLampU = 0.72f, kLampLitV = 0.21f, kLampOffV = 0.11f, kLampW = 0.19f, kLampH = 0.06f;

// The sprite t at its rectangle, scaled to sx x sy pixels and centred at (x, y).
void DrawSprite(int ctx, int t, float sx, float sy, float x, float y) {
  display::LoadIdentity();
  display::Scale(sx, sy, 1);
  display::Translate(x, y, 1);
  display::DrawTextureSprite(ctx, t);
}

const char* StatusWord() {
  if (!common::ConnectedFlag) return "NO COM";
  if (common::GetCRi(common::VarInterfaceConnected) == 0) return "NO INT";
  if (common::GetCRi(common::VarSimConnected) == 0) return "NO SIM";
  return nullptr;
}

// Set-up mode's keys; true when the program is to restart at its new place.
bool SetupKey(Routepad& r, int key) {
  const int width = r.w.windowWidth, height = r.w.windowHeight;
  display::SetupKeyHandler(r.w, key);
  if ((key == kVkPlus || key == kVkMinus) && (r.w.windowWidth != width || r.w.windowHeight != height)) {
    // "+" and "-" square a window; the unit keeps its face's shape, as at start-up: its
    // height moves by the step and its width follows (a square would restart it smaller).
    const int step = display::SetupModeState().step;
    r.w.windowHeight = std::max(height + (key == kVkPlus ? step : -step), display::kMinWindowSize);
    r.w.windowWidth = WidthFromHeight(r.w.windowHeight);
    if (r.w.window) win::MoveWindow(*r.w.window, r.w.x, r.w.y, r.w.windowWidth, r.w.windowHeight);
  }
  if (r.w.normalMode != 1) return false;
  r.mode = 1;
  return display::SetupModeState().restart;
}

// Starts the next copy with "-rx" and ends this one; the next copy opens at the new place
// and size with this one's plan. Without the plan written the unit stays as it is rather
// than lose the plan.
void Restart(const Routepad& r, char** argv) {
  if (!SaveReloadState(r)) {
    common::WriteLog("Main() - Restart abandoned, the plan could not be kept\n");
    return;
  }
  common::SendAlarmText(kAlarm, "Restarting");
  const char* args[] = {argv[0], "-rx", nullptr};
  if (!platform::process::RestartSelf(2, args)) {
    common::WriteLog("Main() - Restart failed\n");
    std::remove(kReloadFile);  // left for no copy: a later reload must not take it up
    common::ExitCode(100);
  }
  common::StopUdp();
  std::fflush(nullptr);
  std::_Exit(0);
}

constexpr int kMaxWindowSide = 8192;

template <std::size_t N>
void CopyText(char (&to)[N], const char (&from)[N]) {
  std::memcpy(to, from, N);
  to[N - 1] = '\0';
}

// One window event; false when the loop is to end.
bool OnEvent(Routepad& r, const win::Event& e, char** argv) {
  switch (e.kind) {
    case win::Event::Kind::Quit:
      return false;
    case win::Event::Kind::Click:
      // The pictured corner minimises the window (headless there is nothing to minimise).
      if (r.mode == 1 && OnClick(r, e.x, e.y) && r.w.window) win::MinimiseWindow(*r.w.window);
      return true;
    case win::Event::Kind::Text:
      WritePageText(r, e.path);
      return true;
    case win::Event::Kind::KeyUp:
      if (e.key == kVkControl) r.ctrl = false;
      return true;
    case win::Event::Kind::KeyDown:
      break;
    default:
      return true;
  }
  if (e.key == kVkControl) {
    r.ctrl = true;
    return true;
  }
  if (r.mode == 2) {
    if (SetupKey(r, e.key)) Restart(r, argv);
    return true;
  }
  switch (ProcessKeyboard(TheUnit(), e.key)) {
    case KeyboardAction::Quit:
      return false;
    case KeyboardAction::SetupMode:
      r.mode = r.w.normalMode = 2;
      break;
    case KeyboardAction::None:
      break;
  }
  return true;
}

// Start-up failures after the log is open.
[[noreturn]] void Fail(const char* alarm, const char* caption, const char* box, const char* logLine, int code) {
  if (alarm) common::SendAlarmText(kAlarm, alarm);
  if (box) common::ShowMessageBox(caption, box);
  if (logLine) common::WriteLog(logLine);
  common::ExitCode(code);
}

struct NamedKey {
  std::string_view name;
  int key;
};
constexpr NamedKey kFunctionNames[] = {{"INIT", 1}, {"RTE", 2},   {"MENU", 6},  {"LEGS", 7}, {"PROG", 10},
                                       {"FIX", 12}, {"PREV", 13}, {"NEXT", 14}, {"EXEC", 15}};
constexpr NamedKey kPadNames[] = {{"SP", ' '}, {"DEL", 'b'}, {"CLR", 'd'}};

std::string ClickLine(const KeyCell& c) {
  return "click " + std::to_string(c.left + c.width / 2) + " " + std::to_string(c.top + c.height / 2);
}

// "L7" or "F15": the number after the letter when it lies in 1..count.
std::optional<int> Numbered(std::string_view name, char letter, int count) {
  if (name.size() < 2 || name.size() > 3 || name[0] != letter) return std::nullopt;
  int n = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > count) return std::nullopt;
  return n;
}

}  // namespace

std::optional<std::string> ControlLineForKey(const KeyLayout& layout, std::string_view name) {
  if (const auto n = Numbered(name, 'L', kLineKeys)) return ClickLine(layout.line[size_t(*n - 1)]);
  if (const auto n = Numbered(name, 'F', kFunctionKeys)) return ClickLine(layout.function[size_t(*n - 1)]);
  for (const NamedKey& k : kFunctionNames)
    if (k.name == name) return ClickLine(layout.function[size_t(k.key - 1)]);
  char label = 0;
  for (const NamedKey& k : kPadNames)
    if (k.name == name) label = char(k.key);
  // Single characters, but not the letters that stand for DEL and CLR on the pad.
  if (name.size() == 1 && name[0] != 'b' && name[0] != 'd' && name[0] != ' ') label = name[0];
  if (label == 0) return std::nullopt;
  if (const std::size_t i = kAlphaLabels.find(label); i != std::string_view::npos) return ClickLine(layout.alpha[i]);
  if (const std::size_t i = kNumericLabels.find(label); i != std::string_view::npos)
    return ClickLine(layout.numeric[i]);
  return std::nullopt;
}

int InitTextureIndexes(FaceTextures& t) {
  t.face = display::FindTextureByName(0, "CDU");
  if (t.face < 0) return -1;
  t.extras = display::FindTextureByName(0, "CDUExtras");
  if (t.extras < 0) return -2;
  t.bezel = display::FindTextureByName(0, "CDUBezel");
  if (t.bezel < 0) return -3;
  return 0;
}

void DisplayPage(Routepad& r) {
  const float fw = float(r.w.drawWidth), fh = float(r.w.drawHeight);
  const std::string_view line = ScratchpadLine(TheUnit());
  if (!line.empty()) {
    // The size is chosen for every text: the status word before may have left another.
    display::SelectFontSizeByScale(r.w.drawWidth, kPageScale);
    display::DrawStringLeft(r.w, line, kPageScale, kScratchpadX * fw, kScratchpadY * fh, kTextWhite);
  }
  for (const DrawCall& c : Layout(DrawPage(r.pages))) {
    // A negative scale is no size at all; the pages' texts are near the common one.
    const float scale = c.height > 0 ? c.height : kPageScale;
    display::SelectFontSizeByScale(r.w.drawWidth, scale);
    if (c.left)
      display::DrawStringLeft(r.w, c.text, scale, c.x * fw, c.y * fh, c.colour);
    else
      display::DrawString(r.w, c.text, scale, c.x * fw, c.y * fh, c.colour);
  }
}

void DrawCdu(Routepad& r) {
  display::WindowRecord& w = r.w;
  const int ctx = w.contextIndex;
  const bool powered = common::GetCRi(common::VarBatteryMaster) != 0 && common::GetCRi(common::VarAvionicsMaster) != 0;
  if (!r.reload && (display::DrawSplash(w) || display::DrawMoveHint(w))) return;
  if (r.mode == 2) {
    display::DrawSetupScreen(w);
    return;
  }
  const float fw = float(w.drawWidth), fh = float(w.drawHeight);
  display::SetTextureRect(ctx, r.textures.face, 0, 1, 0, 1);
  DrawSprite(ctx, r.textures.face, fw, fh, 0.502f * fw, 0.5f * fh);
  if (powered) {
    display::SetTextureRect(ctx, r.textures.extras, kLampU, kLampW, ExecLampLit() ? kLampLitV : kLampOffV, kLampH);
    DrawSprite(ctx, r.textures.extras, 0.1f * fw, 0.02f * fh, 0.827f * fw, 0.46f * fh);
    DisplayPage(r);
  }
  if (const char* word = StatusWord()) {
    display::SelectFontSizeByScale(w.drawWidth, kStatusScale);
    display::DrawString(w, word, kStatusScale, 0.726f * fw + 0.015f * fh, 0.533f * fh, kStatusColour);
  }
}

void RenderFrame(Routepad& r) {
  const int ctx = r.w.contextIndex;
  display::ClearTarget(ctx);
  display::ClearDepthStencil(ctx);
  // Sprites and text only, all at one depth: a depth test would hide all but the face.
  display::BindTargetNoDepth(ctx);
  // Every text blends, the splash, the move hint and the set-up screen as much as the
  // pages: without it each glyph's cell is drawn whole, a bar of colour.
  if (!r.blendReady) {
    display::SelectBlendState(ctx, 1);
    r.blendReady = true;
  }
  DrawCdu(r);
  display::PresentFrame(ctx);
}

bool SaveReloadState(const Routepad& r) {
  const Unit& u = TheUnit();
  ReloadRecord rec = NewReloadRecord();
  rec.x = r.w.x;
  rec.y = r.w.y;
  rec.height = r.w.windowHeight;
  rec.versionCounter = u.VersionCounter;
  rec.execPending = u.ExecPending;
  rec.activationUnsent = u.ActivationUnsent;
  CopyText(rec.coRoute, u.CoRoute);
  CopyText(rec.flightNumber, u.FlightNumber);
  CopyText(rec.planFileName, u.PlanFileName);
  rec.plan = u.plan;
  if (!common::WriteFileAtomically(kReloadFile, {reinterpret_cast<const char*>(&rec), sizeof rec})) {
    common::WriteLogF("SaveReloadState() - unable to write %s\n", kReloadFile);
    return false;
  }
  return true;
}

bool TakeReloadState(Routepad& r) {
  std::string bytes;
  if (!common::ReadTextFile(kReloadFile, bytes)) return false;  // none: no restart before this start
  // Taken once: a later start with "-rx" and no restart before it finds none.
  std::remove(kReloadFile);
  ReloadRecord rec;
  if (!ParseReloadRecord(bytes, kMaxWindowSide, rec)) {
    common::WriteLogF("TakeReloadState() - %s is damaged, not used\n", kReloadFile);
    return false;
  }
  r.w.x = rec.x;
  r.w.y = rec.y;
  r.w.windowHeight = r.w.drawHeight = rec.height;
  KeptPlan& kept = r.keptPlan.emplace();
  kept.plan = rec.plan;
  kept.VersionCounter = rec.versionCounter;
  kept.ExecPending = rec.execPending != 0;
  kept.ActivationUnsent = rec.activationUnsent != 0;
  CopyText(kept.CoRoute, rec.coRoute);
  CopyText(kept.FlightNumber, rec.flightNumber);
  CopyText(kept.PlanFileName, rec.planFileName);
  return true;
}

void RestoreKeptPlan(Routepad& r) {
  if (!r.keptPlan) return;
  {
    common::ResourceLock lock(CduLock(), "RestoreKeptPlan()");
    if (!lock.held()) {
      common::WriteLog("RestoreKeptPlan() - the plan lock was not taken, the plan is not restored\n");
      return;
    }
    Unit& u = TheUnit();
    const KeptPlan& kept = *r.keptPlan;
    u.plan = kept.plan;
    u.VersionCounter = kept.VersionCounter;
    u.ExecPending = kept.ExecPending;
    u.ActivationUnsent = kept.ActivationUnsent;
    CopyText(u.CoRoute, kept.CoRoute);
    CopyText(u.FlightNumber, kept.FlightNumber);
    CopyText(u.PlanFileName, kept.PlanFileName);
  }
  common::WriteLogF("Plan of %d legs kept through the restart\n", int(r.keptPlan->plan.Header.LegCount));
  r.keptPlan.reset();
}

bool OnClick(Routepad& r, int x, int y) {
  const ClickResult click =
      ProcessMouseClick(TheUnit(), r.keys, x, y, {r.config.rot, r.config.customSize, r.config.customOffset});
  switch (click.block) {
    case KeyBlock::Line:
      if (click.key) PageKey(r.pages, click.key);
      break;
    case KeyBlock::Function:
      if (click.key) FunctionKey(r.pages, click.key);
      break;
    case KeyBlock::Minimise:
      return true;
    default:
      break;
  }
  return false;
}

std::string PageText(Routepad& r) {
  std::string text = Describe(DrawPage(r.pages));
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += "SP|";
  text += ScratchpadLine(TheUnit());
  text += '\n';
  return text;
}

bool WritePageText(Routepad& r, const std::string& path) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wbe");
  if (!f) {
    common::WriteLogF("WritePageText() - unable to open %s\n", temp.c_str());
    return false;
  }
  const std::string text = PageText(r);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    common::WriteLogF("WritePageText() - unable to write %s\n", path.c_str());
    return false;
  }
  common::WriteLogF("Page text written to %s\n", path.c_str());
  return true;
}

int Run(int argc, char** argv) {
  const bool reload = argc == 2 && std::strcmp(argv[1], "-rx") == 0;
  // A restarted copy gives the one that started it a moment to let go of the class.
  if (!platform::instance::AcquireWaiting(kWindowClass, reload ? 5s : 0s)) {
    // The running copy's log hears of the refused one.
    common::ContinueLog(kLogFile);
    common::ExitCode(777);
  }
  // First: the lock's registration is logged, and into this log. A restarted copy goes on
  // in its predecessor's log, as the other displays do.
  if (reload)
    common::ContinueLog(kLogFile);
  else
    common::OpenLog(kLogFile);
  RegisterCduLock();  // "CDU Mutex"
  common::SetOwnNodeId(kNodeId);
  common::WriteLogF("VIRORE Ver. %d.%03d started\n", kVersion, kBuild);

  Routepad r;
  if (reload) {
    common::WriteLog("This is a reload\n");
    r.reload = true;
  }
  LoadPrivateWayPoints();
  LoadRunways();

  display::InitWindowRecord(r.w, 400, 400);
  r.w.parmFile = kParmFile;
  if (!ReadParameterFile(r.w, r.config)) {
    common::SendAlarmText(kAlarm, "Error in Parameter File");
    common::WriteLog("Error in parameter file, exiting\n");
    common::ExitCode(10);
  }
  if (r.reload) TakeReloadState(r);
  r.w.windowWidth = r.w.drawWidth = WidthFromHeight(r.w.windowHeight);
  std::printf("Parameter File has been read.\n");
  std::fflush(stdout);
  if (r.config.debugConsole) {
    std::printf("Console Started\n");
    std::fflush(stdout);
  }
  display::Settings().customSize = r.config.customSize;
  display::Settings().customOffset = r.config.customOffset;
  const auto genericWriter = display::ParmFileWriter();
  display::ParmFileWriter() = [](const display::WindowRecord& w) { return SaveParameterFile(w); };

  if (!win::Init()) Fail(nullptr, nullptr, nullptr, "Unable to Register Class Main\n", kExitWindow);
  win::WindowPtr window = win::CreateWindow("VIRORE", r.w.x, r.w.y, r.w.windowWidth, r.w.windowHeight);
  if (!window) Fail(nullptr, nullptr, nullptr, "Unable to Register Class Main\n", kExitWindow);
  r.w.window = window.get();
  const win::Size size = win::ClientSize(*window);
  r.w.windowWidth = r.w.drawWidth = size.width;
  r.w.windowHeight = r.w.drawHeight = size.height;

  // The link first: the program is in the cockpit within a second, whatever its splash shows.
  common::UdpSettings udp;
  udp.nodeId = kNodeId;
  udp.monitorPort = kMonitorPort;
  udp.ip = r.config.ip;
  udp.mask = r.config.mask;
  udp.parmFile = std::string(kParmFile) + ".cfg";
  udp.versionMajor = kVersion;
  udp.versionMinor = kBuild;
  udp.onShutdown = [] { win::PostQuit(); };
  if (common::InitUdp(udp) != 0) common::WriteLog("Main() - InitUdp() failed\n");

  std::this_thread::sleep_for(1000ms);
  display::ShowStatusLine(r.w.window, 20, "Starting CDU");
  const int ctx = r.config.rot ? display::InitDirect3DRotated(r.w, r.config.rot) : display::InitDirect3D(r.w);
  if (ctx < 0) {
    common::WriteLog(r.config.rot ? "Can't Initialize 3D Graphics (1)\n" : "Can't Initialize 3D Graphics (0)\n");
    common::ExitCode(kExitGraphics);
  }
  std::this_thread::sleep_for(500ms);
  display::ShowStatusLine(r.w.window, 40, "DirectX Initialized");

  common::LoadNavData();
  display::InitDepthStencil(ctx);

  display::ShowStatusLine(r.w.window, 60, "Comms Started");

  display::DecodeTexturesOnUse() = true;  // the face is shown at one size
  if (!display::ReadResFile(ctx, r.w, display::PackPath(kPackFile), display::kMaxTextures))
    Fail("ReadRes File Error", nullptr, nullptr, "Main() - ReadResFile() - returned error\n", 848);
  display::ShowStatusLine(r.w.window, 80, "Textures Loaded");
  if (const int missing = InitTextureIndexes(r.textures); missing != 0) {
    const std::string text = display::MissingTexturesText(missing, display::PackPath(kPackFile));
    common::ShowMessageBox("System Error", text);
    common::WriteLogF("%s\n", text.c_str());
    common::ExitCode(missing);
  }
  if (display::InitFonts() == 0)
    Fail("Unable to Initialize Fonts", "Note", "Unable to initialize fonts", "Unable to initialize fonts\n", 777);
  display::ShowStatusLine(r.w.window, 100, "Fonts Ready");

  std::jthread sender(SendFlightPlanThread, RealTiming());
  std::this_thread::sleep_for(1000ms);
  r.keys = InitKeyLayout(r.w.windowWidth, r.w.windowHeight);
  RestoreKeptPlan(r);
  r.pages.PageId = kPageInitRef;
  SetExitHook([] { win::PostQuit(); });  // EXIT> on the options page: a clean end, code 0
  common::WriteLog("Routepad ready\n");

  bool running = true;
  while (running && !common::ShutdownFlag) {
    win::Event e;
    while (running && win::PollEvent(e)) running = OnEvent(r, e, argv);
    if (!running) break;
    SendPendingActivation();
    RenderFrame(r);
    std::this_thread::sleep_for(100ms);
  }

  sender.request_stop();
  sender.join();
  common::StopUdp();
  display::ReleaseDirect3D(ctx);
  window.reset();
  win::Shutdown();
  display::ParmFileWriter() = genericWriter;
  common::WriteLog("Main() - exiting\n");
  return 0;
}

}  // namespace cdu
