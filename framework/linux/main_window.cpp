/*
 * Builds a top-level GTK window from a configuration, puts the web view inside it and keeps the
 * C++ object in step with the widget's life. Destruction can start on either side. When GTK
 * destroys the window, the "destroy" handler clears the pointers and then notifies the owner; when
 * the object goes first, its destructor disconnects that handler and destroys the widget without a
 * notification.
 */
#include "framework/linux/main_window.h"

#include <gdk/gdkx.h>

#include "framework/linux/gobject_ptr.h"

namespace fw::gtk {
namespace {

void apply_size_limits(GtkWindow* window, const WindowConfig& config) {
    GdkGeometry geometry{};
    int hints = 0;
    // One given side is enough to set the hint, so the other needs a neutral value: a min_width of
    // 400 alone gives a minimum of 400 by 0. An absent maximum becomes G_MAXINT, because 0 would
    // be a real limit.
    if (config.min_width || config.min_height) {
        geometry.min_width = config.min_width.value_or(0);
        geometry.min_height = config.min_height.value_or(0);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
        geometry.max_width = config.max_width.value_or(G_MAXINT);
        geometry.max_height = config.max_height.value_or(G_MAXINT);
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0) {
        gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    }
}

// The pixels stay where the program stores them; the pixbuf only refers to them.
void apply_icon(GtkWindow* window, const Icon& icon) {
    // The pixbuf will read width * height * 4 bytes, so a buffer of another size is skipped; a 32
    // by 32 icon needs exactly 4096.
    if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.rgba.empty()) {
        return;
    }
    const auto pixbuf = adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                       icon.height, icon.width * 4, nullptr, nullptr));
    gtk_window_set_icon(window, pixbuf.get());
}

// Destroying the top-level emits "destroy", which brings control to MainWindow::destroyed; no
// "delete-event" is sent on this path.
void close_window_of(WebKitWebView* view, gpointer) {
    // The page called window.close(), or an automation session ended.
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

}  // namespace

MainWindow::MainWindow(const WindowConfig& config, const Icon& icon, WebKitWebView* view,
                       std::function<void(MainWindow&)> on_destroyed)
    : label_(config.label),
      window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      view_(view),
      on_destroyed_(std::move(on_destroyed)) {
    gtk_window_set_title(window_, config.title.c_str());
    // Code without the window set (the dialogs' modal parent) finds the window by its label.
    gtk_window_set_role(window_, config.label.c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    apply_size_limits(window_, config);
    if (config.centered) {
        gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    }
    gtk_window_set_resizable(window_, config.resizable);
    gtk_window_set_deletable(window_, config.closable);
    gtk_window_set_decorated(window_, config.decorations);
    gtk_window_set_keep_above(window_, config.always_on_top);
    gtk_window_set_keep_below(window_, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
    gtk_window_set_focus_on_map(window_, config.focus);
    apply_icon(window_, icon);
    if (config.maximized) {
        gtk_window_maximize(window_);
    }
    if (config.fullscreen) {
        gtk_window_fullscreen(window_);
    }

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(view_, "close", G_CALLBACK(close_window_of), nullptr);
    g_signal_connect(window_, "destroy", G_CALLBACK(destroyed), this);
    if (config.visible) {
        gtk_widget_show_all(GTK_WIDGET(window_));
    }
}

MainWindow::~MainWindow() {
    if (window_ != nullptr) {
        // Disconnected first, or the destroy call would enter destroyed() and run the owner's
        // callback on an object already being torn down.
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
}

void MainWindow::present() {
    if (window_ == nullptr) {
        return;
    }
    gtk_window_deiconify(window_);
    gtk_widget_show(GTK_WIDGET(window_));
    // A window manager that prevents focus stealing honours a real X server time, not "now".
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    // The null test must come before the X11 type check. On other backends, such as Wayland, there
    // is no X server to ask, so GDK_CURRENT_TIME is used.
    const guint32 time =
        surface != nullptr && GDK_IS_X11_WINDOW(surface) ? gdk_x11_get_server_time(surface) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(window_, time);
}

void MainWindow::destroyed(GtkWidget*, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    // Cleared before the callback runs: if it deletes the object, the destructor sees null and
    // does not destroy the widget again.
    window.window_ = nullptr;
    window.view_ = nullptr;
    // The callback may delete the window object, so it runs from a local copy.
    const std::function<void(MainWindow&)> notify = std::move(window.on_destroyed_);
    notify(window);
}

}  // namespace fw::gtk
