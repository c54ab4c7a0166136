// Where a database URL's file lives: the application's folder in the per-user configuration folder.
#pragma once

#include <string>
#include <string_view>

#include "framework/plugins/sql/database.h"

namespace fw::sql {

// The path of the file that `url` ("sqlite:<file name>") names inside the folder of the application
// `identifier`, which is created (with its parents) when missing. A URL that names anything but a
// plain file name in that folder is refused.
Result<std::string> database_path(std::string_view identifier, std::string_view url);

}  // namespace fw::sql
