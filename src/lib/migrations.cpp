/*
 * Builds the list of SQL texts that take the local database to its current schema. On a fresh
 * database the first creates drafts, recent_files and settings, the second adds a column to
 * drafts, and the third drops drafts, which leaves recent_files and settings.
 */
#include "src/lib/migrations.h"

namespace quillbay {

// The steps depend on their order: version 2 alters the table that version 1 creates, and ALTER
// TABLE fails when that table is absent. A database recorded at version 2 runs just the third
// step, which removes its drafts rows for good. A further schema change belongs in a new entry
// with version 4.
std::vector<fw::Migration> schema_migrations() {
    // One literal a line, each with its own "\n", so no editor setting can change a line end.
    return {
        fw::Migration{
            .version = 1,
            .description = "create_quillbay_schema",
            .sql = "CREATE TABLE IF NOT EXISTS drafts (\n"
                   "  id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                   "  filename TEXT NOT NULL,\n"
                   "  file_path TEXT,\n"
                   "  content TEXT NOT NULL DEFAULT '',\n"
                   "  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP\n"
                   ");\n"
                   "\n"
                   "CREATE TABLE IF NOT EXISTS recent_files (\n"
                   "  path TEXT PRIMARY KEY,\n"
                   "  filename TEXT NOT NULL,\n"
                   "  opened_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP\n"
                   ");\n"
                   "\n"
                   "CREATE INDEX IF NOT EXISTS idx_recent_files_opened_at\n"
                   "  ON recent_files(opened_at DESC);\n"
                   "\n"
                   "CREATE TABLE IF NOT EXISTS settings (\n"
                   "  key TEXT PRIMARY KEY,\n"
                   "  value TEXT NOT NULL,\n"
                   "  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP\n"
                   ");\n",
            .kind = fw::Migration::Kind::up,
        },
        fw::Migration{
            .version = 2,
            .description = "track_last_disk_content",
            .sql = "ALTER TABLE drafts ADD COLUMN disk_content TEXT NOT NULL DEFAULT '';\n",
            .kind = fw::Migration::Kind::up,
        },
        fw::Migration{
            .version = 3,
            .description = "remove_local_drafts",
            .sql = "DROP TABLE IF EXISTS drafts;\n",
            .kind = fw::Migration::Kind::up,
        },
    };
}

}  // namespace quillbay
