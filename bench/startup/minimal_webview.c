/* The smallest WebKitGTK program that shows a page: one window, one web view, the URL given as its argument (and,
 * for a loopback test server, the certificate to trust for the URL's host, as the client's test build does). Its
 * profile is the client's: a persistent data and cache folder (under $XDG_DATA_HOME and $XDG_CACHE_HOME) with the
 * cookies in an SQLite file. It prints how long it took from its start to the page's first load-finished and keeps
 * the page loaded until it is ended; closing the window hides it, as the client's close-to-tray does. The start-up
 * benchmark compares the client against it. With MINIMAL_WEBVIEW_ECHO=1 in its environment it also answers every
 * script message of the handler "echo" with the message's own text, the floor of the page-call benchmark. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

// Closing keeps the page loaded and only unmaps the window, like the client's close to the tray.
static gboolean on_delete_event(GtkWidget* window, GdkEvent* event, gpointer user_data) {
  (void)event;
  (void)user_data;
  gtk_widget_hide(window);
  return TRUE;
}

static WebKitWebContext* profile_context(void) {
  gchar* data = g_build_filename(g_get_user_data_dir(), "minimal_webview", "webview-data", NULL);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), "minimal_webview", "webview-cache", NULL);
  gchar* cookies = g_build_filename(data, "cookies.sqlite", NULL);
  g_mkdir_with_parents(data, 0700);
  g_mkdir_with_parents(cache, 0700);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, NULL);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  g_free(cookies);
  g_free(cache);
  g_free(data);
  return context;
}

static gboolean on_echo(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                        gpointer user_data) {
  (void)manager;
  (void)user_data;
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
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
  WebKitWebContext* context = profile_context();
  GtkWidget* view;
  const char* echo = getenv("MINIMAL_WEBVIEW_ECHO");
  if (echo && strcmp(echo, "1") == 0) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", NULL);
    g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), NULL);
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, NULL));
  } else {
    view = webkit_web_view_new_with_context(context);
  }
  if (argc == 3) {
    GError* error = NULL;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[2], &error);
    GUri* uri = g_uri_parse(argv[1], G_URI_FLAGS_NONE, NULL);
    if (!certificate || !uri || !g_uri_get_host(uri)) {
      fprintf(stderr, "cannot trust %s for %s: %s\n", argv[2], argv[1], error ? error->message : "no host");
      return 2;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, g_uri_get_host(uri));
    g_uri_unref(uri);
    g_object_unref(certificate);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), NULL);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
