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

// Reads the parameter file (from the working directory) into `adjust`, and the network
// keys into `ip` and `mask`.
void ReadParmFile(const std::string& path, Adjustments& adjust, std::string& ip, std::string& mask);

// One 300 ms step of the worker after start-up; false when the worker must end.
bool WorkerStep();

}  // namespace plugin
