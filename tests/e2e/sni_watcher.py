"""A minimal StatusNotifierWatcher that is also the (only) StatusNotifierHost.

It owns org.kde.StatusNotifierWatcher on the session bus, accepts item registrations
and forgets items whose bus name goes away, so tray icons can register as they would
with a desktop panel. The driver reads RegisteredStatusNotifierItems and talks to
the items and their menus directly. It exits when its lifetime ends or the bus goes.
"""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_IFACE = "org.kde.StatusNotifierWatcher"
PROPS_IFACE = "org.freedesktop.DBus.Properties"


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, WATCHER_PATH)
        self._bus = bus
        self._items = []
        bus.add_signal_receiver(self._name_owner_changed, signal_name="NameOwnerChanged",
                                dbus_interface="org.freedesktop.DBus", path="/org/freedesktop/DBus")

    def _name_owner_changed(self, name, old_owner, new_owner):
        if new_owner:
            return
        for item in [i for i in self._items if i.split("/", 1)[0] in (name, old_owner)]:
            self._items.remove(item)
            print(f"watcher: item gone {item}", flush=True)
            self.StatusNotifierItemUnregistered(item)

    @dbus.service.method(WATCHER_IFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Items pass either their object path (the sender is the bus name) or a bus name.
        item = f"{sender}{service}" if service.startswith("/") else f"{service}/StatusNotifierItem"
        if item not in self._items:
            self._items.append(item)
            print(f"watcher: item registered {item}", flush=True)
            self.StatusNotifierItemRegistered(item)

    @dbus.service.method(WATCHER_IFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass  # this process is the host

    @dbus.service.signal(WATCHER_IFACE, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER_IFACE, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER_IFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _props(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self._items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        props = self._props()
        if interface != WATCHER_IFACE or name not in props:
            raise dbus.exceptions.DBusException(f"no property {interface}.{name}",
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return props[name]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._props() if interface == WATCHER_IFACE else {}


def main(argv):
    lifetime = float(argv[1]) if len(argv) > 1 else 300
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    bus.call_on_disconnection(lambda _conn: loop.quit())
    watcher = Watcher(bus)
    reply = bus.request_name(WATCHER_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print(f"watcher: could not own {WATCHER_NAME} (reply {reply})", file=sys.stderr, flush=True)
        return 1
    watcher.StatusNotifierHostRegistered()
    print("watcher: ready", flush=True)
    GLib.timeout_add(int(lifetime * 1000), loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
