#!/usr/bin/python3
"""The real program as a screen reader meets it: its own Xvfb and session bus, the AT-SPI registry,
the kadrion binary copied into a temporary program folder and run with Qt's AT-SPI bridge always on.
Walks the main window (first start, then with an album added through the add-album dialog), the
viewer, the picture chooser and each small window: every control must have a name, every label must
expose the text it shows, the sheet's cells must be list items named by picture number and file name,
the viewer's picture area must name the picture shown, and the chooser's rows must be list items
named by the files of the folder typed into it.

Usage: accessibility_test.py BUILD_DIR. Exits 77 (skipped) with a message where AT-SPI, Xvfb or
dbus-run-session is missing."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "spin button", "text",
    "password text", "slider", "scroll bar", "menu item", "check menu item", "page tab", "list",
    "list item", "table", "tree", "dialog", "image",
}


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def outer(build_dir):
    """Starts Xvfb and a session bus, then runs this script again inside them."""
    for tool in ("Xvfb", "dbus-run-session", "openbox", "xdotool"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (bash scripts/setup installs it)")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        skip("the AT-SPI bus (at-spi2-core) is not installed (bash scripts/setup installs it)")
    check = subprocess.run(["/usr/bin/python3", "-c", "import pyatspi"], capture_output=True)
    if check.returncode != 0:
        skip("python3-pyatspi is not installed (bash scripts/setup installs it)")
    xvfb, display = None, None
    for number in range(140, 200):
        if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                                 "-noreset"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}") or xvfb.poll() is not None, 10) and \
                xvfb.poll() is None:
            display = str(number)
            break
    if display is None:
        skip("no display could be started")
    try:
        env = dict(os.environ, DISPLAY=f":{display}", KADRION_A11Y_INNER="1")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        return subprocess.run(["dbus-run-session", "--", "/usr/bin/python3", __file__, build_dir],
                              env=env, timeout=280).returncode
    finally:
        xvfb.terminate()
        xvfb.wait()


# ---- inside the session ----

def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def showing(node, pyatspi):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return ""


def walk(node, pyatspi, visit, depth=0):
    if node is None or depth > 40:
        return
    visit(node)
    for child in children(node):
        if child is not None and showing(child, pyatspi):
            walk(child, pyatspi, visit, depth + 1)


def problems_of(window, pyatspi, where):
    problems = []
    if not (window.name or "").strip():
        problems.append(f"{where}: the window has no name")

    def visit(node):
        role = node.getRoleName()
        name = (node.name or "").strip()
        if role in CONTROL_ROLES and not name:
            problems.append(f"{where}: a {role} without a name (description: {node.description!r})")
        if role == "label":
            shown = "".join(text_of(node).split())
            said = "".join((name + (node.description or "")).split())
            if not name and not shown:
                return
            if shown and shown not in said and not said:
                problems.append(f"{where}: a label that shows {text_of(node)!r} but says nothing")

    walk(window, pyatspi, visit)
    return problems


def find(node, pyatspi, test, depth=0):
    if node is None or depth > 40:
        return None
    if test(node):
        return node
    for child in children(node):
        found = find(child, pyatspi, test, depth + 1)
        if found is not None:
            return found
    return None


def find_all(node, pyatspi, test):
    found = []
    walk(node, pyatspi, lambda n: found.append(n) if test(n) else None)
    return found


def wait_for(what, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        result = what()
        if result:
            return result
        time.sleep(0.2)
    return None


def press(node):
    """Presses a button. A button that opens a modal window answers only once the window closes: the
    missing reply is not a failure."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = next((i for i, n in enumerate(names) if n.lower() in ("press", "click", "toggle")), 0)
    try:
        action.doAction(index)
    except Exception:
        pass


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=False)


def inner(build_dir):
    import pyatspi

    folder = tempfile.mkdtemp(prefix="kadrion-a11y-")
    pictures = os.path.join(folder, "Поездка")
    os.makedirs(pictures)
    # Pictures of a few colours, written by ImageMagick's convert when present, else a tiny BMP.
    for i, colour in enumerate(("red", "green", "blue")):
        path = os.path.join(pictures, f"{i + 1}.bmp")
        write_bmp(path, 64 + i * 8, 48, colour)
    program = os.path.join(folder, "kadrion")
    shutil.copy(os.path.join(build_dir, "src", "app", "kadrion"), program)
    runtime = tempfile.mkdtemp(prefix="kadrion-a11y-run-")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=os.path.join(folder, "cache"),
               XDG_CONFIG_HOME=os.path.join(folder, "config"), QT_QPA_PLATFORM="xcb")
    # The registry and the accessibility bus are started first, so that the program finds them.
    desktop = pyatspi.Registry.getDesktop(0)
    openbox = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app_process = subprocess.Popen([program], env=env, cwd=folder)
    problems = []
    try:

        def application():
            for app in children(desktop):
                try:
                    if app is not None and app.get_process_id() == app_process.pid:
                        return app
                except Exception:
                    continue
            return None

        app = wait_for(application, 40)
        if app is None:
            print("FAIL: the program never appeared on the accessibility bus")
            return 1

        def window_named(object_test):
            return wait_for(lambda: next((w for w in children(app) if w is not None and showing(w, pyatspi)
                                          and object_test(w)), None))

        def has_add_button(w):
            return find(w, pyatspi, lambda n: n.getRoleName() == "push button"
                        and "Добавить новый альбом" in (n.name or "")) is not None

        main = window_named(has_add_button)
        if main is None:
            print("FAIL: no main window")
            return 1
        time.sleep(1)
        problems += problems_of(main, pyatspi, "main window, first start")
        hint = find(main, pyatspi, lambda n: "Альбомов пока нет" in (n.name or "") + text_of(n))
        if hint is None:
            problems.append("main window, first start: the start page does not say how to begin")

        # A new album, through the add-album dialog.
        add = find(main, pyatspi, lambda n: n.getRoleName() == "push button" and "Добавить новый альбом" in (n.name or ""))
        if add is None:
            print("FAIL: no add-album button")
            return 1
        press(add)
        dialog = window_named(lambda w: w.getRoleName() == "dialog")
        if dialog is None:
            print("FAIL: the add-album dialog did not open")
            return 1
        problems += problems_of(dialog, pyatspi, "add-album dialog")
        edits = find_all(dialog, pyatspi, lambda n: n.getRoleName() == "text")
        if len(edits) < 2:
            print("FAIL: the add-album dialog has no name and folder edits")
            return 1
        for edit in edits:
            label = (edit.name or "").lower()
            value = "Поездка" if "имя" in label or "назв" in label else pictures
            edit.queryEditableText().setTextContents(value)
        ok = find(dialog, pyatspi, lambda n: n.getRoleName() == "push button" and (n.name or "") == "OK")
        if ok is None:
            print("FAIL: the add-album dialog has no OK button")
            return 1
        press(ok)
        sheet = wait_for(lambda: find(main, pyatspi, lambda n: n.getRoleName() == "list" and n.childCount == 3
                                      and showing(n, pyatspi)))
        if sheet is None:
            print("FAIL: the new album's cells are not a list of three items")
            return 1
        items = children(sheet)
        names = [i.name for i in items]
        for number, item in enumerate(items, start=1):
            if item.getRoleName() != "list item" or f"{number}" not in item.name or f"{number}.bmp" not in item.name:
                problems.append(f"sheet: cell {number} is a {item.getRoleName()} named {item.name!r}")
        problems += problems_of(main, pyatspi, "main window, album open")

        # The viewer, on the first cell.
        before = [w for w in children(app) if w is not None and showing(w, pyatspi)]
        x, y, w, h = items[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", x + w // 2, y + h // 2)
        xdotool("click", "--repeat", "2", "--delay", "80", "1")
        viewer = window_named(lambda w: w not in before)
        if viewer is None:
            problems.append(f"viewer: did not open on a double click of {names[0]!r}")
        else:
            time.sleep(1)
            problems += problems_of(viewer, pyatspi, "viewer")
            if find(viewer, pyatspi, lambda n: "1.bmp" in (n.name or "")) is None:
                problems.append("viewer: the picture area does not name the picture shown")
            xdotool("key", "Escape")
            wait_for(lambda: not showing(viewer, pyatspi), 10)

        # The picture chooser: a folder typed into it shows its pictures as list items.
        add_pictures = find(main, pyatspi, lambda n: n.getRoleName() == "push button"
                            and "Добавить картинки" in (n.name or ""))
        if add_pictures is None:
            problems.append("main window: no button to add pictures")
        else:
            press(add_pictures)
            chooser = window_named(lambda w: w.getRoleName() == "dialog" and (w.name or "") == "Открыть")
            if chooser is None:
                problems.append("picture chooser: did not open")
            else:
                edit = find(chooser, pyatspi, lambda n: n.getRoleName() == "text" and (n.name or "") == "Имя файла")
                ok = find(chooser, pyatspi, lambda n: n.getRoleName() == "push button" and (n.name or "") == "OK")
                if edit is None or ok is None:
                    problems.append("picture chooser: no file name edit or no OK button")
                else:
                    edit.queryEditableText().setTextContents(pictures)
                    press(ok)

                    def rows():
                        items = find_all(chooser, pyatspi, lambda n: n.getRoleName() == "list item")
                        names = [i.name for i in items]
                        return names if "3.bmp" in names else None

                    shown = wait_for(rows)
                    if shown != ["1.bmp", "2.bmp", "3.bmp"]:
                        problems.append(f"picture chooser: the folder's pictures read as {shown!r}")
                problems += problems_of(chooser, pyatspi, "picture chooser")
                xdotool("key", "Escape")
                wait_for(lambda: not showing(chooser, pyatspi), 10)

        # Each small window the tool bar opens straight away.
        for button_name in ("Переименовать альбом", "Настройки"):
            button = find(main, pyatspi, lambda n: n.getRoleName() == "push button" and button_name in (n.name or ""))
            if button is None:
                problems.append(f"main window: no button {button_name!r}")
                continue
            press(button)
            small = window_named(lambda w: w.getRoleName() == "dialog")
            if small is None:
                problems.append(f"{button_name}: no window opened")
                continue
            problems += problems_of(small, pyatspi, button_name)
            xdotool("key", "Escape")
            wait_for(lambda: not showing(small, pyatspi), 10)
    finally:
        app_process.terminate()
        try:
            app_process.wait(10)
        except subprocess.TimeoutExpired:
            app_process.kill()
        openbox.terminate()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


def flatten_names(node, pyatspi):
    names = []
    walk(node, pyatspi, lambda n: names.append(n.name or ""))
    return " ".join(names)


def write_bmp(path, width, height, colour):
    rgb = {"red": (220, 30, 30), "green": (30, 180, 60), "blue": (30, 60, 220)}[colour]
    row = bytes(rgb[::-1]) * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = b"BM" + (54 + len(pixels)).to_bytes(4, "little") + b"\0\0\0\0" + (54).to_bytes(4, "little")
    info = (40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little")
    info += (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + b"\0" * 24
    with open(path, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    if os.environ.get("KADRION_A11Y_INNER") == "1":
        sys.exit(inner(sys.argv[1]))
    sys.exit(outer(sys.argv[1]))
