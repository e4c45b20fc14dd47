#!/usr/bin/python3
"""The tape road of the real main window, walked over the accessibility bus as a user would.

A simulated Arvid installation holds a tape made of two generated WAV files. "Ленты" opens the
tape browser over the tape list; ОК picks the tape, a double click on each file gathers it into
the lower list, "Выход" hands the list over, and the play list shows the files as tape rows.
Off ends the program.

Usage: tape_road_e2e.py LUMBRA_PROGRAM WORK_FOLDER ARVID_TAPE_PROGRAM
Runs under a display, a session bus and an XDG_RUNTIME_DIR of its own (run-main-window-e2e).
"""
import os
import shutil
import subprocess
import sys

import main_window_e2e as e2e
from main_window_e2e import Failure, find, top_level, wait_for

TRACKS = ["Первая песня", "Вторая"]


def make_tape(work, arvid_tape):
    folder = f"{work}/tape"
    os.makedirs(folder)
    for index, name in enumerate(TRACKS):
        subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", f"{folder}/{name}.wav",
                        "synth", "1", "sine", str(220 * (index + 2)), "gain", "-20"], check=True)
    env = dict(os.environ, LUMBRA_REGISTRY=f"{work}/registry.reg")
    for command in (["install", f"{work}/arvid"],
                    ["make", "Jazz", folder, "--description", "Джаз"]):
        subprocess.run([arvid_tape] + command, env=env, check=True, stdout=subprocess.DEVNULL)


def named(root, name):
    """A row of a tree by its text, whatever role the toolkit gives it."""
    return e2e.pyatspi.findDescendant(root, lambda node: node.name == name)


def double_click(control):
    box = control.queryComponent().getExtents(e2e.pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "--repeat", "2", "--delay", "80", "1"],
                   check=True)


def gather_tape_files(bus, application, window):
    e2e.press_when_enabled(bus, find(window, "push button", "Ленты"))
    tape_list = wait_for("the tape list",
                         lambda: find(application, "table", "Список лент", showing=True))
    grid = tape_list.queryTable()
    wait_for("the tape Jazz in the tape list",
             lambda: grid.nRows == 1 and grid.getAccessibleAt(0, 0).name == "Jazz" and
             grid.getAccessibleAt(0, 1).name == "Джаз")
    e2e.press_when_enabled(bus, find(application, "push button", "ОК", showing=True))
    tree = wait_for("the tape's tree",
                    lambda: find(application, "tree", "Папки и файлы ленты", showing=True))
    for name in TRACKS:
        item = wait_for(f"{name} in the tree", lambda: named(tree, f"{name}.wav"))
        double_click(item)
    lower = find(application, "tree", "Выбранные файлы", showing=True)
    wait_for("both files in the lower list",
             lambda: named(lower, f"\\{TRACKS[-1]}.wav") is not None)
    e2e.press_when_enabled(bus, find(application, "push button", "Выход", showing=True))


def check_tape_rows(table):
    names = e2e.column_of(table, "Название")
    carriers = e2e.column_of(table, "Носитель")
    try:
        wait_for("the tape rows in the play list",
                 lambda: e2e.cell_texts(table, names) == TRACKS and
                 e2e.cell_texts(table, carriers) == ["Лента"] * len(TRACKS))
    except Failure as failure:
        raise Failure(f"{failure}: the names are {e2e.cell_texts(table, names)}")


def run(program, work, arvid_tape):
    os.makedirs(f"{work}/temp")
    e2e.write_hive(f"{work}/registry.reg", shutil.which("mpv"), f"{work}/temp")
    make_tape(work, arvid_tape)
    socket_path = f"{os.environ['XDG_RUNTIME_DIR']}/lumbra/player.sock"
    lumbra = e2e.start_lumbra(program, work)
    application = None
    try:
        bus = e2e.Bus()
        application = wait_for("Lumbra on the accessibility bus",
                               lambda: e2e.application_of(lumbra.pid))
        window = wait_for("the main window", lambda: top_level(application, "frame"))
        table = find(window, "table", "Список воспроизведения")
        gather_tape_files(bus, application, window)
        check_tape_rows(table)
        e2e.check_off(bus, window, lumbra, socket_path)
        boxes = e2e.read_boxes(work)
        if boxes:
            raise Failure(f"message boxes were shown: {boxes}")
    except Failure as failure:
        if lumbra.poll() is None and application is not None:
            failure.args = (failure.args[0] + "\n--- the windows\n" +
                            e2e.describe_windows(application),)
        raise
    finally:
        e2e.end_what_is_left(lumbra, socket_path)


def main():
    program, work, arvid_tape = sys.argv[1:4]
    return e2e.report(work, lambda: run(program, work, arvid_tape),
                      "passed: tape files gathered in the browser joined the play list as tape rows")


if __name__ == "__main__":
    sys.exit(main())
