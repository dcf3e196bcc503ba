#pragma once

// Which machine a run ran on: an id that stays the same across runs, reboots and program
// versions of one machine, and differs between machines, even between clones of one image once
// each has its own machine id.

#include <string>
#include <string_view>

namespace tallyforge::history {

struct MachineIdentity {
    std::string id;        // 16 hex digits
    std::string hostname;  // as the machine calls itself; "" when unknown
    std::string cpuModel;  // the snapshot's CPU row
    friend bool operator==(const MachineIdentity&, const MachineIdentity&) = default;
};

// The id for a machine whose machine id is `machineID` and whose processor is `cpuModel`. The
// machine id is a secret of the machine (machine-id(5)), so it is never stored: only a digest
// of it under this program's own key.
std::string machineIdentifier(std::string_view machineID, std::string_view cpuModel);

// This machine: the machine id from <root>/etc/machine-id (else <root>/var/lib/dbus/machine-id,
// else the host name), the CPU model of the system snapshot and the host name. Always some id:
// a machine that gives none of them is still one machine.
MachineIdentity machineIdentity(const std::string& root = "/");

}  // namespace tallyforge::history
