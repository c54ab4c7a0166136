#include "framework/linux/main_thread.h"

#include <memory>

#include <glib.h>

#include "framework/linux/gobject_ptr.h"

namespace fw::gtk {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); }

}  // namespace

void post_to_main(std::function<void()> task) {
    // g_main_context_invoke would run the task at once when called on the main thread; an idle source
    // at default priority always waits its turn.
    const GPtr<GSource, g_source_unref> source(g_idle_source_new());
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(source.get(), run_task, std::make_unique<Task>(std::move(task)).release(), free_task);
    g_source_attach(source.get(), nullptr);
}

}  // namespace fw::gtk
