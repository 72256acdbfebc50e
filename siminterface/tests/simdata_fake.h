// Test stand-ins for the polling side's shared state: the tests set the last polled blocks
// and watch restarts and SysLog texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "siminterface/simdata.h"

namespace simdata_fake {

void SetBlock20(const std::array<uint8_t, siminterface::Block20Size>& block);
void SetBlock30(const std::array<uint8_t, siminterface::Block30Size>& block);
// Zero blocks, no restarts, no SysLog texts, the incoming flag off.
void Reset();
int RestartCount();
std::vector<std::string> SysLogTexts();

}  // namespace simdata_fake
