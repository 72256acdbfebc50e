#include "platform/gauge/host.h"

#include <dlfcn.h>

#include <array>
#include <atomic>

namespace platform::gauge {

int32_t NamedVars::Lookup(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto found = ids_.find(name);
  return found == ids_.end() ? -1 : found->second;
}

int32_t NamedVars::Register(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (const auto found = ids_.find(name); found != ids_.end()) return found->second;
  const int32_t id = next_++;
  ids_.emplace(std::string(name), id);
  values_.emplace(id, std::pair{std::string(name), 0.0});
  return id;
}

double NamedVars::Get(int32_t id) const {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(id);
  return found == values_.end() ? 0.0 : found->second.second;
}

void NamedVars::Set(int32_t id, double value) {
  std::lock_guard lock(mutex_);
  if (const auto found = values_.find(id); found != values_.end()) found->second.second = value;
}

void NamedVars::Define(std::string_view name, double value) {
  std::lock_guard lock(mutex_);
  if (const auto found = ids_.find(name); found != ids_.end()) {
    values_[found->second].second = value;
    return;
  }
  const int32_t id = next_++;
  ids_.emplace(std::string(name), id);
  values_.emplace(id, std::pair{std::string(name), value});
}

std::optional<double> NamedVars::Read(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto found = ids_.find(name);
  if (found == ids_.end()) return std::nullopt;
  return values_.at(found->second).second;
}

bool NamedVars::Move(std::string_view name, double value) {
  std::lock_guard lock(mutex_);
  const auto found = ids_.find(name);
  if (found == ids_.end()) return false;
  values_[found->second].second = value;
  return true;
}

std::vector<std::pair<std::string, double>> NamedVars::List() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, double>> out;
  out.reserve(values_.size());
  for (const auto& [id, entry] : values_) out.push_back(entry);
  return out;
}

void NamedVars::Clear() {
  std::lock_guard lock(mutex_);
  ids_.clear();
  values_.clear();
}

namespace {

// The slots are plain functions without a context argument, so the store they serve is
// process-wide. A store that goes away unbinds itself: a module still calling then finds
// no variables instead of freed memory.
std::atomic<NamedVars*> g_Bound{nullptr};

int32_t LookupSlot(const char* name) {
  NamedVars* vars = g_Bound.load();
  return vars && name ? vars->Lookup(name) : -1;
}

int32_t RegisterSlot(const char* name) {
  NamedVars* vars = g_Bound.load();
  return vars && name ? vars->Register(name) : -1;
}

double GetSlot(int32_t id) {
  NamedVars* vars = g_Bound.load();
  return vars ? vars->Get(id) : 0.0;
}

void SetSlot(int32_t id, double value) {
  if (NamedVars* vars = g_Bound.load()) vars->Set(id, value);
}

// The host's other slots are not offered; a module that calls one is wrong either way,
// and a null slot is what the module-side helpers test for.
const std::array<GaugeFn, GaugeTableSlots> Table = [] {
  std::array<GaugeFn, GaugeTableSlots> table{};
  table[SlotLookupVar] = reinterpret_cast<GaugeFn>(&LookupSlot);
  table[SlotRegisterVar] = reinterpret_cast<GaugeFn>(&RegisterSlot);
  table[SlotGetVar] = reinterpret_cast<GaugeFn>(&GetSlot);
  table[SlotSetVar] = reinterpret_cast<GaugeFn>(&SetSlot);
  return table;
}();

}  // namespace

NamedVars::~NamedVars() {
  NamedVars* self = this;
  g_Bound.compare_exchange_strong(self, nullptr);
}

const GaugeFn* HostTable(NamedVars& vars) {
  g_Bound.store(&vars);
  return Table.data();
}

std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& path, const GaugeFn* table, std::string& error) {
  dlerror();
  // A bare file name would send dlopen searching the library path; a module is a file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = "cannot load module " + path + ": " + (why ? why : "unknown reason");
    return nullptr;
  }
  std::array<void*, 4> found{};
  const std::array<const char*, 4> names = {ExportStart, ExportStop, ExportPanels, ExportImportTable};
  for (size_t i = 0; i < names.size(); ++i) {
    found[i] = dlsym(handle, names[i]);
    if (!found[i]) {
      error = "module " + path + " does not export " + names[i];
      dlclose(handle);
      return nullptr;
    }
  }
  std::unique_ptr<LoadedModule> module(new LoadedModule);
  module->handle_ = handle;
  module->stop_ = reinterpret_cast<StopFn>(found[1]);
  // The module reads its table from `Panels`, so it must be there before it starts.
  *static_cast<const GaugeFn**>(found[2]) = table;
  reinterpret_cast<StartFn>(found[0])();
  return module;
}

LoadedModule::~LoadedModule() {
  if (stop_) stop_();
  if (handle_) dlclose(handle_);
}

}  // namespace platform::gauge
