// The plugins the shell registers, by kind. Each factory gives a plugin ready to hand to the builder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/host.h"
#include "framework/core/plugin.h"

namespace fw {

// Called on the main thread with a later launch's full argument list (program path first) and
// its working directory.
using SecondInstanceCallback =
    std::function<void(Host& app, const std::vector<std::string>& args, const std::string& cwd)>;

// One instance per user session; a later launch hands its arguments over and ends with code 0.
std::unique_ptr<Plugin> single_instance_plugin(SecondInstanceCallback on_second_instance);

// "fs": read, write (atomically), list, test, create folders, copy.
std::unique_ptr<Plugin> fs_plugin();

// "dialog": native open and save dialogs; its page script replaces alert and confirm.
std::unique_ptr<Plugin> dialog_plugin();

struct Migration {
    enum class Kind { up, down };
    std::int64_t version = 0;
    std::string description;
    std::string sql;  // run as one script; its checksum is recorded, so it is kept byte for byte
    Kind kind = Kind::up;
};

// "sql": SQLite databases by URL, with the migrations registered for each URL.
class SqlPluginBuilder {
public:
    SqlPluginBuilder& add_migrations(std::string url, std::vector<Migration> migrations) {
        migrations_[std::move(url)] = std::move(migrations);
        return *this;
    }
    std::unique_ptr<Plugin> build();

private:
    std::map<std::string, std::vector<Migration>> migrations_;
};

struct OpenerOptions {
    bool open_links_on_click = true;  // the page script that opens _blank / Ctrl / Shift link clicks
};

// "opener": opens an address with the system's default handler, within the opener's scope.
std::unique_ptr<Plugin> opener_plugin(OpenerOptions options = {});

}  // namespace fw
