// Binding the page's values to a statement's "$N" parameters.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "framework/core/invocation.h"

namespace fw::sql {

// Binds `values` (a JSON array) by parameter name: "$N" takes values[N-1] wherever it occurs, so a
// parameter written twice takes the same value both times. A "?" parameter takes the value of its
// position. Texts, numbers, booleans (as 0 and 1) and null can be bound; a parameter without a value
// is refused rather than left NULL.
std::optional<Failure> bind_values(sqlite3_stmt* statement, const nlohmann::json& values);

}  // namespace fw::sql
