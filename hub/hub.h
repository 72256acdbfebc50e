// Start-up of the hub: its configuration ("QelCom.cfg"), its node layout file
// ("NodeInfo.txt"), the order in which its parts start, and the headless program.
#pragma once

#include <string>

namespace hub {

// Reads "QelCom.cfg" (configuration folder, else the working directory) into Options and
// HubIpText. False when there is no file.
bool ReadConfig();
// Reads "NodeInfo.txt" from the working directory into the client slots.
void ReadNodeInfo();
// Store, client table, node layout, socket, current profile, threads. False when the hub
// cannot serve (its port taken, no address).
bool InitHub();

// The hubkeeper program: runs until SIGINT or SIGTERM, then tells every node to shut down.
int HubMain(int argc, char** argv);

}  // namespace hub
