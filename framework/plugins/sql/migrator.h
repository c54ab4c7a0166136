// Brings a database up to its registered migrations and keeps a record of each applied one.
#pragma once

#include <variant>
#include <vector>

#include "framework/plugins/plugins.h"
#include "framework/plugins/sql/database.h"

namespace fw::sql {

// The record is the table "schema_migrations": version, description, installed_on, success, checksum
// (the SHA-384 digest of the migration's text) and execution_time (nanoseconds; -1 until written).
//
// Validates the record against `migrations` (their up kind), then applies each one not yet recorded,
// in ascending version order, each in a transaction of its own. Stops at the first failure, whose
// text names the migration.
Result<std::monostate> apply_migrations(Database& database, std::vector<Migration> migrations);

}  // namespace fw::sql
