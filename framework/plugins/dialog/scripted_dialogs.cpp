/*
 * Answers dialogs from a script instead of showing them: a dialog asks `next` for its line,
 * parse_answer turns that line into a ScriptedAnswer, and the dialog accepts it or reports a
 * misfit. File, message and print dialogs share one counter, so the script's lines must stand in
 * the order in which the dialogs come. `done` runs before choose or show_message returns, with no
 * wait for a user.
 */
#include "framework/plugins/dialog/scripted_dialogs.h"

#include <fstream>
#include <optional>

namespace fw {
namespace {

// One line of the script: the chosen paths, OK, the PDF file to print into (the one path), or a cancel.
struct ScriptedAnswer {
    enum class Kind { chosen, ok, print, cancel };
    Kind kind = Kind::cancel;
    // Exactly one for print, none for ok and cancel. A chosen answer may hold none too, from
    // {"paths": []}, which a file dialog then reports just like a cancel.
    std::vector<std::string> paths;
};

std::variant<ScriptedAnswer, Failure> parse_answer(const std::string& line, std::size_t number) {
    const auto malformed = [number] {
        return Failure{"scripted dialog answer " + std::to_string(number) +
                       " is none of {\"path\": …}, {\"paths\": […]}, {\"ok\": true}, {\"print\": …}, "
                       "{\"cancel\": true}"};
    };
    // The false turns exceptions off: broken JSON gives a discarded value, which is no object and
    // so fails the next test.
    const nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
    // One member only, so {"ok": true, "cancel": true} is refused rather than decided by the order
    // of the tests below.
    if (!answer.is_object() || answer.size() != 1) return malformed();
    const auto is_true = [&answer](const char* key) {
        const auto value = answer.find(key);
        // {"cancel": false} is therefore malformed, not the opposite answer.
        return value != answer.end() && *value == true;
    };
    if (is_true("cancel")) return ScriptedAnswer{ScriptedAnswer::Kind::cancel, {}};
    if (is_true("ok")) return ScriptedAnswer{ScriptedAnswer::Kind::ok, {}};
    if (const auto pdf = answer.find("print"); pdf != answer.end() && pdf->is_string()) {
        return ScriptedAnswer{ScriptedAnswer::Kind::print, {pdf->get<std::string>()}};
    }
    if (const auto path = answer.find("path"); path != answer.end() && path->is_string()) {
        return ScriptedAnswer{ScriptedAnswer::Kind::chosen, {path->get<std::string>()}};
    }
    if (const auto paths = answer.find("paths"); paths != answer.end() && paths->is_array()) {
        ScriptedAnswer chosen{ScriptedAnswer::Kind::chosen, {}};
        for (const nlohmann::json& path : *paths) {
            if (!path.is_string()) return malformed();
            chosen.paths.push_back(path.get<std::string>());
        }
        return chosen;
    }
    return malformed();
}

class ScriptFile final : public ScriptedDialogs {
public:
    explicit ScriptFile(std::string script_file) : script_file_(std::move(script_file)) {}

    void choose(const FileDialogRequest&, const std::string&, Chosen done) override {
        auto answer = next();
        if (auto* failure = std::get_if<Failure>(&answer)) return done(std::move(*failure));
        ScriptedAnswer& scripted = std::get<ScriptedAnswer>(answer);
        if (scripted.kind == ScriptedAnswer::Kind::ok || scripted.kind == ScriptedAnswer::Kind::print) {
            return done(misfit("a file dialog"));
        }
        // A cancel has no paths, and an empty list is how a cancelled dialog is reported.
        done(std::move(scripted.paths));
    }

    void show_message(const MessageRequest&, const std::string&, Closed done) override {
        auto answer = next();
        if (auto* failure = std::get_if<Failure>(&answer)) return done(std::move(*failure));
        const ScriptedAnswer& scripted = std::get<ScriptedAnswer>(answer);
        if (scripted.kind == ScriptedAnswer::Kind::chosen || scripted.kind == ScriptedAnswer::Kind::print) {
            return done(misfit("a message box"));
        }
        done(scripted.kind == ScriptedAnswer::Kind::ok);
    }

    PrintAnswer next_print() override {
        auto answer = next();
        if (auto* failure = std::get_if<Failure>(&answer)) return std::move(*failure);
        ScriptedAnswer& scripted = std::get<ScriptedAnswer>(answer);
        if (scripted.kind == ScriptedAnswer::Kind::cancel) return std::nullopt;
        if (scripted.kind != ScriptedAnswer::Kind::print) return misfit("a print dialog");
        // parse_answer builds a print answer with one path, so front() has something to take.
        return std::move(scripted.paths.front());
    }

private:
    // The answer of the next dialog. A line, even a malformed one, is used up by the dialog that read it;
    // a dialog that found none leaves the next line to come for the next dialog.
    std::variant<ScriptedAnswer, Failure> next() {
        const std::size_t number = used_ + 1;
        std::ifstream script(script_file_);
        if (!script) return Failure{"the dialog script " + script_file_ + " cannot be read"};
        std::size_t seen = 0;
        for (std::string line; std::getline(script, line);) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            // Blank lines do not count: with the lines A, blank, B and one answer used, number is
            // 2 and B is the second line seen.
            if (++seen == number) {
                used_ = number;
                return parse_answer(line, number);
            }
        }
        return Failure{"the dialog script " + script_file_ + " has no answer for dialog " + std::to_string(number)};
    }

    // Call it only after `next` has succeeded: used_ is then the number of the line just read.
    Failure misfit(const std::string& dialog) const {
        return {"scripted dialog answer " + std::to_string(used_) + " does not answer " + dialog};
    }

    std::string script_file_;
    std::size_t used_ = 0;
};

}  // namespace

std::shared_ptr<ScriptedDialogs> scripted_dialogs(std::string script_file) {
    return std::make_shared<ScriptFile>(std::move(script_file));
}

}  // namespace fw
