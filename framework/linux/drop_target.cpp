/*
 * Turns GTK's drag signals on a web view into the page's drag events. The first motion of a drag
 * asks for its addresses, and the answer in on_data decides whether the drag is ours or WebKit's.
 * Later motions report the position; a drop asks for the addresses again, and that answer delivers
 * the files and finishes the drag. One DropTarget per view keeps the state of the current drag
 * across these signals. Returning FALSE, or not stopping the emission, leaves a signal to WebKit.
 */
#include "framework/linux/drop_target.h"

#include <vector>

#include <gtk/gtk.h>

#include "framework/linux/gobject_ptr.h"
#include "framework/linux/object_data.h"

namespace fw::gtk {
namespace {

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* drag) {
    for (GList* target = gdk_drag_context_list_targets(drag); target != nullptr; target = target->next) {
        // Atoms are interned, so equal names have equal pointers. The list belongs to the drag and
        // is not freed here.
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list()) return true;
    }
    return false;
}

// Copy or link, never move: a source told that its files moved may delete them.
GdkDragAction harmless_action(GdkDragContext* drag) {
    const GdkDragAction offered = gdk_drag_context_get_actions(drag);
    if ((offered & GDK_ACTION_COPY) != 0) return GDK_ACTION_COPY;
    if ((offered & GDK_ACTION_LINK) != 0) return GDK_ACTION_LINK;
    // The source offers neither copy nor link, only a move for instance; on_data then refuses the
    // drop.
    return static_cast<GdkDragAction>(0);
}

// The local files among the dropped addresses; other addresses (web links) are left out.
std::vector<std::string> local_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    const GPtr<gchar*, g_strfreev> uris(gtk_selection_data_get_uris(data));
    // GTK answers null when the selection holds no addresses, which gives an empty result.
    for (gchar** uri = uris.get(); uri != nullptr && *uri != nullptr; ++uri) {
        const GPtr<gchar, g_free> path(g_filename_from_uri(*uri, nullptr, nullptr));
        if (path) paths.emplace_back(path.get());
    }
    return paths;
}

// GTK reports positions in logical pixels: at scale 2, (10, 20) becomes (20, 40).
nlohmann::json physical_position(GtkWidget* view, int x, int y) {
    const int scale = gtk_widget_get_scale_factor(view);
    return {{"x", x * scale}, {"y", y * scale}};
}

class DropTarget {
public:
    DropTarget(std::string label, std::shared_ptr<EventHub> hub) : label_(std::move(label)), hub_(std::move(hub)) {}
    // The idle source holds a bare pointer to this object and must not fire after it is gone.
    ~DropTarget() { cancel_leave(); }
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    static gboolean motion(GtkWidget* view, GdkDragContext* drag, gint x, gint y, guint time, gpointer self) {
        return static_cast<DropTarget*>(self)->on_motion(view, drag, x, y, time);
    }
    static void leave(GtkWidget* view, GdkDragContext* drag, guint, gpointer self) {
        static_cast<DropTarget*>(self)->on_leave(view, drag);
    }
    static gboolean drop(GtkWidget* view, GdkDragContext* drag, gint x, gint y, guint time, gpointer self) {
        return static_cast<DropTarget*>(self)->on_drop(view, drag, x, y, time);
    }
    static void data_received(GtkWidget* view, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint,
                              guint time, gpointer self) {
        static_cast<DropTarget*>(self)->on_data(view, drag, data, time);
    }

private:
    // asking: the addresses are on their way; files: ours; foreign: no local file, WebKit's; done: dropped.
    enum class Phase { asking, files, foreign, done };

    // While the answer is still awaited the drag counts as ours, so its leave, drop and data are
    // kept from WebKit until it proves foreign.
    bool ours(GdkDragContext* drag) const { return drag == drag_.get() && phase_ != Phase::foreign; }

    gboolean on_motion(GtkWidget* view, GdkDragContext* drag, int x, int y, guint time) {
        if (drag != drag_.get()) {
            // Such a drag is not recorded, so the other handlers do not take it for ours either.
            if (!offers_uri_list(drag)) return FALSE;
            // A new drag: ask for its addresses; until they come, it is neither ours nor WebKit's.
            cancel_leave();
            drag_ = retain(drag);
            phase_ = Phase::asking;
            inside_ = false;
            paths_.clear();
            // Asked only after the state is reset, because on_data checks the answer against drag_
            // and phase_.
            gtk_drag_get_data(view, drag, uri_list(), time);
        }
        if (phase_ == Phase::foreign) return FALSE;
        // The pointer is still over the view, so a leave waiting to be sent is out of date.
        cancel_leave();
        position_ = physical_position(view, x, y);
        if (phase_ != Phase::files) {
            // No action for now: the source is told that it cannot drop here until the files are
            // known.
            gdk_drag_status(drag, static_cast<GdkDragAction>(0), time);
            return TRUE;
        }
        // In this phase inside_ is false only after a leave was sent; the returning drag then gets
        // a new enter with the paths kept from before.
        if (inside_) {
            send(drag_over_event, {{"position", position_}});
        } else {
            enter();
        }
        gdk_drag_status(drag, harmless_action(drag), time);
        return TRUE;
    }

    void on_leave(GtkWidget* view, GdkDragContext* drag) {
        if (!ours(drag)) return;
        g_signal_stop_emission_by_name(view, "drag-leave");
        // GTK leaves just before every drop; only a leave that no drop follows reaches the page.
        if (inside_ && leave_source_ == 0) leave_source_ = g_idle_add(send_leave, this);
    }

    gboolean on_drop(GtkWidget* view, GdkDragContext* drag, int x, int y, guint time) {
        if (!ours(drag)) return FALSE;
        // Drops the leave that on_leave has just queued, so the page gets the drop without a leave
        // before it.
        cancel_leave();
        position_ = physical_position(view, x, y);
        // Tells on_data that the next answer settles the drop. If the one asked for in on_motion
        // is still under way, whichever comes first is used and the done phase discards the other.
        dropping_ = true;
        gtk_drag_get_data(view, drag, uri_list(), time);
        return TRUE;
    }

    void on_data(GtkWidget* view, GdkDragContext* drag, GtkSelectionData* data, guint time) {
        // Answers to WebKit's own requests for a foreign drag pass through untouched.
        if (!ours(drag)) return;
        g_signal_stop_emission_by_name(view, "drag-data-received");
        if (phase_ == Phase::done) return;  // a second answer to a drop already handled
        std::vector<std::string> paths = local_paths(data);

        if (dropping_) {
            phase_ = Phase::done;
            dropping_ = false;
            inside_ = false;
            // Worked out before the paths are moved into the event. A drop with no local file or
            // no harmless action sends no drop event.
            const bool accepted = !paths.empty() && harmless_action(drag) != 0;
            if (accepted) send(drag_drop_event, {{"paths", std::move(paths)}, {"position", position_}});
            // Also called for a refused drop, so that the source can end its drag. FALSE tells it
            // not to delete its data.
            gtk_drag_finish(drag, accepted, FALSE, time);
            return;
        }
        if (paths.empty()) {
            // Only web links, for example: from the next motion on, on_motion returns FALSE and
            // WebKit handles the drag.
            phase_ = Phase::foreign;
            return;
        }
        phase_ = Phase::files;
        paths_ = std::move(paths);
        // The enter waits for the paths, so it is sent from here, with the position of the latest
        // motion.
        enter();
        gdk_drag_status(drag, harmless_action(drag), time);
    }

    void enter() {
        inside_ = true;
        send(drag_enter_event, {{"paths", paths_}, {"position", position_}});
    }

    static gboolean send_leave(gpointer self) {
        auto& target = *static_cast<DropTarget*>(self);
        // Cleared first, since the source ends with this call and cancel_leave must not remove an
        // id that is no longer valid.
        target.leave_source_ = 0;
        if (target.inside_) {
            target.inside_ = false;
            target.send(drag_leave_event, nullptr);
        }
        return G_SOURCE_REMOVE;
    }

    void cancel_leave() {
        if (leave_source_ != 0) g_source_remove(leave_source_);
        leave_source_ = 0;
    }

    void send(std::string_view event, const nlohmann::json& payload) {
        hub_->emit(event, EventTarget::webview(label_), payload);
    }

    std::string label_;
    std::shared_ptr<EventHub> hub_;
    GObjectPtr<GdkDragContext> drag_;  // held, so a later drag can never reuse its address
    Phase phase_ = Phase::asking;
    std::vector<std::string> paths_;
    nlohmann::json position_;
    bool inside_ = false;  // enter sent, no leave or drop since
    bool dropping_ = false;
    guint leave_source_ = 0;
};

}  // namespace

// All four handlers share the one target kept with the view.
void receive_file_drops(WebKitWebView* view, std::string label, std::shared_ptr<EventHub> hub) {
    // Connected before WebKit's own handlers run (they are the class's), so a file drag stops here.
    auto& target = keep_with(view, "fw-drop-target", std::make_unique<DropTarget>(std::move(label), std::move(hub)));
    g_signal_connect(view, "drag-motion", G_CALLBACK(DropTarget::motion), &target);
    g_signal_connect(view, "drag-leave", G_CALLBACK(DropTarget::leave), &target);
    g_signal_connect(view, "drag-drop", G_CALLBACK(DropTarget::drop), &target);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(DropTarget::data_received), &target);
}

}  // namespace fw::gtk
