// The baseline of the live-match figure: the plainest WebKitGTK program that does the job of a
// live match. Our two windows as we make them (the main window painted on the CPU, the
// transparent always-on-top overlay accelerated and shown, one web process for both), each
// with a plain page; twice a second both pages get a snapshot like ours, as an argument of a
// script call, and set the text of the match's figures that changed. The figures change once
// a second, as the fake game's do.
// Usage: bare_live

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

// Keeps the last text written per element id in shown, so a snapshot touches the DOM only where a
// figure's text differs. Each key of figures must be an id in figures_markup, since the lookup
// result is used unchecked. CS per minute divides by gameTime, which snapshot() starts at 60, so
// the divisor is never zero: 30 CS at gameTime 180 gives 30 / 3, shown as 10.0, and the time as
// 3:00.
constexpr const char* figures_script = R"(
<script>
const shown = {};
window.applySnapshot = (text) => {
  const live = JSON.parse(text).live;
  const figures = {
    champion: live.championName,
    level: String(live.level),
    kda: `${live.kills} / ${live.deaths} / ${live.assists}`,
    cs: (live.cs / (live.gameTime / 60)).toFixed(1),
    gold: Math.round(live.gold).toLocaleString("en-US"),
    vision: String(live.vision),
    time: `${Math.floor(live.gameTime / 60)}:${String(Math.floor(live.gameTime % 60)).padStart(2, "0")}`,
    health: `${Math.round(live.health)} / ${Math.round(live.maxHealth)}`,
  };
  for (const [id, value] of Object.entries(figures)) {
    if (shown[id] === value) continue;
    shown[id] = value;
    document.getElementById(id).textContent = value;
  }
};
</script>)";

// The ids are the ones applySnapshot writes to. The dashes stay until the first snapshot reaches
// the page.
constexpr const char* figures_markup = R"(
<div class="card">
  <h2 id="champion">-</h2>
  <p>Level <span id="level">-</span> &middot; <span id="time">-</span></p>
  <dl>
    <dt>K / D / A</dt><dd id="kda">-</dd>
    <dt>CS / min</dt><dd id="cs">-</dd>
    <dt>Gold</dt><dd id="gold">-</dd>
    <dt>Vision</dt><dd id="vision">-</dd>
    <dt>Health</dt><dd id="health">-</dd>
  </dl>
</div>)";

// Builds the whole document for either window. The overlay's html and body stay transparent so
// that only the card is painted; this also needs the clear view background and the RGBA visual set
// in window_with_page.
std::string page(bool overlay) {
    std::string style = overlay ? "html, body { background: transparent; margin: 0; }"
                                  ".card { margin: 8px; padding: 12px; border-radius: 12px;"
                                  " background: rgba(16, 20, 24, 0.94); color: #e8e6e3; }"
                                : "body { background: #0a0c0d; color: #e8e6e3; margin: 24px; }"
                                  ".card { width: 320px; padding: 12px; border-radius: 12px;"
                                  " background: #161a1e; }";
    // The script can stand in the head, before the elements exist, because applySnapshot looks
    // them up only when it is called.
    return "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
           "body { font: 14px sans-serif; } dl { display: grid; grid-template-columns: auto auto; "
           "}" +
           style + "</style>" + figures_script + "</head><body>" +
           (overlay ? "" : "<h1>Overview</h1>") + figures_markup + "</body></html>";
}

// A snapshot of our form and size, with the fake game's figures at `s` seconds into the match.
std::string snapshot(unsigned revision, unsigned s) {
    // The filled-in text is under a thousand characters. If members are added, keep it below this
    // size: snprintf would cut the text short, and JSON.parse in the page would throw on it.
    char text[1536];
    // The divisions are on whole numbers, so most figures move in steps. At s = 95: level 2, kills
    // 1, cs 23, gold 832.5, vision 2.25, gameTime 155 and health 600 - 5 * 5 = 575. Health falls
    // to 455 at the end of each 30 s round and then starts again at 600, so the unsigned
    // subtraction cannot wrap.
    std::snprintf(
        text, sizeof text,
        R"({"revision":%u,"preferences":{"opacity":0.94,"scale":1.0,"showStats":true,)"
        R"("showBuild":true,"showLogo":true,"autoShow":true,"autoRunes":true,"autoSpells":true,)"
        R"("followChampion":true,"minimizeToTray":false,"closeBehavior":"ask","championId":222,)"
        R"("queueId":420,"position":"BOTTOM","hotkeys":{"toggle":"CommandOrControl+Shift+O",)"
        R"("edit":"CommandOrControl+Shift+E","augments":"CommandOrControl+Shift+A"}},)"
        R"("connection":"live","live":{"riotId":"Bench#EUW","championName":"Jinx",)"
        R"("championKey":"Jinx","position":"BOTTOM","mapNumber":11,"level":%u,"kills":%u,)"
        R"("deaths":0,"assists":0,"cs":%u,"gold":%.1f,"vision":%.2f,"gameTime":%u.0,)"
        R"("gameMode":"CLASSIC","health":%u.0,"maxHealth":600.0},"client":{"connected":false,)"
        R"("phase":"","queueId":0,"gameMode":"","mapId":0,"selection":null},)"
        R"("augmentChoices":[],"preview":false,"referencePinned":false,"visible":true,)"
        R"("editing":false,"shortcutError":false,"settingsError":false})",
        revision, 1 + s / 60, s / 90, s / 4, 500.0 + 3.5 * s, 0.25 * (s / 10), 60 + s,
        600 - (s % 30) * 5);
    return text;
}

// Shared by main, which fills it, and tick, which reads it and raises the revision. The view
// pointers hold no reference of their own: the views belong to their windows.
struct Views {
    WebKitWebView* main = nullptr;
    WebKitWebView* overlay = nullptr;
    gint64 start = 0;
    unsigned revision = 0;
};

// Hands the text over as the script variable payload, so it needs no quoting or escaping. The
// window.applySnapshot test drops snapshots that arrive before the page has defined it. No
// callback is given, so neither a result nor an error comes back.
void deliver(WebKitWebView* view, const std::string& text) {
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(text.c_str()));
    webkit_web_view_call_async_javascript_function(
        view, "if (window.applySnapshot) applySnapshot(payload);", -1,
        g_variant_builder_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean tick(gpointer data) {
    auto& views = *static_cast<Views*>(data);
    // Whole seconds come from the clock, not from a count of ticks, so late ticks do not slow the
    // match down. With two ticks a second, the second one usually carries the same figures under a
    // new revision, and the pages then write nothing.
    const auto s = static_cast<unsigned>((g_get_monotonic_time() - views.start) / G_USEC_PER_SEC);
    const std::string text = snapshot(++views.revision, s);
    deliver(views.main, text);
    deliver(views.overlay, text);
    return G_SOURCE_CONTINUE;
}

// Returns the window still hidden, with the web view as its only child; main relies on that to
// fetch the view with gtk_bin_get_child. A non-null related view makes the new one share its web
// process.
GtkWidget* window_with_page(const char* title, int width, int height, bool overlay,
                            WebKitWebView* related) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    if (overlay) {
        // The visual has to be chosen before the window is realized. Without an RGBA visual on the
        // screen the window keeps its default one.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, visual);
        gtk_widget_set_app_paintable(window, TRUE);
    }
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(
        settings, overlay ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                          : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The related view can only be given at construction, hence g_object_new. Passing the settings
    // as well keeps the acceleration policy separate for each view.
    GtkWidget* view =
        related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                          settings, nullptr))
                : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    g_object_unref(settings);
    // 10, 12, 13 is the #0a0c0d of the main page's body, so the view has the page's colour before
    // the page is painted.
    const GdkRGBA background =
        overlay ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{10 / 255.0, 12 / 255.0, 13 / 255.0, 1};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page(overlay).c_str(), "bare://live/");
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    Views views;
    // The main window comes first because the overlay needs its view as the related one.
    GtkWidget* main_window = window_with_page("Bare Live Window", 1120, 730, false, nullptr);
    views.main = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(main_window)));
    gtk_window_set_position(GTK_WINDOW(main_window), GTK_WIN_POS_CENTER);
    g_signal_connect(main_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* overlay = window_with_page("Bare Live Overlay", 360, 410, true, views.main);
    views.overlay = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(overlay)));
    gtk_window_move(GTK_WINDOW(overlay), 32, 100);
    gtk_window_set_keep_above(GTK_WINDOW(overlay), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(overlay), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(overlay), TRUE);
    gtk_window_set_accept_focus(GTK_WINDOW(overlay), FALSE);

    gtk_widget_show(main_window);
    gtk_widget_show(overlay);
    // Set before the timer is added, since tick measures from it. The first tick comes about 500
    // ms later with s = 0, which is gameTime 60.
    views.start = g_get_monotonic_time();
    // The timer keeps a pointer to a local of main; that holds because gtk_main runs inside main's
    // scope.
    g_timeout_add(500, tick, &views);
    gtk_main();
    return 0;
}
