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
//   timefactor N             -> "ok" (the model flies N times faster than real time, N a
//                               whole number from 1 to 100)
//   track                    -> "ok" once the track file (--track) is written and renamed
//                               into place
//   lvar define NAME VALUE   -> "ok" (makes the named variable, or sets it when it exists)
//   lvar get NAME            -> the value, or "error: no variable NAME"
//   lvar set NAME VALUE      -> "ok", or "error: no variable NAME"
//   lvars                    -> one line "NAME VALUE" per named variable, then "end"
//   conflict                 -> "ok" (the target on a collision course starts its run again
//                               from 10 NM ahead, reaching an advisory some 25 s later)
//   stop                     -> "ok", then simhost ends (and writes its track file)
// Offsets and values accept 0x-prefixed hex. Names of named variables hold blanks ("EFIS
// Mode"): the value is the last word, the name everything between the sub-command and it.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/fsuipc/offsets.h"
#include "platform/fsuipc/transport.h"
#include "platform/gauge/host.h"

namespace simhost {

// What the control socket may change besides the offsets.
struct ControlLinks {
  std::atomic<bool>& stop;
  std::atomic<bool>& hold;
  std::atomic<int>& timeFactor;
  // Writes the track file now; false with the reason. Empty when no track is recorded.
  std::function<bool(std::string& error)> saveTrack;
  // The aircraft's named variables, which a loaded gauge module shares; null: none.
  platform::gauge::NamedVars* vars = nullptr;
  // Raised for the model to restart its collision course; null: no model to ask.
  std::atomic<bool>* restartConflict = nullptr;
};

inline constexpr int MaxTimeFactor = 100;

// One command line in, one answer out (without the newline; "writes" answers several lines).
std::string HandleCommand(const std::string& line, platform::fsuipc::OffsetStore& store,
                          platform::fsuipc::Server& server, ControlLinks& links);

// Serves the control socket on 127.0.0.1:port until `links.stop`. False when it cannot listen.
bool RunControl(uint16_t port, platform::fsuipc::OffsetStore& store, platform::fsuipc::Server& server,
                ControlLinks& links, std::string* error);

}  // namespace simhost
