#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>
#include <string>

#include "common/catalogue.h"
#include "common/log.h"
#include "common/nodelink.h"
#include "common/parmfile.h"
#include "common/registry.h"
#include "plugin/callouts.h"
#include "plugin/module.h"
#include "plugin/switches.h"

namespace plugin {

namespace {

constexpr size_t kTypeLength = 10;
constexpr size_t kParmWordLength = 199;

std::string g_LastType;  // worker thread only

std::string Lower(std::string word) {
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  return word;
}

// The aircraft type as the catalogue holds it, or the catalogue's start text when the
// variable cannot be read as text.
std::string AircraftType() {
  std::string type = common::GetCRc(common::VarAircraftType);
  if (type.empty()) {
    const char* fallback = common::CatalogueRows[common::VarAircraftType].defaultText;
    type = fallback ? fallback : "nill";
  }
  if (type.size() >= kTypeLength) type.resize(kTypeLength - 1);
  return type;
}

}  // namespace

void ReadParmFile(const std::string& path, ModuleSettings& settings) {
  // Read whole, as every parameter file of the suite: one far over the size of any real one
  // is refused (and logged, naming it) rather than read word by word for ever.
  std::string text;
  if (!common::ReadTextFile(path, text)) {
    if (errno != EFBIG) common::WriteLogF("ParmFile: %s not found.\n", path.c_str());
    return;
  }
  std::istringstream in(text);
  std::string key, value;
  while (in >> key) {
    if (!(in >> value)) value.clear();
    // Words longer than the reader ever held are cut, as they always were.
    if (key.size() > kParmWordLength) key.resize(kParmWordLength);
    if (value.size() > kParmWordLength) value.resize(kParmWordLength);
    key = Lower(key);
    value = Lower(value);
    if (key == "rotateadjust") {
      settings.adjust.rotateAdjust = common::WholeNumber(value, 0);
    } else if (key == "80ktsadjust") {
      settings.adjust.eightyKnotsAdjust = common::WholeNumber(value, 0);
    } else if (key == "v1adjust") {
      settings.adjust.v1Adjust = common::WholeNumber(value, 0);
    } else if (key == "ip") {
      settings.ip = value;
    } else if (key == "mask") {
      settings.mask = value;
    } else {
      common::WriteLogF("ParmFile: %s not recognized.\n", key.c_str());
      return;
    }
  }
}

void PrepareWorker() {
  for (const char* name : {"qel-var-1", "qel-var-2", "qel-var-3", "qel-var-4", "qel-var-5"}) {
    platform::gauge::RegisterVar(Module().host, name);
  }
  ResetSwitchState();
  InitCallouts();
  g_LastType.clear();
}

bool WorkerStep() {
  ModuleState& m = Module();
  common::GetProfileCopy(&m.profile, sizeof m.profile);
  // Recomputed each step: panels unplugged give the cockpit switches back.
  m.b738Limit = common::GetCRi(common::VarEfisPanelPresent) != 0;
  LowerHoldOffs(WorkerStepMs);
  if (m.stop) {
    common::WriteLog("Worker thread stopped\n");
    return false;
  }
  if (!HubConnected()) return true;

  common::FreshenCopy();
  const std::string type = AircraftType();
  if (type != g_LastType) {
    ResetSwitchState();
    ResetCallouts();
    common::WriteLogF("New airplane type: %s\n", type.c_str());
    g_LastType = type;
  }
  if (type == "B738") {
    Process738();
  } else if (type == "A321") {
    ProcessA321();
  } else {
    ProcessGeneric();
  }
  return true;
}

std::string LastAircraftType() { return g_LastType; }

}  // namespace plugin
