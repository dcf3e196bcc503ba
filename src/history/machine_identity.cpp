#include "history/machine_identity.h"

#include <unistd.h>

#include <array>
#include <fstream>

#include "history/sha256.h"
#include "probes/root_path.h"
#include "probes/system_snapshot.h"

namespace tallyforge::history {
namespace {

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

std::string hostName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

}  // namespace

std::string machineIdentifier(std::string_view machineID, std::string_view cpuModel) {
    // The key keeps the digest this program's own: the same machine id gives other programs
    // other values, and this one cannot be matched against them.
    std::string keyed = "tallyforge machine identity v1\n";
    keyed += machineID;
    keyed += '\n';
    keyed += cpuModel;
    return sha256Hex(keyed).substr(0, 16);
}

MachineIdentity machineIdentity(const std::string& root) {
    MachineIdentity identity;
    identity.hostname = hostName();
    SystemSnapshot::Sources sources = SystemSnapshot::machineSources();
    sources.root = root;
    identity.cpuModel = SystemSnapshot::cpuName(sources);
    std::string machineID = firstLine(SystemSnapshot::rootPath(root, "etc/machine-id"));
    if (machineID.empty()) machineID = firstLine(SystemSnapshot::rootPath(root, "var/lib/dbus/machine-id"));
    // A container without a machine id is known by its name.
    if (machineID.empty()) machineID = "host:" + identity.hostname;
    identity.id = machineIdentifier(machineID, identity.cpuModel);
    return identity;
}

}  // namespace tallyforge::history
