// The plug-in module's frame: its exports, the entry point the loader calls, the worker
// thread and the parameter file "Simtap.cfg".
#pragma once

#include <string>

#include "plugin/simtap.h"

extern "C" {
void DLLStart();
void DLLStop();
extern const platform::gauge::GaugeFn* Panels;
extern int ImportTable;
}

namespace plugin {

inline constexpr int VersionMajor = 1, VersionMinor = 150430;
inline constexpr uint16_t MonitorPort = 9034;
inline constexpr const char* ParmFileName = "Simtap.cfg";

// What the parameter file sets: the call-out adjustments and the node link's own address
// and mask ("ip", "mask"; without them the node link picks an address as every node does).
struct ModuleSettings {
  Adjustments adjust;
  std::string ip;
  std::string mask;
};

// Reads "Simtap.cfg" at `path`; a missing file or an unknown key leaves the rest at their
// defaults (logged).
void ReadParmFile(const std::string& path, ModuleSettings& settings);

// Registers the module's own named variables, resets the switch records and prepares the
// call-outs: what the worker does once the hub has had time to answer.
void PrepareWorker();

// One 300 ms step of the worker; false when the worker must end (stop requested).
bool WorkerStep();

// The aircraft type the worker last saw ("" before the first).
std::string LastAircraftType();

}  // namespace plugin
