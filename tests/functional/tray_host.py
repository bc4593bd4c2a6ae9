"""A tray host that owns its name on the session bus, as a panel's system tray does
("org.kde.StatusNotifierHost-<pid>"), and registers with the watcher when asked to. Writes
"hosting" to the log file once it owns the name; runs until killed.

Usage: tray_host.py LOG-FILE [register]   (needs Debian's python3-gi)
"""
import os
import sys

from gi.repository import Gio, GLib


def main():
    log_path = sys.argv[1]
    register = len(sys.argv) > 2 and sys.argv[2] == "register"
    name = "org.kde.StatusNotifierHost-%d" % os.getpid()
    loop = GLib.MainLoop()

    def on_name(connection, owned):
        if register:
            connection.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierHost",
                                 GLib.Variant("(s)", (owned,)), None, Gio.DBusCallFlags.NONE, 5000, None)
        with open(log_path, "a") as log_file:
            log_file.write("hosting\n")

    Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, None, on_name,
                     lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
