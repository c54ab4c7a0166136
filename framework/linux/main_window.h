// One top-level window of the configuration, holding its web view.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/core/context.h"

namespace fw::gtk {

class MainWindow {
public:
    // Takes `view` into the window and shows the window when the configuration says so.
    // `on_destroyed` runs once, when GTK destroys the window; it may delete this object.
    MainWindow(const WindowConfig& config, const Icon& icon, WebKitWebView* view,
               std::function<void(MainWindow&)> on_destroyed);
    // Destroys the window if it still stands.
    ~MainWindow();

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    const std::string& label() const { return label_; }
    WebKitWebView* view() const { return view_; }
    GtkWindow* window() const { return window_; }

    // Restores, shows and focuses the window.
    void present();

private:
    static void destroyed(GtkWidget* window, gpointer self);

    std::string label_;
    GtkWindow* window_ = nullptr;    // owned by GTK's list of top-level windows
    WebKitWebView* view_ = nullptr;  // owned by the window
    std::function<void(MainWindow&)> on_destroyed_;
};

}  // namespace fw::gtk
