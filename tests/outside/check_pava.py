#!/usr/bin/python3
"""pava seen from outside: a real X server and window manager, the accessibility
tree (AT-SPI) as screen readers and GUI robots see it, the keyboard, the
clipboard and the screen. Started by run.sh inside a private session bus."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

FAILURES = []


def report(name, ok, detail=""):
    print(("PASS " if ok else "FAIL ") + name + (f"  ({detail})" if detail and not ok else ""),
          flush=True)
    if not ok:
        FAILURES.append(name)
    return ok


def run(*args, **kw):
    return subprocess.run(list(args), check=True, capture_output=True, **kw).stdout


# ---------------------------------------------------------------------------
# Pictures as raw RGB


def rgb_of(path_or_spec):
    """(width, height, bytes) of a picture ImageMagick can read."""
    size = run("identify", "-format", "%w %h\n", path_or_spec).decode().split()
    raw = run("convert", path_or_spec, "-depth", "8", "rgb:-")
    return int(size[0]), int(size[1]), raw


def colours_of(raw):
    return {int.from_bytes(raw[i:i + 3], "big") for i in range(0, len(raw), 3)}


def screen():
    png = run("import", "-window", "root", "png:-")
    path = os.path.join(WORK, "screen.png")
    with open(path, "wb") as f:
        f.write(png)
    return rgb_of(path)


def region_colours(shot, rect):
    """Colour of every screen pixel inside rect (x, y, w, h), row by row."""
    w, h, raw = shot
    x0, y0, rw, rh = rect
    out = []
    for y in range(max(0, y0), min(h, y0 + rh)):
        row = raw[(y * w + max(0, x0)) * 3:(y * w + min(w, x0 + rw)) * 3]
        out.extend(int.from_bytes(row[i:i + 3], "big") for i in range(0, len(row), 3))
    return out


def solid_block_at(shot, rect, colour, side):
    """Centre (screen x, y) of a side×side block of one colour inside rect, or None."""
    w, h, raw = shot
    x0, y0, rw, rh = rect
    want = colour.to_bytes(3, "big") * side
    for y in range(max(0, y0), min(h, y0 + rh) - side + 1):
        rowstart = y * w * 3
        row = raw[rowstart + max(0, x0) * 3:rowstart + min(w, x0 + rw) * 3]
        start = 0
        while True:
            i = row.find(want, start)
            if i < 0:
                break
            if i % 3 == 0:
                x = max(0, x0) + i // 3
                if all(raw[((y + d) * w + x) * 3:((y + d) * w + x + side) * 3] == want
                       for d in range(1, side)):
                    return (x + side // 2, y + side // 2)
            start = i + 1
    return None


# ---------------------------------------------------------------------------
# The accessibility tree


def norm(text):
    """A control's text as a user reads it: no mnemonic, no shortcut, no spaces."""
    text = (text or "").split("\t")[0]
    text = re.sub(r"\(&?[A-Za-z0-9]\)", "", text).replace("&", "")
    return re.sub(r"[\s　]+", "", text)


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find_all(root, role=None, name=None, showing=None):
    found = []
    for n in walk(root):
        try:
            if role is not None and n.getRoleName() != role:
                continue
            if name is not None and norm(n.name) != norm(name):
                continue
            if showing is not None and is_state(n, pyatspi.STATE_SHOWING) != showing:
                continue
        except Exception:
            continue
        found.append(n)
    return found


def wait_for(fn, timeout=10.0, step=0.2):
    end = time.time() + timeout
    while True:
        value = fn()
        if value or time.time() > end:
            return value
        time.sleep(step)


def is_state(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False


def do_action(node, names=("click", "press", "Press", "activate", "toggle", "SetFocus")):
    action = node.queryAction()
    available = [action.getName(i) for i in range(action.nActions)]
    for want in names:
        if want in available:
            action.doAction(available.index(want))
            return True
    raise RuntimeError(f"no action among {available} on {node.getRoleName()} {node.name!r}")


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def window_named(app, caption, showing=True):
    for kind in ("dialog", "frame", "window"):
        for n in find_all(app, role=kind, name=caption):
            if showing is None or is_state(n, pyatspi.STATE_SHOWING) == showing:
                return n
    return None


def menu_item(app, text):
    items = find_all(app, role="menu item", name=text)
    if not items:
        raise RuntimeError(f"no menu item {text!r}")
    return items[0]


CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "text",
                 "spin button", "slider", "combo box", "menu item", "page tab", "menu",
                 "password text", "scroll bar"}


def unnamed_controls(root):
    """The controls showing under root that a screen reader could not name."""
    out = []
    for n in find_all(root, showing=True):
        try:
            role = n.getRoleName()
            if role in CONTROL_ROLES and not norm(n.name) and role not in ("scroll bar",):
                out.append(f"{role} in {n.parent.getRoleName()} {n.parent.name!r}")
        except Exception:
            pass
    return out


def set_text(field, text):
    field.queryEditableText().setTextContents(text)


# ---------------------------------------------------------------------------
# The program


def xdo(*args):
    return run("xdotool", *args).decode().strip()


def main_window_id(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                          "--name", "Pavatinto"], capture_output=True).stdout.decode().split()
    return out[0] if out else None


def title_of(wid):
    return xdo("getwindowname", wid)


def keys(wid, *combo):
    xdo("windowactivate", "--sync", wid)
    time.sleep(0.2)
    xdo("key", "--clearmodifiers", *combo)


def clipboard_png(name):
    path = os.path.join(WORK, name)
    data = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                          capture_output=True, timeout=10).stdout
    with open(path, "wb") as f:
        f.write(data)
    return path if data else None


def copy_reduced(wid, name):
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], timeout=10)
    keys(wid, "ctrl+c")
    time.sleep(0.8)
    return wait_for(lambda: clipboard_png(name), timeout=5)


def start_session():
    # Xvfb picks a display number nobody uses and tells it on a pipe.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    return [xvfb, wm, bus]


def main():
    global WORK, pyatspi
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--no-gui-tests", dest="gui_tests", action="store_false",
                        help="leave out the run of the GUI tests (ctest -L gui)")
    args = parser.parse_args()
    pava = os.path.join(args.build, "app", "pava")
    pavacli = os.path.join(args.build, "cli", "pavacli")

    WORK = tempfile.mkdtemp(prefix="pava-outside-")
    home = os.path.join(WORK, "home")
    os.makedirs(home)
    os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                      QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                      LANG="ja_JP.UTF-8")
    os.environ.pop("QT_QPA_PLATFORM", None)
    # Ask whether to save before a reload (off by default), so that a reload
    # after an edit shows a modal question.
    os.makedirs(os.path.join(home, ".config", "Wen_KB"))
    with open(os.path.join(home, ".config", "Wen_KB", "Pavatinto.conf"), "w") as f:
        f.write("[Alert]\nReload=1\n")
    helpers = start_session()
    import pyatspi as _pyatspi
    pyatspi = _pyatspi

    # A photo-like picture of 640×400 with many colours, and pavacli's reduction of it.
    photo = os.path.join(WORK, "photo.png")
    run("convert", "-size", "640x400", "-seed", "7", "plasma:fractal", "-blur", "0x1",
        "-depth", "8", "-type", "TrueColor", "PNG24:" + photo)
    reference = os.path.join(WORK, "reference.png")
    run(pavacli, "reduce", photo, "-o", reference)
    _, _, photo_raw = rgb_of(photo)
    _, _, ref_raw = rgb_of(reference)
    photo_colours = colours_of(photo_raw)
    reduced_colours = colours_of(ref_raw)

    proc = subprocess.Popen([pava, photo], cwd=WORK, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(WORK, "pava.err"), "w"))
    try:
        checks(proc, pavacli, photo, reference, photo_colours, reduced_colours, ref_raw)
    except Exception as e:  # a check that cannot go on fails, and so do those after it
        report("the checks ran to their end", False, f"{type(e).__name__}: {e}")
    finally:
        if proc.poll() is None:
            proc.kill()
        for h in reversed(helpers):
            h.terminate()
    if args.gui_tests:
        gui = subprocess.run(["ctest", "--test-dir", args.build, "-L", "gui", "-j", "4",
                              "--output-on-failure"], capture_output=True, text=True,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        tail = [line for line in gui.stdout.splitlines() if "tests passed" in line]
        report("the GUI tests labelled gui pass", gui.returncode == 0,
               tail[0] if tail else gui.stdout[-400:])
    print(("all checks passed" if not FAILURES else f"{len(FAILURES)} check(s) failed") +
          f"; files in {WORK}")
    return 1 if FAILURES else 0


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def checks(proc, pavacli, photo, reference, photo_colours, reduced_colours, ref_raw):
    # The depth the program reports for the file is the one pavacli reports.
    depth = re.search(r"bit depth: (\d+)", run(pavacli, "info", photo).decode()).group(1)
    opened = f"Pavatinto　　photo.png　(640x400x{depth})"
    wid = wait_for(lambda: main_window_id(proc.pid), timeout=20)
    if not report("the main window appears", bool(wid)):
        raise RuntimeError("no window")
    title = wait_for(lambda: title_of(wid) if title_of(wid) == opened else None, timeout=20)
    report("the photo named on the command line opens with the title after opening",
           title == opened, f"title {title_of(wid)!r}")
    global APP
    app = APP = wait_for(lambda: find_app(proc.pid), timeout=20)
    if not report("the program is in the accessibility tree", app is not None):
        raise RuntimeError("no accessible application")
    time.sleep(1.0)

    # The screen: the photo's own colours on the left, the reduced picture's on the right.
    views = {}
    for name in ("原画", "減色", "パレット"):
        found = find_all(app, name=name, showing=True)
        views[name] = extents(found[0]) if found else None
    report("the views are in the accessibility tree by name",
           all(views.values()), f"extents {views}")
    frame = window_named(app, title_of(wid))
    report("the controls of the main window have names",
           frame is not None and not unnamed_controls(frame),
           f"unnamed: {unnamed_controls(frame) if frame else 'no frame ' + title_of(wid)}")
    shot = screen()
    if views["原画"] and views["減色"]:
        for name, colours, exclusive in (("原画", photo_colours, reduced_colours),
                                         ("減色", reduced_colours, set())):
            x, y, w, h = views[name]
            pixels = region_colours(shot, views[name])
            inside = sum(1 for c in pixels if c in colours and c not in exclusive)
            room = min(w * h, 640 * 400)
            report(f"a large area of the view {name} shows the "
                   + ("photo's own colours" if name == "原画" else "reduced picture's colours"),
                   room >= 40000 and inside >= 0.8 * room,
                   f"{inside} of {room} pixels in a view of {w}x{h}")
    if views["パレット"]:
        missing = [c for c in sorted(reduced_colours)
                   if solid_block_at(shot, views["パレット"], c, 4) is None]
        report("every palette colour of the reduced picture shows as a solid cell",
               not missing, f"{len(missing)} of {len(reduced_colours)} missing, "
               f"e.g. {['#%06x' % c for c in missing[:5]]}")

    # Ctrl+PageDown changes the view.
    keys(wid, "ctrl+Next")
    time.sleep(1.0)
    after = screen()
    region = views["原画"] or (0, 0, 1280, 900)
    report("Ctrl+PageDown changes the view",
           region_colours(after, region) != region_colours(shot, region))
    keys(wid, "ctrl+Prior")
    time.sleep(1.0)

    # Ctrl+C hands other programs a PNG equal to pavacli's reduction.
    copied = copy_reduced(wid, "copied.png")
    same = False
    if copied:
        cw, ch, craw = rgb_of(copied)
        same = (cw, ch) == (640, 400) and craw == ref_raw
    report("Ctrl+C hands image/png equal to pavacli reduce", same,
           "no image/png on the clipboard" if not copied else "pictures differ")

    # Each group runs even when one before it could not go on.
    for group, args in ((dither_checks, (app, wid, reduced_colours)),
                        (antialias_checks, (app, wid)),
                        (colour_dialog_check, (app, wid, views)),
                        (modify_checks, (app, wid)),
                        (settings_dialog_checks, (app,)),
                        (menu_names_check, (app,)),
                        (save_and_close, (proc, wid, depth))):
        try:
            group(*args)
        except Exception as e:
            report(f"{group.__name__} ran to its end", False, f"{type(e).__name__}: {e}")
            for key in ("Escape", "Escape"):  # whatever it left open
                subprocess.run(["xdotool", "key", key], capture_output=True)
            time.sleep(1.0)


def dither_checks(app, wid, reduced_colours):
    before = copy_reduced(wid, "before-dither.png")
    do_action(menu_item(app, "擬似階調..."))
    dlg = wait_for(lambda: window_named(app, "擬似階調"), timeout=10)
    if not report("the menu item 擬似階調... opens 擬似階調", dlg is not None):
        return
    report("the controls of 擬似階調 have names", not unnamed_controls(dlg),
           f"unnamed: {unnamed_controls(dlg)}")
    radios = find_all(dlg, role="radio button")
    report("擬似階調 has four radio buttons", len(radios) == 4, f"{len(radios)} found")
    whole = [r for r in radios if norm(r.name) == "画像全体"]
    if not report("擬似階調 offers 画像全体", bool(whole)):
        return
    do_action(whole[0], ("Toggle", "Press", "click"))
    report("画像全体 is checked after its action",
           wait_for(lambda: is_state(whole[0], pyatspi.STATE_CHECKED), timeout=3))
    convert = find_all(dlg, role="push button", name="変換")
    close = find_all(dlg, role="push button", name="閉じる")
    if not report("擬似階調 has 変換 and 閉じる", bool(convert and close)):
        return
    do_action(convert[0])
    time.sleep(3.0)
    after = copy_reduced(wid, "after-dither.png")
    changed = within = False
    if before and after:
        _, _, braw = rgb_of(before)
        _, _, araw = rgb_of(after)
        changed = braw != araw
        within = colours_of(araw) <= colours_of(braw)
    report("変換 changes the reduced picture", changed)
    report("the dithered picture stays within its palette", within)
    do_action(close[0])
    hidden = wait_for(lambda: not is_state(dlg, pyatspi.STATE_SHOWING), timeout=5)
    report("閉じる hides 擬似階調", hidden)


def antialias_checks(app, wid):
    before = copy_reduced(wid, "before-antialias.png")
    do_action(menu_item(app, "ギザギザ補正..."))
    dlg = wait_for(lambda: window_named(app, "ギザギザ補正"), timeout=10)
    if not report("the menu item ギザギザ補正... opens its dialog", dlg is not None):
        return
    report("the controls of ギザギザ補正 have names", not unnamed_controls(dlg),
           f"unnamed: {unnamed_controls(dlg)}")
    ok = find_all(dlg, role="push button", name="OK")
    cancel = find_all(dlg, role="push button", name="キャンセル")
    radios = find_all(dlg, role="radio button")
    if not report("ギザギザ補正 has OK, キャンセル and levels", bool(ok and cancel and radios)):
        return
    report("OK is disabled before a level is chosen", not is_state(ok[0], pyatspi.STATE_ENABLED))
    do_action(radios[1], ("Toggle", "Press", "click"))
    enabled = wait_for(lambda: is_state(ok[0], pyatspi.STATE_ENABLED), timeout=5)
    report("choosing a level enables OK", enabled)
    time.sleep(1.0)
    do_action(cancel[0])
    gone = wait_for(lambda: not is_state(dlg, pyatspi.STATE_SHOWING), timeout=5)
    after = copy_reduced(wid, "after-antialias.png")
    same = bool(before and after) and rgb_of(before)[2] == rgb_of(after)[2]
    report("キャンセル closes ギザギザ補正 and leaves the picture as it was", gone and same)


def colour_dialog_check(app, wid, views):
    if not views["パレット"]:
        report("a double-click on a palette cell opens 色の設定", False, "no palette view")
        return
    shot = screen()
    x, y, w, h = views["パレット"]
    # The first cell lies at the view's top left: its colour a few pixels in.
    colour = shot[2][((y + 4) * shot[0] + x + 4) * 3:((y + 4) * shot[0] + x + 5) * 3]
    spot = solid_block_at(shot, (x, y, min(w, 60), min(h, 60)), int.from_bytes(colour, "big"), 3)
    if spot is None:
        spot = (x + 6, y + 6)
    xdo("mousemove", str(spot[0]), str(spot[1]))
    time.sleep(0.3)
    xdo("click", "--repeat", "2", "--delay", "80", "1")
    dlg = wait_for(lambda: window_named(app, "色の設定"), timeout=10)
    report("a double-click on a palette cell opens 色の設定", dlg is not None)
    if dlg is not None:
        report("the controls of 色の設定 have names", not unnamed_controls(dlg),
               f"unnamed: {unnamed_controls(dlg)}")
        cancel = find_all(dlg, role="push button", name="キャンセル")
        if cancel:
            do_action(cancel[0])
        wait_for(lambda: not is_state(dlg, pyatspi.STATE_SHOWING), timeout=5)
        time.sleep(0.5)


def size_in_title(wid):
    m = re.search(r"\((\d+)x(\d+)x\d+\)", title_of(wid))
    return (int(m.group(1)), int(m.group(2))) if m else None


def action_names(node):
    try:
        action = node.queryAction()
        return [action.getName(i) for i in range(action.nActions)]
    except Exception:
        return []


def modify_checks(app, wid):
    # OK of a page ends the sheet: it is opened again for each page.
    for tab, field, value, want in (("拡大・縮小", "幅", "320", (320, 200)),
                                    ("回転", "角度", "90", (200, 320))):
        do_action(menu_item(app, "原画加工..."))
        sheet = wait_for(lambda: window_named(app, "原画加工"), timeout=10)
        if not report(f"the menu item 原画加工... opens the sheet (for {tab})", sheet is not None):
            continue
        tabs = find_all(sheet, role="page tab", name=tab)
        if not report(f"the sheet has the page {tab}", bool(tabs)):
            continue
        do_action(tabs[0], ("Press", "click", "SetFocus"))
        # The page in front shows its fields; the pages behind show none.
        fields = wait_for(lambda: find_all(sheet, role="text", name=field, showing=True),
                          timeout=3)
        current = is_state(tabs[0], pyatspi.STATE_SELECTED) or is_state(
            tabs[0], pyatspi.STATE_FOCUSED)
        report(f"the page {tab} comes to the front after its action", bool(fields) and current,
               f"actions {action_names(tabs[0])}, states "
               f"{[pyatspi.stateToString(s) for s in tabs[0].getState().getStates()]}")
        report(f"the page {tab}'s controls have names", not unnamed_controls(sheet),
               f"unnamed: {unnamed_controls(sheet)}")
        ok = find_all(sheet, role="push button", name="ＯＫ", showing=True)
        if not report(f"the page {tab} shows its field {field} and its OK",
                      bool(fields and ok)):
            continue
        set_text(fields[0], value)
        edited = time.time()
        report(f"OK of {tab} is disabled right after the edit",
               not is_state(ok[0], pyatspi.STATE_ENABLED))
        enabled = wait_for(lambda: is_state(ok[0], pyatspi.STATE_ENABLED), timeout=5, step=0.05)
        delay = time.time() - edited
        # The preview is made 800 ms after the last edit; OK comes with it.
        report(f"OK of {tab} is enabled about 800 ms after the edit",
               enabled and 0.6 <= delay <= 4.0, f"enabled {enabled} after {delay:.2f} s")
        do_action(ok[0])
        size = wait_for(lambda: size_in_title(wid) if size_in_title(wid) == want else None,
                        timeout=15)
        report(f"{tab} with {field} {value} gives the title size {want[0]}x{want[1]}",
               size == want, f"title {title_of(wid)!r}")
        report("OK ends the sheet",
               wait_for(lambda: not is_state(sheet, pyatspi.STATE_SHOWING), timeout=5))
        time.sleep(1.0)


def settings_dialog_checks(app):
    """The modal settings dialogs: their menu items answer at once (a robot is
    not kept waiting while the dialog runs), their controls have names, and
    キャンセル closes them."""
    for caption in ("減色の設定", "保存の設定", "表示の設定"):
        started = time.time()
        do_action(menu_item(app, caption + "..."))
        answered = time.time() - started
        dlg = wait_for(lambda: window_named(app, caption), timeout=10)
        if not report(f"the menu item {caption}... opens {caption} and answers at once",
                      dlg is not None and answered < 5.0,
                      f"shown {dlg is not None}, the action took {answered:.1f} s"):
            continue
        report(f"the controls of {caption} have names", not unnamed_controls(dlg),
               f"unnamed: {unnamed_controls(dlg)}")
        cancel = find_all(dlg, role="push button", name="キャンセル", showing=True)
        if report(f"{caption} has キャンセル", bool(cancel)):
            do_action(cancel[0])
            report(f"キャンセル closes {caption}",
                   wait_for(lambda: not is_state(dlg, pyatspi.STATE_SHOWING), timeout=5))
        time.sleep(0.5)


def menu_names_check(app):
    bars = find_all(app, role="menu bar")
    unnamed, count = [], 0
    for bar in bars:
        for n in walk(bar):
            if n.getRoleName() in ("menu item", "menu", "check menu item", "radio menu item"):
                count += 1
                if not norm(n.name):
                    unnamed.append(f"{n.getRoleName()} in {n.parent.name!r}")
    report("every item of the menu bar has a name", bars and count > 50 and not unnamed,
           f"{count} items, unnamed: {unnamed[:8]}")


def save_and_close(proc, wid, depth):
    target = os.path.join(WORK, "saved.png")
    shown = copy_reduced(wid, "before-save.png")
    keys(wid, "ctrl+s")
    dialog = wait_for(lambda: next(iter(find_all(APP, role="dialog", showing=True)), None)
                      or next(iter(find_all(APP, role="file chooser", showing=True)), None),
                      timeout=10)
    if report("Ctrl+S shows the file dialog", dialog is not None):
        report(f"the controls of the file dialog {dialog.name!r} have names",
               not unnamed_controls(dialog), f"unnamed: {unnamed_controls(dialog)}")
    time.sleep(1.0)
    xdo("type", "--delay", "20", target)
    time.sleep(0.3)
    xdo("key", "Return")
    saved = wait_for(lambda: "→" in title_of(wid), timeout=15)
    want = f"Pavatinto　　photo.png　(200x320x{depth})　→　saved.png"
    report("Ctrl+S saves through the file dialog with the title after saving",
           saved and title_of(wid) == want and os.path.exists(target),
           f"title {title_of(wid)!r}, file there: {os.path.exists(target)}")
    if os.path.exists(target) and shown:
        w, h, raw = rgb_of(target)
        report("the saved file holds the picture the program shows",
               (w, h) == (200, 320) and raw == rgb_of(shown)[2], f"{w}x{h}")

    # 開く... by its menu item's action: the file dialog, a path typed and Return.
    second = os.path.join(WORK, "second.bmp")
    run("convert", "-size", "96x64", "gradient:red-blue", "-type", "TrueColor", "BMP3:" + second)
    started = time.time()
    do_action(menu_item(APP, "開く..."))
    answered = time.time() - started
    dialog = wait_for(lambda: next(iter(find_all(APP, role="dialog", showing=True)), None),
                      timeout=10)
    report("the menu item 開く... answers at once and shows the file dialog",
           dialog is not None and answered < 5.0, f"the action took {answered:.1f} s")
    if dialog is not None:
        time.sleep(1.0)
        xdo("type", "--delay", "20", second)
        time.sleep(0.3)
        xdo("key", "Return")
        want = "Pavatinto　　second.bmp　(96x64x24)"
        opened = wait_for(lambda: title_of(wid) == want, timeout=15)
        report("a picture chosen in the file dialog opens with the title after opening", opened,
               f"title {title_of(wid)!r}")

        # 再読み込み by its menu item's action after an edit: the action answers
        # at once, and the question whether to save first is shown meanwhile.
        keys(wid, "ctrl+g")  # ごみ取り: the picture now differs from its file
        time.sleep(1.0)
        started = time.time()
        do_action(menu_item(APP, "再読み込み"))
        answered = time.time() - started
        asked = wait_for(lambda: next(iter(find_all(APP, role="dialog", showing=True)), None)
                         or next(iter(find_all(APP, role="alert", showing=True)), None),
                         timeout=5)
        report("the menu item 再読み込み answers at once, with the save question shown",
               answered < 5.0 and asked is not None,
               f"the action took {answered:.1f} s, question shown: {asked is not None}")
        if asked is not None:
            xdo("key", "Escape")
            wait_for(lambda: not is_state(asked, pyatspi.STATE_SHOWING), timeout=5)

    conf = os.path.join(os.environ["XDG_CONFIG_HOME"], "Wen_KB", "Pavatinto.conf")
    closing = time.time()
    keys(wid, "alt+F4")
    try:
        status = proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        status = None
    report("closing the window ends the program with status 0", status == 0, f"status {status}")
    written = os.path.exists(conf) and os.path.getmtime(conf) >= closing - 1
    report("the settings are written to ~/.config/Wen_KB/Pavatinto.conf at exit", written)
    if written:
        with open(conf, encoding="utf-8") as f:
            text = f.read()
        report("the settings file holds the window's place and the folders",
               "[WinRect]" in text and "DstDir=" + WORK in text, text[:200])


if __name__ == "__main__":
    sys.exit(main())
