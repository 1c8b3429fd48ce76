#!/usr/bin/env python3
"""The desktop program as a screen reader sees it: AT-SPI under a private D-Bus session and Xvfb.

Starts the real program with a picture, finds its controls through pyatspi, checks their roles,
names, texts, states and extents, and acts through the action and component interfaces.

    accessibility_e2e.py PROGRAM     (runs itself again under dbus-run-session)

Exits 77 (skipped) when dbus-run-session, Xvfb or pyatspi is missing.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

SKIP = 77
PROGRAM = None
WIDTH, HEIGHT = 3000, 2000
# How long an object may take to reach the accessibility bus, and the program to show up there:
# under the sanitizers it starts and builds its window several times slower.
SHOW_UP = 30.0
START_UP = 120.0


def write_png(path, width, height):
    """A grey picture, small on disk."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = (b"\x00" + b"\x80" * width) * height
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def start_xvfb():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        part = os.read(read, 16)
        if not part:
            break
        number += part
    os.close(read)
    if not number.strip():
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number.decode().strip()


def wait_for(what, timeout=SHOW_UP, step=0.05):
    """Polls `what` until it returns something true, letting AT-SPI's events arrive meanwhile."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        while context.pending():
            context.iteration(False)
        try:
            value = what()
        except Exception:  # objects may go stale while the window is being built
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(step)


class ProgramSeenByScreenReader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import pyatspi
        cls.pyatspi = pyatspi
        cls.home = tempfile.mkdtemp(prefix="quenmoor-a11y-")
        cls.picture = os.path.join(cls.home, "harbour.png")
        write_png(cls.picture, WIDTH, HEIGHT)
        cls.xvfb, display = start_xvfb()
        env = {k: v for k, v in os.environ.items()
               if k not in ("NO_AT_BRIDGE", "GTK_MODULES", "WAYLAND_DISPLAY", "GTK_USE_PORTAL")}
        env.update({"DISPLAY": display, "GDK_BACKEND": "x11", "GSETTINGS_BACKEND": "memory",
                    "HOME": cls.home, "XDG_CONFIG_HOME": cls.home + "/config",
                    "XDG_CACHE_HOME": cls.home + "/cache", "XDG_DATA_HOME": cls.home + "/data",
                    "GIO_USE_VFS": "local"})
        cls.log = open(os.path.join(cls.home, "program.log"), "w+b")
        cls.program = subprocess.Popen([PROGRAM, cls.picture], env=env,
                                       stdout=subprocess.DEVNULL, stderr=cls.log)
        cls.app = wait_for(cls.find_app, START_UP)
        if cls.app is None:
            cls.log.seek(0)
            said = cls.log.read().decode(errors="replace")[-2000:]
            cls.tearDownClass()
            raise RuntimeError("the program never showed up on the accessibility bus:\n" + said)

    @classmethod
    def tearDownClass(cls):
        cls.program.terminate()
        try:
            cls.program.wait(10)
        except subprocess.TimeoutExpired:
            cls.program.kill()
            cls.program.wait()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        cls.log.seek(0)
        said = cls.log.read().decode(errors="replace")
        cls.log.close()
        shutil.rmtree(cls.home, ignore_errors=True)
        # A sanitizer's finding while answering the screen reader fails the run (leaks at exit
        # are the leak checker's business, with its suppressions).
        for finding in ("ERROR: AddressSanitizer", "runtime error:"):
            if finding in said:
                raise AssertionError("the program reported:\n" + said[said.index(finding):][:3000])

    @classmethod
    def find_app(cls):
        desktop = cls.pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "quenmoor":
                frames = [c for c in app if c is not None and c.getRole() == cls.pyatspi.ROLE_FRAME]
                if frames and cls.controls_of(frames[0]):
                    return app
        return None

    @classmethod
    def controls_of(cls, root):
        found = []
        cls.pyatspi.findAllDescendants(root, lambda o: found.append(o) or False)
        return [o for o in found if o.getRole() in (
            cls.pyatspi.ROLE_PUSH_BUTTON, cls.pyatspi.ROLE_ENTRY, cls.pyatspi.ROLE_RADIO_BUTTON)]

    def find(self, role, name=None):
        """The program's first object of `role` (and `name`), waited for: None when it never
        comes."""
        return wait_for(lambda: self.pyatspi.findDescendant(
            self.app, lambda o: o is not None and o.getRole() == role
            and (name is None or o.name == name)))

    def entry_names(self):
        return sorted(o.name for o in self.controls_of(self.app)
                      if o.getRole() == self.pyatspi.ROLE_ENTRY)

    def text_of(self, obj):
        text = obj.queryText()
        return text.getText(0, text.characterCount)

    def states(self, obj):
        return obj.getState()

    def test_fields_are_texts_named_by_their_labels(self):
        dimensions = self.find(self.pyatspi.ROLE_ENTRY, "Dimensions")
        self.assertIsNotNone(dimensions, "no text named Dimensions")
        self.assertEqual(wait_for(lambda: self.text_of(dimensions) == "3000 X 2000 Pixels"
                                  and self.text_of(dimensions)), "3000 X 2000 Pixels")
        state = self.states(dimensions)
        self.assertTrue(state.contains(self.pyatspi.STATE_READ_ONLY))
        self.assertTrue(state.contains(self.pyatspi.STATE_SINGLE_LINE))
        self.assertTrue(state.contains(self.pyatspi.STATE_SHOWING))
        location = self.find(self.pyatspi.ROLE_ENTRY, "Location")
        self.assertEqual(self.text_of(location), self.picture)
        self.assertTrue(self.states(location).contains(self.pyatspi.STATE_MULTI_LINE))
        names = ["Aspect ratio", "Dimensions", "Format", "Location", "Size"]
        wait_for(lambda: self.entry_names() == names)
        self.assertEqual(self.entry_names(), names)
        self.assertEqual(self.text_of(self.find(self.pyatspi.ROLE_ENTRY, "Format")), "png")
        # Words and lines as a screen reader walks them.
        text = dimensions.queryText()
        word = text.getTextAtOffset(6, self.pyatspi.TEXT_BOUNDARY_WORD_START)
        self.assertEqual((word[0], word[1], word[2]), ("X ", 5, 7))

    def test_extents_lie_inside_the_window(self):
        frame = self.find(self.pyatspi.ROLE_FRAME)
        self.assertIsNotNone(frame, "no window")
        # Every control laid out before any is measured.
        wait_for(lambda: all(o.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)[2] > 0
                             for o in self.controls_of(self.app)))
        fx, fy, fw, fh = frame.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        for obj in self.controls_of(self.app):
            x, y, w, h = obj.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            self.assertGreater(w, 0, obj.name)
            self.assertGreater(h, 0, obj.name)
            self.assertTrue(fx <= x and fy <= y and x + w <= fx + fw and y + h <= fy + fh,
                            (obj.name, (x, y, w, h), (fx, fy, fw, fh)))
        # The preview stands left of the fields, as drawn.
        preview = self.find(self.pyatspi.ROLE_IMAGE, "harbour.png")
        dimensions = self.find(self.pyatspi.ROLE_ENTRY, "Dimensions")
        px = preview.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)[0]
        dx = dimensions.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)[0]
        self.assertLess(px, dx)

    def test_pictures_are_images_with_names_and_descriptions(self):
        preview = wait_for(lambda: self.find(self.pyatspi.ROLE_IMAGE, "harbour.png"))
        self.assertIsNotNone(preview, "the preview is not an image named after the file")
        graph = self.find(self.pyatspi.ROLE_IMAGE, "Print quality")
        self.assertIsNotNone(graph)
        described = wait_for(lambda: " in" in graph.description and graph.description)
        self.assertIn("Excellent (95% and above): ", described)
        self.assertIn("Not Recommended (below 80%): ", described)
        self.assertEqual(graph.queryImage().imageDescription, described)

    def test_buttons_are_named_and_click(self):
        analyze = self.find(self.pyatspi.ROLE_PUSH_BUTTON, "Analyze your photo!")
        self.assertIsNotNone(analyze)
        action = analyze.queryAction()
        self.assertEqual(action.nActions, 1)
        self.assertEqual(action.getName(0), "click")
        links = [o.name for o in self.pyatspi.findAllDescendants(
            self.app, lambda o: o.getRole() == self.pyatspi.ROLE_LINK)]
        self.assertEqual(sorted(links), ["About us", "Help", "Tell a friend"])

    def test_radio_click_checks_it_and_tells(self):
        centimeter = self.find(self.pyatspi.ROLE_RADIO_BUTTON, "Centimeter")
        inch = self.find(self.pyatspi.ROLE_RADIO_BUTTON, "Inch")
        self.assertTrue(self.states(inch).contains(self.pyatspi.STATE_CHECKED))
        self.assertFalse(self.states(centimeter).contains(self.pyatspi.STATE_CHECKED))
        graph = self.find(self.pyatspi.ROLE_IMAGE, "Print quality")
        wait_for(lambda: " in" in graph.description)

        events = []
        listener = events.append
        self.pyatspi.Registry.registerEventListener(listener, "object:state-changed:checked")
        try:
            self.assertTrue(centimeter.queryAction().doAction(0))
            self.assertTrue(wait_for(lambda: any(
                e.source == centimeter and e.detail1 == 1 for e in events)),
                [(e.source.name, e.detail1) for e in events])
            self.assertTrue(any(e.source == inch and e.detail1 == 0 for e in events))
        finally:
            self.pyatspi.Registry.deregisterEventListener(listener,
                                                          "object:state-changed:checked")
        self.assertTrue(self.states(centimeter).contains(self.pyatspi.STATE_CHECKED))
        self.assertFalse(self.states(inch).contains(self.pyatspi.STATE_CHECKED))
        self.assertTrue(wait_for(lambda: " cm" in graph.description), graph.description)
        self.assertTrue(inch.queryAction().doAction(0))
        self.assertTrue(wait_for(lambda: self.states(inch).contains(self.pyatspi.STATE_CHECKED)))

    def test_focus_moves_with_a_focused_event(self):
        size = self.find(self.pyatspi.ROLE_ENTRY, "Size")
        events = []
        listener = events.append
        self.pyatspi.Registry.registerEventListener(listener, "object:state-changed:focused")
        try:
            self.assertTrue(size.queryComponent().grabFocus())
            self.assertTrue(wait_for(lambda: any(
                e.source == size and e.detail1 == 1 for e in events)))
        finally:
            self.pyatspi.Registry.deregisterEventListener(listener,
                                                          "object:state-changed:focused")
        self.assertTrue(self.states(size).contains(self.pyatspi.STATE_FOCUSED))


def main():
    global PROGRAM
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    PROGRAM = sys.argv.pop(1)
    if os.environ.get("QUENMOOR_A11Y_SESSION") != "1":
        runner = shutil.which("dbus-run-session")
        if runner is None or shutil.which("Xvfb") is None:
            print("skipped: dbus-run-session or Xvfb is not installed")
            return SKIP
        # python3-pyatspi installs for the system's interpreter, which may not be this one.
        python = next((p for p in (sys.executable, "/usr/bin/python3") if os.path.exists(p) and
                       subprocess.call([p, "-c", "import pyatspi"], stderr=subprocess.DEVNULL)
                       == 0), None)
        if python is None:
            print("skipped: python3-pyatspi is not installed")
            return SKIP
        env = dict(os.environ, QUENMOOR_A11Y_SESSION="1")
        env.pop("DISPLAY", None)
        return subprocess.call([runner, "--", python, os.path.abspath(__file__),
                                PROGRAM] + sys.argv[1:], env=env)
    result = unittest.main(exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
