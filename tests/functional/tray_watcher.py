"""A small StatusNotifierWatcher with a host, as a desktop's panel would run it.

Owns org.kde.StatusNotifierWatcher on the session bus and appends "registered <service>" to the
log file for every item that registers. Runs until killed. As it comes it says a host is there,
whatever registers or leaves, and says nothing of hosts, as KDE Plasma's watcher does. "telling"
makes it a watcher as other desktops run: it counts the hosts that register, says when one
registers ("host <service>" in the log) and when one's name leaves ("host-left <service>"), and
says a host is there only while one is; "telling-hosted" does the same with a host of its own
that owns no name from the start (a panel that is watcher and host in one). Each question
whether a host is there is logged as "asked".

Usage: tray_watcher.py LOG-FILE [telling|telling-hosted]   (needs Debian's python3-gi)
"""
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""

items = []
hosts = {}  # service: the id of the watch on its name


def main():
    log_path = sys.argv[1]
    mode = sys.argv[2] if len(sys.argv) > 2 else ""
    telling = mode.startswith("telling")
    own_host = mode == "telling-hosted"
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    loop = GLib.MainLoop()

    def log(line):
        with open(log_path, "a") as log_file:
            log_file.write(line + "\n")

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            items.append(service)
            log("registered " + service)
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service,)))
        elif method == "RegisterStatusNotifierHost" and telling:
            service = parameters.unpack()[0]
            if service not in hosts:
                hosts[service] = Gio.bus_watch_name_on_connection(
                    connection, service, Gio.BusNameWatcherFlags.NONE, None,
                    lambda connection, name: host_left(connection, name))
                log("host " + service)
                connection.emit_signal(None, path, interface, "StatusNotifierHostRegistered", None)
        invocation.return_value(None)

    def host_left(connection, service):
        if service in hosts:
            Gio.bus_unwatch_name(hosts.pop(service))
            log("host-left " + service)
            connection.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                   "StatusNotifierHostUnregistered", None)

    def on_property(connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            log("asked")
            return GLib.Variant("b", not telling or own_host or bool(hosts))
        return GLib.Variant("i", 0)

    def on_bus(connection, name):
        connection.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_property, None)

    def on_name(connection, name):
        log("watching")

    Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                     on_bus, on_name, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
