// GNOME Shell tells ordinary programs no window's place. This tells Orvak, and Orvak alone, the
// frame of the window in front, and tells it again whenever the window moves, changes size or
// another window comes in front: a signal addressed to the one connection that owns Orvak's name
// on the session bus, never broadcast, and only once the process behind that connection is seen to
// run Orvak (by its executable's name): another program holding the name hears nothing. What it tells is the window's process, whether it is a
// Wayland client, its frame and its buffer (the frame with the shadow a client draws round it),
// in the screen's logical pixels; never a title or any content.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const ORVAK_NAME = 'app.orvak.Orvak.WindowPlaces';
const ORVAK_PATH = '/app/orvak/WindowPlaces';
const ORVAK_INTERFACE = 'app.orvak.WindowPlaces';
// A window dragged moves every frame: news is gathered this long and told once.
const GATHER_MS = 20;
// The names Orvak's executables go by (the program and its developer workbench), unless the
// extension's metadata lists them ("orvak-executables"). A name proves little against a program of
// the same user set on it; what keeps the name Orvak's is that Orvak never lets it be taken over.
const ORVAK_EXECUTABLES = ['orvak', 'orvak-dev', 'orvak-dev-full'];

// The file name of a process's executable, as /proc tells it; '' when it cannot be read. A file
// replaced while it runs (an upgrade) reads with " (deleted)" after its path.
function programOf(pid) {
    try {
        const exe = GLib.file_read_link(`/proc/${pid}/exe`).replace(/ \(deleted\)$/, '');
        return GLib.path_get_basename(exe);
    } catch (e) {
        return '';
    }
}

export default class WindowPlaces extends Extension {
    enable() {
        this._owner = null;
        this._executables = this.metadata['orvak-executables'] ?? ORVAK_EXECUTABLES;
        this._window = null;
        this._windowSignals = [];
        this._pending = 0;
        this._focusSignal = global.display.connect('notify::focus-window', () => this._follow());
        this._watch = Gio.bus_watch_name(Gio.BusType.SESSION, ORVAK_NAME, Gio.BusNameWatcherFlags.NONE,
            (_connection, _name, owner) => {
                this._owner = null;
                this._check(owner);
            },
            () => {
                this._owner = null;
                this._checking = null;
            });
        this._follow();
    }

    disable() {
        Gio.bus_unwatch_name(this._watch);
        global.display.disconnect(this._focusSignal);
        this._unfollow();
        if (this._pending)
            GLib.source_remove(this._pending);
        this._pending = 0;
        this._owner = null;
        this._checking = null;
    }

    // Tells `owner` from now on once its process is seen to run Orvak; otherwise says who holds the
    // name in the shell's log, and tells nobody.
    _check(owner) {
        this._checking = owner;
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixProcessID', new GLib.Variant('(s)', [owner]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                let pid = 0;
                try {
                    [pid] = connection.call_finish(result).deepUnpack();
                } catch (e) {
                    return;
                }
                // The name changed hands again meanwhile: the newer check decides.
                if (this._checking !== owner)
                    return;
                this._checking = null;
                const program = programOf(pid);
                if (!this._executables.includes(program)) {
                    console.warn(`${this.uuid}: ${ORVAK_NAME} is held by process ${pid} (${program || 'unknown'}), ` +
                        'which is not Orvak: nothing is told to it');
                    return;
                }
                this._owner = owner;
                this._schedule();
            });
    }

    _follow() {
        this._unfollow();
        const window = global.display.focus_window;
        if (window) {
            this._window = window;
            for (const signal of ['position-changed', 'size-changed'])
                this._windowSignals.push(window.connect(signal, () => this._schedule()));
            this._windowSignals.push(window.connect('unmanaged', () => {
                this._unfollow();
                this._schedule();
            }));
        }
        this._schedule();
    }

    _unfollow() {
        if (this._window) {
            for (const id of this._windowSignals)
                this._window.disconnect(id);
        }
        this._windowSignals = [];
        this._window = null;
    }

    _schedule() {
        if (this._pending || !this._owner)
            return;
        this._pending = GLib.timeout_add(GLib.PRIORITY_DEFAULT, GATHER_MS, () => {
            this._pending = 0;
            this._tell();
            return GLib.SOURCE_REMOVE;
        });
    }

    _tell() {
        if (!this._owner)
            return;
        const window = this._window;
        let place = [0, false, 0, 0, 0, 0, 0, 0, 0, 0];
        if (window) {
            const frame = window.get_frame_rect();
            const buffer = window.get_buffer_rect();
            place = [window.get_pid(), window.get_client_type() === Meta.WindowClientType.WAYLAND,
                frame.x, frame.y, frame.width, frame.height, buffer.x, buffer.y, buffer.width, buffer.height];
        }
        try {
            Gio.DBus.session.emit_signal(this._owner, ORVAK_PATH, ORVAK_INTERFACE, 'FrontWindow',
                new GLib.Variant('(ibiiiiiiii)', place));
        } catch (e) {
            // Orvak went away between its name's last news and now: the watch tells when it is back.
            this._owner = null;
        }
    }
}
