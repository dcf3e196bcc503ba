/*
 * Names each error kind with a string literal, so the returned view stays valid for the whole
 * program.
 */
#include "history/history_error.h"

namespace tallyforge::history {

std::string_view kindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::missing:
            return "missing";
        case ErrorKind::unopenable:
            return "unopenable";
        case ErrorKind::locked:
            return "locked";
        case ErrorKind::foreign:
            return "foreign";
        case ErrorKind::newer:
            return "newer";
        case ErrorKind::full:
            return "full";
        case ErrorKind::disconnected:
            return "disconnected";
        case ErrorKind::invalid:
            return "invalid";
        case ErrorKind::failed:
            return "failed";
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new kind is not handled.
    return "failed";
}

}  // namespace tallyforge::history
