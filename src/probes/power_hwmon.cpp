/*
 * Finds the power sources among hwmon devices whose driver is in a fixed table. For each such
 * device, channelsOf() gathers the numbered energy files or, failing those, the power files.
 * findHwmonPowerMeters() then makes a meter of each channel, with its role taken from the driver
 * and label. These choices are made once, at discovery; the meters only read their file
 * afterwards.
 */
#include "probes/power_hwmon.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "probes/power_sysfs.h"
#include "probes/root_path.h"

namespace tallyforge {

namespace {

// gpu decides whether roles come from gpuChannel() or cpuRole(); counterModulus reaches a meter
// only when its channel counts energy.
struct Driver {
    std::string_view name;
    bool gpu = false;
    std::optional<std::uint64_t> counterModulus;
};

// 4,294,967,296 uJ is about 4295 J: at 300 W the counter wraps every 14 s or so, and
// PowerAccumulator needs readings less than about 7 s apart to recognise it.
constexpr std::uint64_t k32Bits = std::uint64_t{1} << 32;

// The count is part of the type and must follow the list: a larger one would add entries with an
// empty name.
const std::array<Driver, 6> kDrivers{{
    {"zenpower", false, std::nullopt},
    {"amd_energy", false, std::nullopt},
    {"amdgpu", true, std::nullopt},
    {"i915", true, k32Bits},
    {"xe", true, k32Bits},
    {"nouveau", true, std::nullopt},
}};

// The match is exact, and the pointer stays valid because the table has static storage.
const Driver* driverNamed(std::string_view name) {
    for (const Driver& driver : kDrivers) {
        if (driver.name == name) return &driver;
    }
    return nullptr;
}

struct Channel {
    std::string stem;  // "energy1", "power2"
    std::string file;  // "energy1_input", "power2_average"
    std::string label;
};

// The number N of "<kind>N<suffix>", or none.
std::optional<int> channelNumber(std::string_view name, std::string_view kind, std::string_view suffix) {
    if (!name.starts_with(kind) || !name.ends_with(suffix)) return std::nullopt;
    // "energy12_input" leaves "12". The subtraction cannot go below zero as long as no kind ends
    // with the start of a suffix, which holds for the kinds and suffixes used here.
    const std::string_view digits = name.substr(kind.size(), name.size() - kind.size() - suffix.size());
    int number = 0;
    const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars stops at the first character that is no digit, so the end must be checked as
    // well, or "energy1_x_input" would pass as channel 1.
    if (digits.empty() || error != std::errc() || last != digits.data() + digits.size()) return std::nullopt;
    return number;
}

// The channels of `kind` in number order, each through the first of `suffixes` it has.
std::vector<Channel> channelsOf(const std::string& device, std::string_view kind,
                                std::initializer_list<std::string_view> suffixes) {
    // Keyed by number, so that channel 10 comes after channel 2, which sorting by name would not
    // give.
    std::map<int, std::pair<std::size_t, std::string>> best;  // number -> (suffix rank, file)
    for (const std::string& name : PowerSysfs::entries(device, kind)) {
        std::size_t rank = 0;
        for (const std::string_view suffix : suffixes) {
            if (const auto number = channelNumber(name, kind, suffix)) {
                const auto [place, inserted] = best.try_emplace(*number, rank, name);
                // A lower rank wins whatever order the entries come in: power1_input (rank 1)
                // gives way to power1_average (rank 0).
                if (!inserted && rank < place->second.first) place->second = {rank, name};
                break;
            }
            ++rank;
        }
    }
    std::vector<Channel> channels;
    for (const auto& [number, choice] : best) {
        std::string stem = std::string(kind) + std::to_string(number);
        std::string labelFile = device;
        labelFile.append("/").append(stem).append("_label");
        const auto label = PowerSysfs::readText(labelFile);
        // An unreadable label becomes an empty one, and the meter's name then falls back to the
        // stem.
        channels.push_back({std::move(stem), choice.second, label ? *label : std::string()});
    }
    return channels;
}

// Whatever is not an amd_energy core counts as a package, so its power is added to the CPU total.
PowerRole cpuRole(std::string_view driver, std::string_view label) {
    if (driver == "amd_energy" && label.starts_with("Ecore")) return PowerRole::component;
    return PowerRole::cpuPackage;
}

// The channel that stands for the whole GPU.
std::size_t gpuChannel(const std::vector<Channel>& channels) {
    // The first match in number order wins. With no channels the result is 0, which the caller
    // never uses as an index.
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i].label == "card" || channels[i].label == "PPT") return i;
    }
    return 0;
}

}  // namespace

std::vector<std::unique_ptr<PowerMeter>> findHwmonPowerMeters(std::string_view root) {
    std::vector<std::unique_ptr<PowerMeter>> meters;
    const std::string directory = SystemSnapshot::rootPath(root, "sys/class/hwmon");
    for (const std::string& hwmon : PowerSysfs::entries(directory, "hwmon")) {
        std::string device = directory;
        device.append("/").append(hwmon);
        const auto name = PowerSysfs::readText(device + "/name");
        if (!name) continue;
        const Driver* driver = driverNamed(*name);
        if (driver == nullptr) continue;
        std::vector<Channel> channels = channelsOf(device, "energy", {"_input"});
        PowerQuantity quantity = PowerQuantity::energy;
        // Power files are looked at only without energy counters, so one draw is not listed in
        // both forms.
        if (channels.empty()) {
            channels = channelsOf(device, "power", {"_average", "_input"});
            quantity = PowerQuantity::power;
        }
        const std::size_t gpuIndex = gpuChannel(channels);
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const Channel& channel = channels[i];
            PowerMeterInfo info;
            // Stems such as "power1" repeat between devices; the directory name makes the id
            // unique.
            info.id = hwmon + "/" + channel.stem;
            info.name = *name + " " + (channel.label.empty() ? channel.stem : channel.label);
            info.interface = PowerInterface::hwmon;
            info.quantity = quantity;
            if (driver->gpu) {
                // Just one channel per device gets the gpu role, so a total by role does not count
                // the card's parts twice.
                info.role = i == gpuIndex ? PowerRole::gpu : PowerRole::component;
            } else {
                info.role = cpuRole(*name, channel.label);
            }
            if (quantity == PowerQuantity::energy) info.counterModulus = driver->counterModulus;
            info.path = device + "/" + channel.file;
            meters.push_back(std::make_unique<PowerSysfs::AttributeMeter>(std::move(info)));
        }
    }
    return meters;
}

}  // namespace tallyforge
