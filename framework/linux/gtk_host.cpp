/*
 * Carries out the host's calls on GTK's side: tasks go to the main thread or to a worker pool,
 * events to the hubs of the open windows, and cleanups run at the end.
 */
#include "framework/linux/gtk_host.h"

#include <algorithm>
#include <thread>

#include "framework/linux/event_delivery.h"
#include "framework/linux/main_thread.h"

namespace fw::gtk {
namespace {

// hardware_concurrency may answer 0 when it is unknown, which becomes 2; 16 becomes 8.
unsigned worker_count() { return std::clamp(std::thread::hardware_concurrency(), 2u, 8u); }

}  // namespace

GtkHost::GtkHost(const AppConfig& config, WindowSet& windows)
    : config_(config), windows_(windows), workers_(worker_count()) {}

GtkHost::~GtkHost() { run_exit_cleanups(); }

void GtkHost::on_main(std::function<void()> task) { post_to_main(std::move(task)); }

void GtkHost::on_worker(std::function<void()> task) { workers_.post(std::move(task)); }

// The task copies event and payload, as the caller's references may be gone when it runs.
// Configured windows that are not open are skipped.
void GtkHost::emit(const std::string& event, const nlohmann::json& payload) {
    // Each page's hub lives on the main thread, beside its web view.
    post_to_main([this, event, payload] {
        for (const WindowConfig& config : config_.windows) {
            MainWindow* window = windows_.find(config.label);
            const auto hub = window == nullptr ? nullptr : event_hub_of(window->view());
            if (hub) {
                hub->emit(event, EventTarget::any(), payload);
            }
        }
    });
}

bool GtkHost::present_window(std::string_view label) {
    MainWindow* window = windows_.find(label);
    if (window == nullptr) {
        return false;
    }
    window->present();
    return true;
}

void GtkHost::on_exit(std::function<void()> cleanup) { cleanups_.push_back(std::move(cleanup)); }

void GtkHost::run_exit_cleanups() {
    // Last registered runs first. Each is removed before it is called, so it may register another,
    // and a second run repeats none.
    while (!cleanups_.empty()) {
        const std::function<void()> cleanup = std::move(cleanups_.back());
        cleanups_.pop_back();
        cleanup();
    }
}

}  // namespace fw::gtk
