/*
 * Answers struct calls for temperature keys from the Linux sysfs sensors. Opening the connection
 * walks the hwmon chips and the thermal zones once and condenses them into a small table: the
 * readings whose label has the form of a key, plus the hottest CPU and GPU values. Struct calls
 * look up that table without touching the filesystem, and closing empties it, so a call is
 * answered only between open and close. The helpers open files relative to a directory descriptor,
 * which keeps the lookups below the configured root.
 */
#include "native/hwmon_smc_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "native/smc_reader.h"

namespace tallyforge::native {
namespace {

// Fixed handles are enough for one service with one connection. The service handle is nonzero
// because matchService() returns 0 when there is no sensor directory.
constexpr TFService kTFService = 1;
constexpr TFConnection kTFConnection = 1;

// Owns one directory stream; its descriptor doubles as the base of openat() for its entries.
class TFDirectory {
public:
    TFDirectory(int parent, const char* name) {
        // Symbolic links are followed on purpose of the layout: sysfs class directories list their
        // devices as links.
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        dir_ = ::fdopendir(fd);
        // On success the stream owns the descriptor and closedir() closes it; only after a failure
        // must it be closed here.
        if (dir_ == nullptr) ::close(fd);
    }
    TFDirectory(const TFDirectory&) = delete;
    TFDirectory& operator=(const TFDirectory&) = delete;
    ~TFDirectory() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    // A failed open leaves dir_ null, and fd() and next() need a stream, so callers ask this
    // first.
    bool isOpen() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_); }
    // Next entry name other than "." and "..", or nullptr at the end.
    const char* next() {
        // The returned name lies in the stream's own storage and holds until the next call on this
        // stream, so callers finish with it before asking again.
        while (const dirent* entry = ::readdir(dir_)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                return entry->d_name;
            }
        }
        return nullptr;
    }

private:
    DIR* dir_ = nullptr;
};

// Reads a small attribute file into `buffer` (NUL-terminated, one trailing line feed removed).
// False when it cannot be opened or read; sysfs attributes fail reads with EIO when a sensor
// is asleep or broken.
bool TFReadAttribute(int directory, const char* name, char* buffer, std::size_t capacity) {
    const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t length = 0;
    bool ok = true;
    // One byte stays free for the terminator. A longer file is cut to capacity - 1 bytes and still
    // counts as read; an interrupted read is tried again.
    while (length + 1 < capacity) {
        const ssize_t got = ::read(fd, buffer + length, capacity - 1 - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (!ok) return false;
    buffer[length] = '\0';
    if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = '\0';
    return true;
}

// Millidegrees as the kernel writes them: an optional minus and decimal digits, nothing else.
bool TFParseMillidegrees(const char* text, double* celsius) {
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (*p == '\0') return false;
    long long value = 0;
    for (; *p != '\0'; ++p) {
        // The limit is tested before the multiplication, so value stays at or below 10,000,000,009
        // and cannot overflow. The text -45500 gives -45.5.
        if (*p < '0' || *p > '9' || value > 1'000'000'000) return false;
        value = value * 10 + (*p - '0');
    }
    *celsius = static_cast<double>(negative ? -value : value) / 1000.0;
    return true;
}

// A reading worth passing on. A sensor stuck at an error value (a huge or negative figure)
// must not hide a sibling sensor's good reading behind the hottest-wins rule.
bool TFPlausible(double celsius) {
    return celsius > -40.0 && celsius < 140.0;
}

// Tests the form alone: four printable ASCII characters. Labels such as Tdie and edge pass too and
// are noted as keys besides taking part in the hottest-wins rule; a missing label is empty and
// fails.
bool TFIsKeyLabel(const char* label) {
    if (std::strlen(label) != 4) return false;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(label[i]);
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// "temp<N>_input" -> N's text in `index`.
bool TFTempInputIndex(const char* name, char* index, std::size_t capacity) {
    if (std::strncmp(name, "temp", 4) != 0) return false;
    const char* digits = name + 4;
    std::size_t n = 0;
    while (digits[n] >= '0' && digits[n] <= '9') ++n;
    // temp12_input yields 12. The index must fit with its terminator, and comparing the whole rest
    // refuses names that go on after _input.
    if (n == 0 || n + 1 > capacity || std::strcmp(digits + n, "_input") != 0) return false;
    std::memcpy(index, digits, n);
    index[n] = '\0';
    return true;
}

enum class TFChip { other, coretemp, k10temp, cpuThermal, amdgpu, gpuAny };

TFChip TFClassifyChip(const char* name) {
    if (std::strcmp(name, "coretemp") == 0) return TFChip::coretemp;
    if (std::strcmp(name, "k10temp") == 0 || std::strcmp(name, "zenpower") == 0) return TFChip::k10temp;
    if (std::strcmp(name, "cpu_thermal") == 0) return TFChip::cpuThermal;
    if (std::strcmp(name, "amdgpu") == 0) return TFChip::amdgpu;
    if (std::strcmp(name, "nouveau") == 0 || std::strcmp(name, "radeon") == 0 ||
        std::strcmp(name, "i915") == 0) {
        return TFChip::gpuAny;
    }
    return TFChip::other;
}

// Running maximum of the plausible readings. `has` tells no reading from 0 degrees and lets the
// first one in even below zero, where the comparison alone would keep the initial 0.
struct TFHottest {
    bool has = false;
    double celsius = 0;
    void offer(double value) {
        if (!TFPlausible(value)) return;
        if (!has || value > celsius) celsius = value;
        has = true;
    }
};

// Stores the most significant byte first whatever the host's byte order, since the shifts work on
// the value: 45.5 is 0x42360000 and becomes 42 36 00 00.
void TFEncodeFloat(double celsius, std::uint8_t* bytes) {
    const auto pattern = std::bit_cast<std::uint32_t>(static_cast<float>(celsius));
    bytes[0] = static_cast<std::uint8_t>(pattern >> 24);
    bytes[1] = static_cast<std::uint8_t>(pattern >> 16);
    bytes[2] = static_cast<std::uint8_t>(pattern >> 8);
    bytes[3] = static_cast<std::uint8_t>(pattern);
}

}  // namespace

HwmonSMCService::HwmonSMCService(const char* root) noexcept : root_(root) {}

TFService HwmonSMCService::matchService() {
    TFDirectory root(AT_FDCWD, root_);
    if (!root.isOpen()) return 0;
    struct stat info {};
    // Either directory is enough. A match only says there is a place to look; opening may still
    // find no usable sensor.
    const bool hwmon = ::fstatat(root.fd(), "sys/class/hwmon", &info, 0) == 0 && S_ISDIR(info.st_mode);
    const bool thermal = ::fstatat(root.fd(), "sys/class/thermal", &info, 0) == 0 && S_ISDIR(info.st_mode);
    return hwmon || thermal ? kTFService : 0;
}

int HwmonSMCService::openService(TFService service, TFConnection* connection) {
    if (service != kTFService || connection == nullptr) return kTFReturnBadArgument;
    if (open_) return kTFReturnBusy;
    // Finding no sensor does not fail the open: the connection then answers its keys with "key not
    // found".
    readSensors();
    open_ = true;
    *connection = kTFConnection;
    return kTFReturnSuccess;
}

// The handle is a constant that holds no resource, so an open connection is unaffected.
void HwmonSMCService::releaseService(TFService) {}

void HwmonSMCService::closeConnection(TFConnection connection) {
    // A foreign handle or a second close changes nothing. Resetting the count and the two flags
    // empties the table, because find() consults them before any entry.
    if (connection != kTFConnection || !open_) return;
    open_ = false;
    labelledCount_ = 0;
    hasCPU_ = hasGPU_ = false;
}

// Keeps one entry per key, with the hotter value when several sensors share a label. Once the
// table is full, new keys are dropped while known ones are still updated.
void HwmonSMCService::noteLabelled(std::uint32_t key, double celsius) {
    for (std::size_t i = 0; i < labelledCount_; ++i) {
        if (labelled_[i].key == key) {
            labelled_[i].celsius = std::fmax(labelled_[i].celsius, celsius);
            return;
        }
    }
    if (labelledCount_ < kMaxLabelled) labelled_[labelledCount_++] = Answer{key, celsius};
}

void HwmonSMCService::readSensors() {
    labelledCount_ = 0;
    TFHottest cpu;
    TFHottest gpu;

    TFDirectory root(AT_FDCWD, root_);
    if (root.isOpen()) {
        TFDirectory hwmon(root.fd(), "sys/class/hwmon");
        while (const char* entry = hwmon.isOpen() ? hwmon.next() : nullptr) {
            if (std::strncmp(entry, "hwmon", 5) != 0) continue;
            TFDirectory chipDir(hwmon.fd(), entry);
            if (!chipDir.isOpen()) continue;
            char name[64];
            // A chip whose name cannot be read is still walked: it adds nothing to the CPU and GPU
            // maximum, but its key-shaped labels are noted.
            const TFChip chip = TFReadAttribute(chipDir.fd(), "name", name, sizeof name)
                                    ? TFClassifyChip(name)
                                    : TFChip::other;
            // Fresh for each chip, so the Tdie of one processor does not displace the Tctl of
            // another that has no Tdie.
            TFHottest tdie;
            TFHottest tctl;
            while (const char* file = chipDir.next()) {
                char index[16];
                if (!TFTempInputIndex(file, index, sizeof index)) continue;
                char text[32];
                double celsius = 0;
                if (!TFReadAttribute(chipDir.fd(), file, text, sizeof text) ||
                    !TFParseMillidegrees(text, &celsius)) {
                    continue;
                }
                char labelFile[48];
                char label[64] = "";
                std::snprintf(labelFile, sizeof labelFile, "temp%s_label", index);
                // A failed read can leave bytes without a terminator in the buffer, so the label
                // is emptied before the string comparisons below.
                if (!TFReadAttribute(chipDir.fd(), labelFile, label, sizeof label)) label[0] = '\0';

                if (TFIsKeyLabel(label)) noteLabelled(TFEncodeSMCKey(label), celsius);
                switch (chip) {
                    case TFChip::coretemp:
                        if (std::strncmp(label, "Package id ", 11) == 0) cpu.offer(celsius);
                        break;
                    case TFChip::k10temp:
                        if (std::strcmp(label, "Tdie") == 0) tdie.offer(celsius);
                        if (std::strcmp(label, "Tctl") == 0) tctl.offer(celsius);
                        break;
                    case TFChip::cpuThermal:
                        cpu.offer(celsius);
                        break;
                    case TFChip::amdgpu:
                        if (std::strcmp(label, "edge") == 0) gpu.offer(celsius);
                        break;
                    case TFChip::gpuAny:
                        gpu.offer(celsius);
                        break;
                    case TFChip::other:
                        break;
                }
            }
            // Tctl carries a fan-control offset on some parts; Tdie, where present, is the die.
            const TFHottest& die = tdie.has ? tdie : tctl;
            if (die.has) cpu.offer(die.celsius);
        }

        // Zones feed the same maximum as the chips, so a package reported in both places gives one
        // answer, the hotter reading.
        TFDirectory thermal(root.fd(), "sys/class/thermal");
        while (const char* entry = thermal.isOpen() ? thermal.next() : nullptr) {
            if (std::strncmp(entry, "thermal_zone", 12) != 0) continue;
            TFDirectory zone(thermal.fd(), entry);
            char type[64];
            char text[32];
            double celsius = 0;
            if (!zone.isOpen() || !TFReadAttribute(zone.fd(), "type", type, sizeof type)) continue;
            if (std::strcmp(type, "x86_pkg_temp") != 0 && std::strcmp(type, "cpu-thermal") != 0 &&
                std::strcmp(type, "cpu_thermal") != 0) {
                continue;
            }
            if (TFReadAttribute(zone.fd(), "temp", text, sizeof text) &&
                TFParseMillidegrees(text, &celsius)) {
                cpu.offer(celsius);
            }
        }
    }

    hasCPU_ = cpu.has;
    // The key is set even without a reading; hasCPU_ and hasGPU_ decide whether find() may use
    // these answers.
    cpu_ = Answer{TFEncodeSMCKey(kTFCPUKeys[0]), cpu.celsius};
    hasGPU_ = gpu.has;
    gpu_ = Answer{TFEncodeSMCKey(kTFGPUKeys[0]), gpu.celsius};
}

// Labelled sensors come first, so one labelled with the first CPU key hides cpu_. `labelled` tells
// the caller that the reply may be sp78. The pointer leads into the table and is only good while
// the connection's reading stands.
const HwmonSMCService::Answer* HwmonSMCService::find(std::uint32_t key, bool* labelled) const {
    for (std::size_t i = 0; i < labelledCount_; ++i) {
        if (labelled_[i].key == key) {
            *labelled = true;
            return &labelled_[i];
        }
    }
    *labelled = false;
    if (hasCPU_ && key == cpu_.key) return &cpu_;
    if (hasGPU_ && key == gpu_.key) return &gpu_;
    return nullptr;
}

int HwmonSMCService::callStructMethod(TFConnection connection, std::uint32_t selector, const void* input,
                                      std::size_t inputSize, void* output, std::size_t* outputSize) {
    if (!open_ || connection != kTFConnection) return kTFReturnNotOpen;
    // Faults of the call itself return a code and leave the output untouched. Past this check the
    // function returns success, and a refused command or unknown key shows in reply.result.
    if (selector != kTFSMCSelector || input == nullptr || output == nullptr || outputSize == nullptr ||
        inputSize != sizeof(TFSMCKeyData) || *outputSize < sizeof(TFSMCKeyData)) {
        return kTFReturnBadArgument;
    }
    TFSMCKeyData request{};
    std::memcpy(&request, input, sizeof request);
    TFSMCKeyData reply{};
    std::memset(&reply, 0, sizeof reply);  // padding too: the reply is copied out as bytes
    reply.key = request.key;

    bool labelled = false;
    const Answer* answer = find(request.key, &labelled);
    // The controller's own temperature keys are "sp78"; what it cannot hold in 8.8 goes as a float.
    const long fixed = answer != nullptr ? std::lround(answer->celsius * 256.0) : 0;
    // 8.8 reaches from -128 to just under 128. 45.5 becomes 11648, or 0x2D80, and is sent as 2D
    // 80; 128 would need 32768 and goes as a float.
    const bool sp78 = answer != nullptr && labelled && fixed >= -32768 && fixed <= 32767;
    const std::uint32_t size = sp78 ? 2 : 4;

    // Each case answers its own condition, even where two answers read alike.
    // NOLINTNEXTLINE(bugprone-branch-clone)
    if (request.command != kTFSMCReadKeyInfo && request.command != kTFSMCReadBytes) {
        reply.result = kTFSMCResultError;
    } else if (answer == nullptr) {
        reply.result = kTFSMCResultKeyNotFound;
    } else if (request.command == kTFSMCReadKeyInfo) {
        reply.dataSize = size;
        reply.dataType = TFEncodeSMCKey(sp78 ? "sp78" : "flt ");
    } else if (request.dataSize != size) {
        // A read must carry the size that the key info call reports, 2 or 4, so that a caller
        // expecting one form is not handed the other.
        reply.result = kTFSMCResultError;
    } else if (sp78) {
        const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(fixed));
        reply.bytes[0] = static_cast<std::uint8_t>(bits >> 8);
        reply.bytes[1] = static_cast<std::uint8_t>(bits);
    } else {
        TFEncodeFloat(answer->celsius, reply.bytes);
    }
    std::memcpy(output, &reply, sizeof reply);
    *outputSize = sizeof reply;
    return kTFReturnSuccess;
}

}  // namespace tallyforge::native
