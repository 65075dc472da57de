/* The smallest WebKitGTK program that shows a page: one window, one web view, the URL given as its argument (and,
 * for a loopback test server, the certificate to trust for the URL's host, as the client's test build does). It
 * prints how long it took from its start to the page's first load-finished and keeps showing the page until it is
 * ended, as the desktop client does; the start-up benchmark compares the client against it. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static struct timespec started;

static double milliseconds_since(const struct timespec* from) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - from->tv_sec) * 1000.0 + (double)(now.tv_nsec - from->tv_nsec) / 1e6;
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
  (void)user_data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("load-finished %.1f ms %s\n", milliseconds_since(&started), webkit_web_view_get_uri(view));
  fflush(stdout);
}

static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                               gpointer user_data) {
  (void)view;
  (void)event;
  (void)user_data;
  fprintf(stderr, "load failed: %s: %s\n", uri, error->message);
  exit(1);
}

int main(int argc, char** argv) {
  clock_gettime(CLOCK_MONOTONIC, &started);
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: %s URL [CERTIFICATE.pem]\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  GtkWidget* view = webkit_web_view_new();
  if (argc == 3) {
    GError* error = NULL;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[2], &error);
    GUri* uri = g_uri_parse(argv[1], G_URI_FLAGS_NONE, NULL);
    if (!certificate || !uri || !g_uri_get_host(uri)) {
      fprintf(stderr, "cannot trust %s for %s: %s\n", argv[2], argv[1], error ? error->message : "no host");
      return 2;
    }
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)), certificate,
                                                      g_uri_get_host(uri));
    g_uri_unref(uri);
    g_object_unref(certificate);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
