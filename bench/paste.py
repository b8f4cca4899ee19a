#!/usr/bin/python3
"""Long pastes and long typing in the real program under Xvfb: resident memory and event latency.

    python3 bench/paste.py BINARY [--megabytes 8] [--pastes 6] [--values 20000] [--repeats 5]

Pastes "0." and a megabyte of digits into the mass-ratio box (Ctrl+A, Ctrl+V) several times,
then a longer text, then clicks and keys with that text in the box, then types many ordinary
values in a program started afresh. With the long text in the box, a click on Calculation, a
key press in the box and a repaint of the whole window (exposed by a window mapped over it and
taken away again) are each timed several times; the median is printed. Input goes through xdotool, the clipboard through xclip. The program runs with its
accessibility bridge on, as a screen reader would have it, in a private D-Bus session; the
latency of an event is the time from sending it until the program has answered two queries over
the accessibility bus sent after it (it answers them on its main thread, after the input queued
before them). Memory is VmRSS from /proc after each step.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

if "LOBEVIEW_BENCH_SESSION" not in os.environ:
    os.environ["LOBEVIEW_BENCH_SESSION"] = "1"
    os.environ["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="lobeview-bench-")
    os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])

import pyatspi  # noqa: E402 (after the session exists)

MASS_RATIO_BOX = (120 + 24, 8 + 13)  # logical pixels inside the window
CALCULATION = (224 + 44, 8 + 12)


def start_xvfb():
    read_fd, write_fd = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_fd,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        return process, ":" + pipe.readline().strip()


class Program:
    def __init__(self, binary, screen):
        self.env = dict(os.environ, DISPLAY=screen, QT_QPA_PLATFORM="xcb",
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([binary], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        self.frame = None
        while self.frame is None:
            if time.monotonic() > deadline:
                sys.exit("the window did not appear on the accessibility bus")
            time.sleep(0.05)
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == self.process.pid:
                    self.frame = app.getChildAtIndex(0)
        for i in range(self.frame.childCount):
            node = self.frame.getChildAtIndex(i)
            if node.name == "mass ratio":
                self.box = node
        self.settle()
        e = self.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.origin = (e.x, e.y)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True)

    def settle(self):
        # Each query is answered by the program's main thread once the input before it is done.
        self.box.queryText().characterCount  # noqa: B018
        self.frame.name  # noqa: B018

    def characters(self):
        return self.box.queryText().characterCount

    def timed(self, *xdotool_args):
        """Milliseconds from sending the input until the program has handled it."""
        start = time.monotonic()
        self.xdotool(*xdotool_args)
        self.settle()
        return (time.monotonic() - start) * 1000.0

    def timed_expose(self):
        """Milliseconds from uncovering the whole window until the program has repainted it."""
        from Xlib import X, display  # the distribution's python3-xlib

        screen = display.Display(self.env["DISPLAY"])
        root = screen.screen().root
        cover = root.create_window(0, 0, screen.screen().width_in_pixels,
                                   screen.screen().height_in_pixels, 0,
                                   screen.screen().root_depth, override_redirect=True,
                                   background_pixel=screen.screen().black_pixel,
                                   event_mask=X.ExposureMask)
        cover.map()
        screen.sync()
        time.sleep(0.2)
        start = time.monotonic()
        cover.unmap()
        screen.sync()
        self.settle()
        ms = (time.monotonic() - start) * 1000.0
        cover.destroy()
        screen.close()
        return ms

    def at(self, point):
        return self.origin[0] + point[0], self.origin[1] + point[1]

    def rss_mb(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return float("nan")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def repeated_events(program, repeats, box, calculation):
    """Each event several times over, in milliseconds."""
    timings = {"click on Calculation": [], "key press in the box (Right)": [],
               "repaint (expose)": []}
    for _ in range(repeats):
        timings["click on Calculation"].append(
            program.timed("mousemove", *calculation, "click", "1"))
        program.timed("mousemove", *box, "click", "1")
        timings["key press in the box (Right)"].append(program.timed("key", "Right"))
        timings["repaint (expose)"].append(program.timed_expose())
    return timings


def offer_clipboard(env, text):
    """xclip keeps serving the clipboard until another owner takes it."""
    with tempfile.NamedTemporaryFile("w", delete=False) as f:
        f.write(text)
    subprocess.run(["xclip", "-selection", "clipboard", "-i", f.name], env=env, check=True)
    os.unlink(f.name)


def check_length(program, expected):
    if program.characters() != expected:
        sys.exit(f"the box holds {program.characters()} characters, not {expected}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--megabytes", type=int, default=8)
    parser.add_argument("--pastes", type=int, default=6)
    parser.add_argument("--values", type=int, default=20000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    xvfb, screen = start_xvfb()
    program = Program(args.binary, screen)
    try:
        box = program.at(MASS_RATIO_BOX)
        calculation = program.at(CALCULATION)
        print(f"start: {program.rss_mb():.1f} MB", flush=True)

        megabyte = "0." + "7" * (1 << 20)
        offer_clipboard(program.env, megabyte)
        program.timed("mousemove", *box, "click", "1")
        for i in range(args.pastes):
            program.timed("key", "ctrl+a")
            ms = program.timed("key", "ctrl+v")
            check_length(program, len(megabyte))
            print(f"paste {i + 1} of 1 MB: {ms:.0f} ms, {program.rss_mb():.1f} MB", flush=True)

        big = "0." + "7" * (args.megabytes << 20)
        offer_clipboard(program.env, big)
        program.timed("key", "ctrl+a")
        ms = program.timed("key", "ctrl+v")
        check_length(program, len(big))
        print(f"paste of {args.megabytes} MB: {ms:.0f} ms, {program.rss_mb():.1f} MB", flush=True)
        steps = [("click on Calculation", ("mousemove", *calculation, "click", "1")),
                 ("click into the box", ("mousemove", *box, "click", "1")),
                 ("key Home", ("key", "Home")),
                 ("key End", ("key", "End")),
                 ("typing a digit", ("key", "5")),
                 ("key BackSpace", ("key", "BackSpace")),
                 ("click on Calculation", ("mousemove", *calculation, "click", "1"))]
        for name, command in steps:
            ms = program.timed(*command)
            print(f"{name} with {args.megabytes} MB in the box: {ms:.0f} ms", flush=True)
        print(f"memory with {args.megabytes} MB in the box: {program.rss_mb():.1f} MB")

        # The same events with the long text and with a short one: the difference is what the
        # long text costs, the short text's figures the floor of the measurement itself.
        long_text = repeated_events(program, args.repeats, box, calculation)
        program.timed("mousemove", *box, "click", "1")
        program.xdotool("key", "ctrl+a", "0", "period", "3")
        program.settle()
        check_length(program, 3)
        short_text = repeated_events(program, args.repeats, box, calculation)
        for name in long_text:
            with_long = statistics.median(long_text[name])
            with_short = statistics.median(short_text[name])
            print(f"{name}: median {with_long:.0f} ms with {args.megabytes} MB in the box "
                  f"({', '.join(f'{v:.0f}' for v in long_text[name])}), "
                  f"{with_short:.0f} ms with 0.3 ({with_long / with_short:.2f} times)", flush=True)

        # Ordinary values, each typed over the last, in a program started afresh.
        program.close()
        program = Program(args.binary, screen)
        box = program.at(MASS_RATIO_BOX)
        program.timed("mousemove", *box, "click", "1")
        before = program.rss_mb()
        start = time.monotonic()
        chunk = 250
        for first in range(0, args.values, chunk):
            keys = []
            for i in range(first, min(first + chunk, args.values)):
                keys += ["ctrl+a", "0", "period", *str(100 + i % 800)]
            program.xdotool("key", "--delay", "0", *keys)
            program.settle()
        print(f"typing {args.values} values: {program.rss_mb() - before:+.1f} MB "
              f"({before:.1f} -> {program.rss_mb():.1f} MB), "
              f"{time.monotonic() - start:.0f} s")
    finally:
        program.close()
        xvfb.terminate()
        xvfb.wait(timeout=10)


if __name__ == "__main__":
    main()
