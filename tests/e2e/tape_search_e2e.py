#!/usr/bin/python3
"""The search over every tape in the real main window, over the accessibility bus as a user would.

A simulated Arvid installation holds two tapes of generated WAV files. "Искать на всех лентах"
in the menu "Файлы" opens the search window; a word typed into "Искать" fills "Найденные файлы"
once typing pauses, a word of a tape's description finds that tape's files, "Добавить в список"
adds the chosen ones as tape rows, and "Закрыть" closes the window. Off ends the program.

Usage: tape_search_e2e.py LUMBRA_PROGRAM WORK_FOLDER ARVID_TAPE_PROGRAM
Runs under a display, a session bus and an XDG_RUNTIME_DIR of its own (run-main-window-e2e).
"""
import glob
import os
import shutil
import subprocess
import sys

import main_window_e2e as e2e
from main_window_e2e import Failure, find, top_level, wait_for

TAPES = {"Jazz": ("Джаз на ночь", ["Первая песня", "Вторая"]), "Rock": ("Рок", ["Третья песня"])}


def make_tapes(work, arvid_tape):
    env = dict(os.environ, LUMBRA_REGISTRY=f"{work}/registry.reg")
    subprocess.run([arvid_tape, "install", f"{work}/arvid"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    for tape, (description, tracks) in TAPES.items():
        folder = f"{work}/{tape}"
        os.makedirs(folder)
        for index, name in enumerate(tracks):
            subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", f"{folder}/{name}.wav",
                            "synth", "1", "sine", str(220 * (index + 2)), "gain", "-20"],
                           check=True)
        subprocess.run([arvid_tape, "make", tape, folder, "--description", description],
                       env=env, check=True, stdout=subprocess.DEVNULL)


def open_search_window(bus, application, window):
    item = wait_for("the menu item", lambda: find(window, "menu item", "Искать на всех лентах"))
    e2e.press_when_enabled(bus, item)
    return wait_for("the search window",
                    lambda: find(application, "dialog", "Поиск по всем лентам", showing=True))


def rows_of(table):
    grid = table.queryTable()
    return [grid.getAccessibleAt(row, 0).name for row in range(grid.nRows)]


def search(dialog, query, expected):
    field = find(dialog, "text", "Искать")
    field.queryEditableText().setTextContents(query)
    table = find(dialog, "table", "Найденные файлы")
    try:
        wait_for(f"the files found for {query!r}", lambda: sorted(rows_of(table)) == expected)
    except Failure as failure:
        raise Failure(f"{failure}: the table shows {rows_of(table)}")
    return table


def check_status(dialog, text):
    wait_for(f"the status {text!r}", lambda: find(dialog, "label", text))


def add_all(bus, dialog, table):
    grid = table.queryTable()
    for row in range(grid.nRows):
        grid.addRowSelection(row)
    wait_for("every row selected", lambda: grid.nSelectedRows == grid.nRows)
    e2e.press_when_enabled(bus, find(dialog, "push button", "Добавить в список"))


def check_tape_rows(play_list, names, tape):
    name_column = e2e.column_of(play_list, "Название")
    carriers = e2e.column_of(play_list, "Носитель")
    try:
        wait_for("the tape rows in the play list",
                 lambda: sorted(e2e.cell_texts(play_list, name_column)) == sorted(names) and
                 e2e.cell_texts(play_list, carriers) == ["Лента"] * len(names))
    except Failure as failure:
        raise Failure(f"{failure}: the names are {e2e.cell_texts(play_list, name_column)}")


def run(program, work, arvid_tape):
    os.makedirs(f"{work}/temp")
    e2e.write_hive(f"{work}/registry.reg", shutil.which("mpv"), f"{work}/temp")
    make_tapes(work, arvid_tape)
    socket_path = f"{os.environ['XDG_RUNTIME_DIR']}/lumbra/player.sock"
    lumbra = e2e.start_lumbra(program, work)
    application = None
    try:
        bus = e2e.Bus()
        application = wait_for("Lumbra on the accessibility bus",
                               lambda: e2e.application_of(lumbra.pid))
        window = wait_for("the main window", lambda: top_level(application, "frame"))
        play_list = find(window, "table", "Список воспроизведения")
        dialog = open_search_window(bus, application, window)
        search(dialog, "песня", ["Первая песня.wav", "Третья песня.wav"])
        check_status(dialog, "Найдено файлов: 2. Просмотрено лент: 2.")
        table = search(dialog, "НОЧЬ", ["Вторая.wav", "Первая песня.wav"])
        add_all(bus, dialog, table)
        check_tape_rows(play_list, TAPES["Jazz"][1], "Jazz")
        e2e.press_when_enabled(bus, find(dialog, "push button", "Закрыть"))
        wait_for("the search window to close",
                 lambda: find(application, "dialog", "Поиск по всем лентам", showing=True) is None)
        if not glob.glob(f"{work}/cache/lumbra/tape-index-*.sqlite"):
            raise Failure("the index is not in the cache folder")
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
                      "passed: files found by one search over every tape joined the play list as tape rows")


if __name__ == "__main__":
    sys.exit(main())
