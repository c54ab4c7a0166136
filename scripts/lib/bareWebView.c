// The floor of the start-up benchmark: one GTK 3 window with one WebKitGTK 4.1 view that loads a
// one-line page, nothing else. With the first argument "cpu" it draws as the shell does where GL
// would run on the CPU: WebKit's CPU painting and no GL compositing. A second argument names an HTML
// file to show instead of the one-line page.
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    const gboolean cpu = argc > 1 && strcmp(argv[1], "cpu") == 0;
    if (cpu) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 1);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare web view");
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new();
    if (cpu) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gchar* page = NULL;
    if (argc > 2 && !g_file_get_contents(argv[2], &page, NULL, NULL)) return 1;
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page != NULL ? page : "<p>A bare web view.</p>", NULL);
    g_free(page);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
