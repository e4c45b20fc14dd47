#!/usr/bin/python3
"""The real main window, driven over the accessibility bus as a user would drive it.

Lumbra starts on a hive of its own that names mpv as the player. Three generated WAV files are
added through the disk-file dialog, Play plays the first row through a silent mpv, and Off ends
the program, which must leave no player of its own behind.

Usage: main_window_e2e.py LUMBRA_PROGRAM WORK_FOLDER
Runs under a display, a session bus and an XDG_RUNTIME_DIR of its own (run-main-window-e2e).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

HANG_GUARD_S = 60  # a step that has not happened by then never will
POLL_S = 0.1
TRACKS = ["Первая песня", "Вторая", "Третья"]
TRACK_SECONDS = 120  # long enough that the checks and Off come while the first one still plays


class Failure(Exception):
    pass


def wait_for(what, probe):
    """Polls probe until it returns something true; fails after the hang guard."""
    deadline = time.monotonic() + HANG_GUARD_S
    last_error = None
    while time.monotonic() < deadline:
        try:
            result = probe()
            if result:
                return result
        except GLib.Error as error:  # an object that went away between two polls
            last_error = error
        time.sleep(POLL_S)
    raise Failure(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))


# --- the sample files and the hive


def make_tracks(folder):
    os.makedirs(folder)
    for index, name in enumerate(TRACKS):
        subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", f"{folder}/{name}.wav",
                        "synth", str(TRACK_SECONDS), "sine", str(220 * (index + 2)), "gain", "-20"],
                       check=True)


def write_hive(path, player, temp_folder):
    def text(value):
        return value.replace("\\", "\\\\").replace('"', '\\"')

    lines = ["Windows Registry Editor Version 5.00", "",
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane\\Lumbra\\0.7b]",
             f'"WinAmp"="{text(player)}"',
             f'"Temp"="{text(temp_folder)}/"',
             '"ReadAhead"=dword:00000003',
             '"ShowAll"=hex:01',
             '"RunString"=hex:01', ""]
    with open(path, "w", encoding="utf-8", newline="\r\n") as hive:
        hive.write("\n".join(lines) + "\n")


# --- the program


def start_lumbra(program, work):
    env = dict(os.environ)
    env.update({
        "LUMBRA_REGISTRY": f"{work}/registry.reg",
        "XDG_STATE_HOME": f"{work}/state",
        "LUMBRA_PLAYER_ARGS": "--ao=null --vo=null",
        "LUMBRA_MSGBOX_LOG": f"{work}/boxes.log",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_QPA_PLATFORM": "xcb",  # the window must be on the display the bus describes
        "QT_QPA_PLATFORMTHEME": "",  # Qt's own file dialog, whatever desktop the user has
        "XDG_CONFIG_HOME": f"{work}/config",  # the file dialog keeps its history there
        "XDG_CACHE_HOME": f"{work}/cache",  # the index of every tape's files
        "XDG_STATE_HOME": f"{work}/state",  # the window's size and widened columns
    })
    log = open(f"{work}/lumbra.log", "wb")
    # The player inherits the program's output: a file, so a player left behind cannot hold the
    # test runner's pipe open.
    return subprocess.Popen([program], cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)


def players_of(socket_path):
    """Process ids of the players listening on this run's socket."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                words = cmdline.read().split(b"\0")
        except OSError:
            continue
        if f"--input-ipc-server={socket_path}".encode() in words:
            found.append(int(entry))
    return found


# --- the accessibility bus


class Bus:
    """Presses controls without waiting for an answer.

    Qt answers a press of a tool button only after its click handler returns, and Lumbra's
    handlers of the disk-file button and of Off return only when the dialog has closed or the
    program has gone. So a press is sent as a message that expects no reply, and the test
    watches the window for its effect instead.
    """

    def __init__(self):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                  None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None)
        self.connection = Gio.DBusConnection.new_for_address_sync(
            reply.unpack()[0],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def press(self, control):
        action = control.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            raise Failure(f"{control.name!r} cannot be pressed (actions {names})")
        message = Gio.DBusMessage.new_method_call(control.app.bus_name, control.path,
                                                  "org.a11y.atspi.Action", "DoAction")
        message.set_body(GLib.Variant("(i)", (names.index("Press"),)))
        message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        self.connection.send_message(message, Gio.DBusSendMessageFlags.NONE)
        self.connection.flush_sync(None)


def click(control):
    """A real click, for a toggle button: its only accessible action toggles it without a click."""
    wait_for(f"{control.name!r} to be enabled", lambda: enabled(control))
    box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def find(root, role, name=None, **states):
    def matches(node):
        if node.getRoleName() != role or (name is not None and node.name != name):
            return False
        have = node.getState()
        return all(have.contains(getattr(pyatspi, "STATE_" + state.upper())) == wanted
                   for state, wanted in states.items())

    return pyatspi.findDescendant(root, matches)


def top_level(application, role):
    """The showing window of that role: a dialog that is closed stays on the bus, hidden."""
    for index in range(application.childCount):
        child = application.getChildAtIndex(index)
        if (child is not None and child.getRoleName() == role and
                child.getState().contains(pyatspi.STATE_SHOWING)):
            return child
    return None


def enabled(control):
    return control if control.getState().contains(pyatspi.STATE_ENABLED) else None


def press_when_enabled(bus, control):
    wait_for(f"{control.name!r} to be enabled", lambda: enabled(control))
    bus.press(control)


def cell_texts(table, column):
    grid = table.queryTable()
    return [grid.getAccessibleAt(row, column).name for row in range(grid.nRows)]


def column_of(table, header):
    grid = table.queryTable()
    for column in range(grid.nColumns):
        if grid.getColumnHeader(column).name == header:
            return column
    raise Failure(f"the play list has no column {header!r}")


# --- the steps


def add_files_through_dialog(bus, application, window, folder):
    press_when_enabled(bus, find(window, "push button", "Диски"))
    dialog = wait_for("the disk-file dialog", lambda: top_level(application, "dialog"))
    name_field = wait_for("the file-name field",
                          lambda: find(dialog, "text", showing=True, editable=True))
    # Whole paths, as the dialog opens in another folder. (Typing the folder first and the names
    # after it made Qt's dialog drop one of the files here.)
    name_field.queryEditableText().setTextContents(
        " ".join(f'"{folder}/{name}.wav"' for name in TRACKS))
    press_when_enabled(bus, find(dialog, "push button", "Открыть"))
    wait_for("the dialog to close", lambda: top_level(application, "dialog") is None)


def check_rows(table):
    """Returns the first row's file name, which the status line shows while that row plays (the
    sample's WAV files carry no tags)."""
    names = column_of(table, "Название")
    try:
        wait_for("three rows in the play list",
                 lambda: sorted(cell_texts(table, names)) == sorted(TRACKS) or None)
    except Failure as failure:
        raise Failure(f"{failure}: the names are {cell_texts(table, names)}")
    return (cell_texts(table, names)[0] + "." +
            cell_texts(table, column_of(table, "Тип"))[0])


def check_play(window, led, first_path):
    click(find(window, "check box", "Воспроизвести"))
    status = find(window, "status bar")
    # "length / position" as the player reports them: a position past 0:00 means it plays.
    times = re.compile(r"(\d+:\d\d) / (\d+):(\d\d)")
    length = f"{TRACK_SECONDS // 60}:{TRACK_SECONDS % 60:02}"

    def playing():
        shown = times.search(status.name)
        return (first_path in status.name and shown and shown[1] == length and
                (int(shown[2]), int(shown[3])) > (0, 0))

    try:
        wait_for(f"the status line to show a track of {first_path} playing", playing)
    except Failure as failure:
        raise Failure(f"{failure}; it shows {status.name!r}")
    if led.name != "001:003":
        raise Failure(f"the counter shows {led.name!r} while row 1 of 3 plays")


def check_off(bus, window, lumbra, socket_path):
    press_when_enabled(bus, find(window, "push button", "Выключить"))
    try:
        code = lumbra.wait(HANG_GUARD_S)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after Off")
    if code != 0:
        raise Failure(f"the program ended with code {code}")
    wait_for("the player to be gone", lambda: not players_of(socket_path))


def run(program, work):
    tracks = f"{work}/tracks"
    make_tracks(tracks)
    os.makedirs(f"{work}/temp")
    write_hive(f"{work}/registry.reg", shutil.which("mpv"), f"{work}/temp")
    socket_path = f"{os.environ['XDG_RUNTIME_DIR']}/lumbra/player.sock"
    lumbra = start_lumbra(program, work)
    application = None
    try:
        bus = Bus()
        application = wait_for("Lumbra on the accessibility bus",
                               lambda: application_of(lumbra.pid))
        window = wait_for("the main window", lambda: top_level(application, "frame"))
        table = find(window, "table", "Список воспроизведения")
        led = pyatspi.findDescendant(
            window, lambda node: node.description == "Номер строки и число строк")
        boxes_at_start = read_boxes(work)

        add_files_through_dialog(bus, application, window, tracks)
        first_path = check_rows(table)
        check_play(window, led, first_path)
        check_off(bus, window, lumbra, socket_path)

        new_boxes = read_boxes(work)[len(boxes_at_start):]
        if new_boxes:
            raise Failure(f"message boxes were shown: {new_boxes}")
    except Failure as failure:
        if lumbra.poll() is None and application is not None:
            failure.args = (failure.args[0] + "\n--- the windows\n" + describe_windows(application),)
        raise
    finally:
        end_what_is_left(lumbra, socket_path)


def read_boxes(work):
    try:
        with open(f"{work}/boxes.log", encoding="utf-8") as log:
            return log.read().splitlines()
    except FileNotFoundError:
        return []


def describe_windows(application):
    """The showing controls of every window, to tell where a failed step stopped."""
    lines = []

    def describe(node, depth):
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            return
        lines.append("  " * depth + f"[{node.getRoleName()}] {node.name!r}")
        if node.getRoleName() not in ("table", "tree", "list"):
            for index in range(node.childCount):
                child = node.getChildAtIndex(index)
                if child is not None:
                    describe(child, depth + 1)

    for index in range(application.childCount):
        describe(application.getChildAtIndex(index), 0)
    return "\n".join(lines)


def end_what_is_left(lumbra, socket_path):
    if lumbra.poll() is None:
        lumbra.kill()
        lumbra.wait()
    for pid in players_of(socket_path):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:  # it ended meanwhile
            pass


def report(work, run_test, passed):
    """Runs the test; a failure is told with Lumbra's output and its message boxes."""
    try:
        run_test()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        with open(f"{work}/lumbra.log", errors="replace") as log:
            sys.stderr.write("--- Lumbra's output\n" + log.read())
        sys.stderr.write("--- message boxes\n" + "\n".join(read_boxes(work)) + "\n")
        return 1
    print(passed)
    return 0


def main():
    program, work = sys.argv[1:3]
    return report(work, lambda: run(program, work),
                  "passed: files added through the dialog, played, and Off ended the program")


if __name__ == "__main__":
    sys.exit(main())
