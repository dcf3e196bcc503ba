#include "history/machine_identity.h"

#include <unistd.h>

#include <array>
#include <fstream>

#include "probes/root_path.h"
#include "probes/system_snapshot.h"
#include "workloads/cpu/workflow_hashing.h"

namespace tallyforge::history {
namespace {

using BenchmarkRunner::detail::DigestContext;
using BenchmarkRunner::detail::fetchSHA256;
using BenchmarkRunner::detail::openedOpenSSL;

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

Expected<std::string, Failure> sha256Hex(std::string_view bytes) {
    auto md = fetchSHA256();
    if (!md) return unexpected(md.error());
    const auto& fn = openedOpenSSL();
    DigestContext context(fn.EVP_MD_CTX_new());
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    if (!context || fn.EVP_DigestInit_ex2(context.get(), md->get(), nullptr) != 1 ||
        fn.EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        fn.EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return unexpected(Failure("SHA-256 failed in OpenSSL"));
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned char byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

Expected<std::string, Failure> machineIdentifier(std::string_view machineID, std::string_view cpuModel) {
    // The key keeps the digest this program's own: the same machine id gives other programs
    // other values, and this one cannot be matched against them.
    std::string keyed = "tallyforge machine identity v1\n";
    keyed += machineID;
    keyed += '\n';
    keyed += cpuModel;
    auto digest = sha256Hex(keyed);
    if (!digest) return unexpected(digest.error());
    return digest->substr(0, 16);
}

Expected<MachineIdentity, std::string> machineIdentity(const std::string& root) {
    MachineIdentity identity;
    identity.hostname = hostName();
    SystemSnapshot::Sources sources = SystemSnapshot::machineSources();
    sources.root = root;
    identity.cpuModel = SystemSnapshot::cpuName(sources);
    std::string machineID = firstLine(SystemSnapshot::rootPath(root, "etc/machine-id"));
    if (machineID.empty()) machineID = firstLine(SystemSnapshot::rootPath(root, "var/lib/dbus/machine-id"));
    // A container without a machine id is known by its name.
    if (machineID.empty()) machineID = "host:" + identity.hostname;
    auto id = machineIdentifier(machineID, identity.cpuModel);
    if (!id) return unexpected("cannot name this machine: " + id.error().text());
    identity.id = *id;
    return identity;
}

}  // namespace tallyforge::history
