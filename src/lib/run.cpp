/*
 * Takes the application from set-up to the end of its event loop. run registers the plugins and
 * the command handler on a builder, has a separate thread build the context, joins the two in
 * build_app and runs the result. Failures found on the way go through fail, which ends the
 * process, so the steps after them can rely on what came before.
 */
#include "src/lib/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "config/app_config.h"
#include "config/asset_table.h"
#include "framework/core/app.h"
#include "framework/plugins/plugins.h"
#include "src/lib/commands.h"
#include "src/lib/migrations.h"
#include "src/lib/second_instance.h"

namespace quillbay {
namespace {

constexpr std::size_t config_thread_stack = 8 * 1024 * 1024;
constexpr int fatal_exit_code = 101;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(fatal_exit_code);
}

// The configuration thread's input and output: the table goes in, the context or an error comes out.
struct ConfigJob {
    AssetTable assets;
    std::optional<fw::Context> context;
    std::string error;
};

// An exception that left a thread's start function would end the process through std::terminate,
// so both handlers turn it into text. job.context then stays empty, which is what the waiting side
// checks.
void* build_context_thread(void* job_place) {
    // Linux allows a thread name 15 characters; this one has 11.
    pthread_setname_np(pthread_self(), "app-context");
    auto& job = *static_cast<ConfigJob*>(job_place);
    try {
        job.context.emplace(build_app_context(std::move(job.assets)));
    } catch (const std::exception& error) {
        job.error = error.what();
    } catch (...) {
        job.error = "unknown error";
    }
    return job_place;
}

// Builds the context on a thread with an 8 MiB stack while this thread waits.
fw::Context build_context_on_own_thread(AssetTable assets) {
    // The job lives in this stack frame while the thread writes to it, so the function must not
    // return before the join.
    ConfigJob job{.assets = std::move(assets), .context = std::nullopt, .error = {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, config_thread_stack);
    pthread_t thread{};
    // The pthread calls return their error number instead of setting errno, which is why `status`
    // itself goes to strerror.
    if (status == 0) {
        status = pthread_create(&thread, &attributes, build_context_thread, &job);
    }
    pthread_attr_destroy(&attributes);
    if (status != 0) {
        fail("unable to create thread with 8MiB stack: " + std::string(std::strerror(status)));
    }
    // After the join the thread's writes are visible here, so the job needs no lock.
    pthread_join(thread, nullptr);
    if (!job.context) {
        fail("failed to build the application context: " + job.error);
    }
    return std::move(*job.context);
}

}  // namespace

void run() {
    std::vector<fw::Migration> migrations = schema_migrations();

    fw::AppBuilder builder = fw::default_builder();
    builder.plugin(fw::single_instance_plugin(on_second_instance))
        .plugin(fw::fs_plugin())
        .plugin(fw::dialog_plugin())
        .plugin(fw::SqlPluginBuilder().add_migrations("sqlite:quillbay.db", std::move(migrations)).build())
        .plugin(fw::opener_plugin({.open_links_on_click = true}))
        .invoke_handler(handle_command);

    fw::Context context = build_context_on_own_thread(embedded_asset_table());

    auto built = fw::build_app(std::move(builder), std::move(context));
    if (const auto* failure = std::get_if<fw::Failure>(&built)) {
        fail("error while building the application: " + failure->text);
    }
    const int exit_code = std::get<std::unique_ptr<fw::App>>(built)->run();
    // On code 0 run simply returns, and the process ends normally from main.
    if (exit_code != 0) {
        fail("error while running the application: its event loop ended with code " + std::to_string(exit_code));
    }
}

}  // namespace quillbay
