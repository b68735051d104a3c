// The peer of the program's start-up: a bare GTK 3 window with a WebKitGTK 4.1 web view of the
// program's size, loading a small page. It paints and caches as the program's web view does: the
// painting comes from the program's own decision (config/painting, linked in through
// painting_entry.h, reading the same VEY_TEST_PAINTING switch as the automation build), the cache
// model is the program's. Prints the page's first contentful paint as milliseconds since the
// epoch ("painted MS"), then stays open until it is ended, so that its memory can be read.
#include "painting_entry.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>

static const char* page =
    "<!doctype html><html><head><meta charset=utf-8><title>peer</title></head>"
    "<body style=\"font-family:sans-serif\"><h1>A page</h1>"
    "<p>Some text to paint.</p></body></html>";

static const char* paint_query =
    "(() => { const e = performance.getEntriesByName('first-contentful-paint')[0];"
    " return e ? performance.timeOrigin + e.startTime : 0; })()";

static gboolean ask_for_paint(gpointer view);

static void paint_answered(GObject* view, GAsyncResult* result, gpointer unused) {
    (void)unused;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, NULL);
    const double painted = value ? jsc_value_to_double(value) : 0;
    if (value)
        g_object_unref(value);
    if (painted > 0) {
        printf("painted %.3f\n", painted);
        fflush(stdout);
    } else {
        g_timeout_add(10, ask_for_paint, view);
    }
}

static gboolean ask_for_paint(gpointer view) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), paint_query, -1, NULL, NULL, NULL,
                                        paint_answered, NULL);
    return G_SOURCE_REMOVE;
}

static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer unused) {
    (void)unused;
    if (event == WEBKIT_LOAD_FINISHED)
        ask_for_paint(view);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1180, 820);
    webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                       WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSettings* settings = webkit_settings_new();
    if (vey_web_view_paints_on_cpu(getenv("VEY_TEST_PAINTING"))) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    GtkWidget* view = webkit_web_view_new_with_settings(settings);
    g_object_unref(settings);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
