// The schema migrations of the local database "sqlite:quillbay.db".
#pragma once

#include <vector>

#include "framework/plugins/plugins.h"

namespace quillbay {

// Versions 1, 2 and 3, all up. The SQL plugin records a checksum of each text, so every byte of them
// (line ends included) is fixed: changing one makes every database that applied it refuse to load.
std::vector<fw::Migration> schema_migrations();

}  // namespace quillbay
