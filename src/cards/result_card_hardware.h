#pragma once

// The machine facts of the hardware strip, as plain text the caller supplies, so a card can be
// drawn from the live snapshot, from a saved report, or from fixed test inputs.
#include <QString>
#include <vector>

#include "probes/system_snapshot.h"

namespace tallyforge::cards {

struct ResultCardHardware {
    QString processor;     // the processor name
    QString cores;         // "8 logical cores"
    QString architecture;  // the maker and instruction set: "AMD (x86_64)"
    QString graphics;      // the default Vulkan device's name, or "Unavailable"
    QString memory;        // "15.6 GB"
    QString osVersion;

    // From the system snapshot's rows, found by their labels; a missing or empty GPU row
    // reads "Unavailable".
    static ResultCardHardware fromSnapshotRows(const std::vector<SystemSnapshot::Row>& rows);
    friend bool operator==(const ResultCardHardware&, const ResultCardHardware&) = default;
};

}  // namespace tallyforge::cards
