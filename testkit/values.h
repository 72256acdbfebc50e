// Setting a catalogue variable as if the hub had sent it, in the live table and in the
// copy the drawing code reads, for tests and benchmarks that draw without a network.
#pragma once

#include <cstddef>

#include "common/registry.h"

namespace testkit {

inline void Put(int index, double value) {
  common::LiveTable[std::size_t(index)].DoubleValue = common::ReaderCopy[std::size_t(index)].DoubleValue = value;
}
inline void Put(int index, int value) {
  common::LiveTable[std::size_t(index)].IntValue = common::ReaderCopy[std::size_t(index)].IntValue = value;
}

}  // namespace testkit
