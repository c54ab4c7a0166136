// Fixtures for the bridge's suites: a host that runs every task at once, a scratch folder, and a
// call through the dispatcher that hands back its single answer.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/context.h"
#include "framework/core/dispatcher.h"
#include "framework/core/host.h"

namespace fw::testing {

class SyncHost final : public Host {
public:
    const AppConfig& config() const override { return config_; }
    void on_main(std::function<void()> task) override {
        ++main_tasks;
        task();
    }
    void on_worker(std::function<void()> task) override {
        ++worker_tasks;
        task();
    }
    void emit(const std::string&, const nlohmann::json&) override {}
    bool present_window(std::string_view) override { return false; }
    void on_exit(std::function<void()>) override {}

    int main_tasks = 0;
    int worker_tasks = 0;

private:
    AppConfig config_;
};

// A fresh folder under the temporary directory, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillbay-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // The path of `name` inside the folder, as text.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Makes writes past `bytes` fail with EFBIG while it lives: a failure that is real even for root,
// whom permission bits do not stop.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    sighandler_t old_handler_ = SIG_DFL;
};

inline mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The text as the page's encodeURIComponent writes it (the form of the `path` header and asset URLs).
inline std::string uri_encoded(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

inline void write_bytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Names in `folder`, sorted, to show that nothing (no temporary file) was left behind.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline Invocation json_call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    Invocation call;
    call.command = std::move(command);
    call.caller = {"main", true};
    call.body = std::move(args);
    return call;
}

// Dispatches `call` and answers what it was answered, failing the test unless that happened exactly once.
inline Outcome dispatch_once(const Dispatcher& dispatcher, Host& host, Invocation call) {
    std::vector<Outcome> answers;
    dispatcher.dispatch(std::move(call), host, [&answers](Outcome outcome) { answers.push_back(std::move(outcome)); });
    EXPECT_EQ(answers.size(), 1u);
    if (answers.empty()) return Failure{"<no answer>"};
    return answers.front();
}

inline std::string failure_text(const Outcome& outcome) {
    const auto* failure = std::get_if<Failure>(&outcome);
    return failure != nullptr ? failure->text : "<success>";
}

inline std::optional<nlohmann::json> json_reply(const Outcome& outcome) {
    const auto* reply = std::get_if<Reply>(&outcome);
    if (reply == nullptr) return std::nullopt;
    if (const auto* written = std::get_if<JsonText>(&reply->value)) return nlohmann::json::parse(written->text);
    const auto* json = std::get_if<nlohmann::json>(&reply->value);
    if (json == nullptr) return std::nullopt;
    return *json;
}

inline std::optional<std::string> bytes_reply(const Outcome& outcome) {
    const auto* reply = std::get_if<Reply>(&outcome);
    if (reply == nullptr) return std::nullopt;
    const auto* bytes = std::get_if<Bytes>(&reply->value);
    if (bytes == nullptr) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace fw::testing
