// The host side of the gauge-module interface, as the simulator stand-in offers it: a store
// of named variables (an aircraft's own cockpit switches), the function table that reaches
// it, and loading, starting, stopping and unloading one module.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gauge/gauge.h"

namespace platform::gauge {

// Named variables by name and by id. Thread-safe: the module's worker reads and writes
// them through the table while the host's control socket does the same by name.
class NamedVars {
 public:
  NamedVars() = default;
  // Unbinds the table from this store when it is the one bound.
  ~NamedVars();
  // Look-up by exact name; -1 when it does not exist.
  int32_t Lookup(std::string_view name) const;
  // The id of the name, made (value 0) when new.
  int32_t Register(std::string_view name);
  // Value of an id; 0 for an id that does not exist.
  double Get(int32_t id) const;
  // Sets an existing id; an unknown id is ignored.
  void Set(int32_t id, double value);

  // By name, for the host itself: defines (or redefines) a variable with a value.
  void Define(std::string_view name, double value);
  std::optional<double> Read(std::string_view name) const;
  // Moves an existing variable; false when the name does not exist.
  bool Move(std::string_view name, double value);
  // Every variable, in id order, as (name, value).
  std::vector<std::pair<std::string, double>> List() const;
  // Removes every variable (a new aircraft); ids are not reused.
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int32_t, std::less<>> ids_;
  std::map<int32_t, std::pair<std::string, double>> values_;
  int32_t next_ = 1;
};

// The table whose four slots reach `vars`. One table serves one store at a time: the
// slots are plain C functions, so they reach the store the last call bound.
const GaugeFn* HostTable(NamedVars& vars);

// One loaded module: dlopen'ed privately, its `Panels` given the table, `DLLStart` called.
// Destruction calls `DLLStop` and unloads it.
class LoadedModule {
 public:
  // Loads the module at `path` and starts it; null with the reason in `error`.
  static std::unique_ptr<LoadedModule> Load(const std::string& path, const GaugeFn* table, std::string& error);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

 private:
  LoadedModule() = default;
  void* handle_ = nullptr;
  StopFn stop_ = nullptr;
};

}  // namespace platform::gauge
