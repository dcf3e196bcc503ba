#pragma once

// The one result type of the engine: a value or the error that kept it from existing.
#include <tl/expected.hpp>

namespace tallyforge {

template <class T, class E>
using Expected = tl::expected<T, E>;
using tl::unexpected;

}  // namespace tallyforge
