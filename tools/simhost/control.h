// simhost's control socket: a line-based TCP service on loopback for tests and people.
//   get OFFSET SIZE          -> the bytes in hex
//   set OFFSET HEX           -> "ok" (writes the bytes)
//   seti OFFSET SIZE VALUE   -> "ok" (a little-endian integer of 1, 2, 4 or 8 bytes)
//   press VALUE              -> "ok" (byte 3 of the installed hot-key slot := VALUE)
//   freeze on|off            -> "ok" (the simulator's pause)
//   hold on|off              -> "ok" (the model stops reading and writing the offsets, so
//                               values set by hand stay as they are until "hold off")
//   answer normal|silent|zero-> "ok" (how the offset server answers batches)
//   writes                   -> one line "OFFSET SIZE HEX" per write received, then "end"
//   clearwrites              -> "ok"
//   batches                  -> the number of batches processed
//   stop                     -> "ok", then simhost ends
// Offsets and values accept 0x-prefixed hex.
#pragma once

#include <atomic>
#include <string>

#include "platform/fsuipc/offsets.h"
#include "platform/fsuipc/transport.h"

namespace simhost {

// One command line in, one answer out (without the newline; "writes" answers several lines).
std::string HandleCommand(const std::string& line, platform::fsuipc::OffsetStore& store,
                          platform::fsuipc::Server& server, std::atomic<bool>& stop, std::atomic<bool>& hold);

// Serves the control socket on 127.0.0.1:port until `stop`. False when it cannot listen.
bool RunControl(uint16_t port, platform::fsuipc::OffsetStore& store, platform::fsuipc::Server& server,
                std::atomic<bool>& stop, std::atomic<bool>& hold, std::string* error);

}  // namespace simhost
