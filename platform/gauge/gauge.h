// The simulator's gauge-module interface as a module sees it: the host hands the module a
// table of function addresses (through the module's exported `Panels` word) before it
// calls `DLLStart`, and the module reaches the host's named variables through four of its
// slots. Only those four slots, their arguments and results are fixed.
#pragma once

#include <cstdint>

namespace platform::gauge {

// One slot of the table; each is cast to its real type before the call.
using GaugeFn = void (*)();

inline constexpr int GaugeTableSlots = 64;
inline constexpr int SlotLookupVar = 51;    // name -> id, negative when it does not exist
inline constexpr int SlotRegisterVar = 52;  // name -> id, made when new
inline constexpr int SlotGetVar = 53;       // id -> value
inline constexpr int SlotSetVar = 55;       // id, value

using LookupVarFn = int32_t (*)(const char* name);
using RegisterVarFn = int32_t (*)(const char* name);
using GetVarFn = double (*)(int32_t id);
using SetVarFn = void (*)(int32_t id, double value);

// The module's exports, by these names (extern "C").
inline constexpr const char* ExportStart = "DLLStart";
inline constexpr const char* ExportStop = "DLLStop";
inline constexpr const char* ExportPanels = "Panels";
inline constexpr const char* ExportImportTable = "ImportTable";
using StartFn = void (*)();
using StopFn = void (*)();

// Calls through a table; a missing table or slot answers "does not exist" / 0.
inline int32_t LookupVar(const GaugeFn* table, const char* name) {
  return table && table[SlotLookupVar] ? reinterpret_cast<LookupVarFn>(table[SlotLookupVar])(name) : -1;
}
inline int32_t RegisterVar(const GaugeFn* table, const char* name) {
  return table && table[SlotRegisterVar] ? reinterpret_cast<RegisterVarFn>(table[SlotRegisterVar])(name) : -1;
}
inline double GetVar(const GaugeFn* table, int32_t id) {
  return table && table[SlotGetVar] ? reinterpret_cast<GetVarFn>(table[SlotGetVar])(id) : 0.0;
}
inline void SetVar(const GaugeFn* table, int32_t id, double value) {
  if (table && table[SlotSetVar]) reinterpret_cast<SetVarFn>(table[SlotSetVar])(id, value);
}

}  // namespace platform::gauge
