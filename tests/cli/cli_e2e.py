#!/usr/bin/env python3
"""End-to-end tests of lobeview-cli: the real program run from the shell, its output read back by
the standard library's JSON, CSV and XML readers.

    python3 cli_e2e.py path/to/lobeview-cli VERSION
"""

import csv
import io
import json
import math
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

CLI = None
VERSION = None
SVG = "{http://www.w3.org/2000/svg}"


def run(*args, stdin=None, env=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    p = subprocess.run([CLI, *args], input=stdin, capture_output=True, env=full_env, timeout=600)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def json_lines(text):
    return [json.loads(line) for line in text.splitlines()]


def flatten(record, prefix=""):
    out = {}
    for key, value in record.items():
        name = prefix + key
        if isinstance(value, dict):
            out.update(flatten(value, name + "_"))
        else:
            out[name] = value
    return out


def same_value(cell, value):
    """A CSV or table cell against the JSON value it must carry."""
    if isinstance(value, bool):
        return cell == ("true" if value else "false")
    if isinstance(value, (int, float)):
        return float(cell) == float(value)
    return cell == value


# Cases of every command; with --values both the exact geometry must be part of the build.
CASES = [
    ["lobes", "--q", "0.3"],
    ["lobes", "--q", "1e-11:1:5", "--log"],
    ["detached", "--q", "0.3", "--side1", "0.6", "--side2", "-0.2"],
    ["detached", "--q", "0.5", "--potential1", "4", "--requiv2", "0.2"],
    ["semi", "--q", "0.3", "--fills", "1:2:2", "--side", "0.25"],
    ["contact", "--q", "0.1:1:4", "--fill-out", "0:1:3"],
]


class Formats(unittest.TestCase):
    def test_csv_and_table_carry_the_numbers_json_carries(self):
        for args in CASES:
            with self.subTest(args=args):
                code, out, err = run(*args, "--format", "json")
                self.assertEqual(code, 0, err)
                records = json_lines(out)
                code, out_csv, err = run(*args, "--format", "csv")
                self.assertEqual(code, 0, err)
                self.assertIn("\r\n", out_csv, "RFC 4180 line ends")
                rows = list(csv.DictReader(io.StringIO(out_csv, newline="")))
                code, out_table, err = run(*args, "--format", "table")
                self.assertEqual(code, 0, err)
                blocks = [b for b in out_table.split("\n\n") if b.strip()]
                self.assertEqual(len(rows), len(records))
                self.assertEqual(len(blocks), len(records))
                for record, row, block in zip(records, rows, blocks):
                    flat = flatten(record)
                    self.assertEqual(list(row.keys()), list(flat.keys()) + ["error"])
                    self.assertEqual(row["error"], "")
                    lines = block.splitlines()
                    self.assertEqual([l.split()[0] for l in lines], list(flat.keys()))
                    # The table aligns its values in one column.
                    starts = {len(l) - len(l[len(l.split()[0]):].lstrip()) for l in lines}
                    self.assertEqual(len(starts), 1, block)
                    for line, (key, value) in zip(lines, flat.items()):
                        self.assertTrue(same_value(row[key], value), (key, row[key], value))
                        cell = line[len(key):].strip()
                        self.assertTrue(same_value(cell, value), (key, cell, value))

    def test_numbers_are_shortest_round_trip(self):
        def digits(text):
            mantissa = re.split("[eE]", text)[0].lstrip("-").replace(".", "")
            return mantissa.strip("0")

        code, out, _ = run("lobes", "--q", "0.3", "--format", "json")
        self.assertEqual(code, 0)
        numbers = re.findall(r"(?<=[:\[,])-?[0-9][0-9.eE+-]*", out)
        self.assertGreater(len(numbers), 30)
        for text in numbers:
            # Python's repr is the shortest text that reads back as the same double.
            self.assertEqual(digits(text), digits(repr(float(text))), text)

    def test_default_format_in_a_pipe_is_json_lines(self):
        code, out, _ = run("lobes", "--q", "0.3")
        self.assertEqual(code, 0)
        self.assertEqual(len(json_lines(out)), 1)

    def test_no_nan_or_inf_anywhere_at_the_ends_of_the_domain(self):
        for args in [
            ["lobes", "--q", "1e-11:1:23", "--log"],
            ["contact", "--q", "1e-11:1:7", "--log", "q", "--fill-out", "0:1:3"],
            ["semi", "--q", "1e-11:1:5", "--log", "--fills", "1:2:2", "--side", "0.0001:0.9:4"],
            ["detached", "--q", "1e-11:1:5", "--log", "--side1", "1e-4:1:3", "--side2", "1e-4:1:3"],
        ]:
            for fmt in ("json", "csv", "table"):
                with self.subTest(args=args, format=fmt):
                    code, out, err = run(*args, "--format", fmt)
                    self.assertIn(code, (0, 1), err)
                    self.assertIsNone(re.search(r"\b(nan|inf|infinity|null)\b", out, re.I), out[:2000])


class Grids(unittest.TestCase):
    def test_a_grids_rows_equal_single_runs(self):
        code, out, err = run("contact", "--q", "0.05:0.95:4", "--fill-out", "0:1:3")
        self.assertEqual(code, 0, err)
        records = json_lines(out)
        self.assertEqual(len(records), 12)
        for record in records:
            code, single, _ = run("contact", "--q", repr(record["q"]), "--fill-out",
                                  repr(record["fill_out"]))
            self.assertEqual(code, 0)
            self.assertEqual(json_lines(single), [record])

    def test_rows_keep_input_order_whatever_the_jobs(self):
        args = ["lobes", "--q", "0.01:0.99:300", "--values", "grid", "--format", "csv"]
        code, one, _ = run(*args, "--jobs", "1")
        self.assertEqual(code, 0)
        for jobs in ("2", "7"):
            code, many, _ = run(*args, "--jobs", jobs)
            self.assertEqual(code, 0)
            self.assertEqual(many, one, jobs)
        qs = [float(r["q"]) for r in csv.DictReader(io.StringIO(one, newline=""))]
        self.assertEqual(qs, sorted(qs))

    def test_a_cases_file_and_standard_input_give_the_same_records_as_the_options(self):
        text = "# systems\nq,side1,side2\n0.3,0.2,0.1\n\n0.5,0.6,0.2\n"
        with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
            f.write(text)
        try:
            code, from_file, err = run("detached", "--cases", f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual(code, 0, err)
        code, from_stdin, _ = run("detached", "--cases", "-", stdin=text.encode())
        self.assertEqual(code, 0)
        self.assertEqual(from_stdin, from_file)
        expected = []
        for q, s1, s2 in (("0.3", "0.2", "0.1"), ("0.5", "0.6", "0.2")):
            expected += json_lines(run("detached", "--q", q, "--side1", s1, "--side2", s2)[1])
        self.assertEqual(json_lines(from_file), expected)

    def test_a_constant_on_the_command_line_joins_every_line(self):
        code, out, err = run("contact", "--q", "0.3", "--cases", "-", stdin=b"fill_out\n0\n1\n")
        self.assertEqual(code, 0, err)
        self.assertEqual([r["fill_out"] for r in json_lines(out)], [0, 1])


class BadInput(unittest.TestCase):
    def test_usage_errors_exit_2_before_any_output(self):
        cases = [
            (["lobes", "--q", "0.3", "--mass", "1"], "--mass"),
            (["lobes"], "needs --q"),
            (["lobes", "--q", "0:1"], "start:stop:count"),
            (["lobes", "--q", "0:1:0"], "count"),
            (["lobes", "--q", "0:1:5", "--log"], "above 0"),
            (["detached", "--q", "0.3", "--side1", "0.2"], "star 2"),
            (["detached", "--q", "0.3", "--side1", "0.2", "--potential1", "3", "--side2", "0.1"],
             "exactly one"),
            (["semi", "--q", "0.3", "--side", "0.2"], "--fills"),
            (["contact", "--q", "0.3", "--fill-out", "0.5", "--format", "xml"], "--format"),
            (["lobes", "--q", "0.3", "--jobs", "0"], "--jobs"),
            (["lobes", "--cases", "/nonexistent/cases.csv"], "cannot read"),
            (["lobes", "--cases", "-", "--q", "0.1:0.2:2"], "one value"),
            (["plot", "lobes", "--q", "0.1:0.3:3"], "one case"),
            (["plot", "lobes", "--q", "0.3", "--dots", "--plane", "xy"], "(x, z)"),
            ([], ""),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                code, out, err = run(*args, stdin=b"q\n0.3\n")
                self.assertEqual(code, 2, err)
                self.assertEqual(out, "")
                self.assertIn(says, err)

    def test_a_bad_header_is_a_usage_error_naming_the_column(self):
        code, out, err = run("lobes", "--cases", "-", stdin=b"q,mass\n0.3,1\n")
        self.assertEqual((code, out), (2, ""))
        self.assertIn('"mass"', err)

    def test_refused_cases_appear_in_place_and_the_others_still_run(self):
        code, out, err = run("contact", "--q", "0.3", "--fill-out", "-0.5:1:4", "--values", "both")
        records = json_lines(out)
        self.assertEqual(code, 1, err)
        self.assertEqual(len(records), 4)
        self.assertIn("error", records[0])
        self.assertIn("fill_out", records[0]["error"])
        self.assertEqual(records[0]["fill_out"], -0.5)
        self.assertTrue(all("error" not in r for r in records[1:]), records)

    def test_a_word_where_a_number_belongs_names_the_option_and_its_range(self):
        for fmt in ("json", "csv", "table"):
            with self.subTest(format=fmt):
                code, out, _ = run("detached", "--q", "0.3", "--side1", "big", "--side2", "0.1",
                                   "--format", fmt)
                self.assertEqual(code, 1)
                self.assertIn('side1 must be a number at least 0.0001 in magnitude', out)
                self.assertIn('got \\"big\\"' if fmt == "json" else 'got ""big""' if fmt == "csv"
                              else 'got "big"', out)

    def test_bad_lines_of_a_cases_file_are_reported_by_number(self):
        text = ("q,fill_out\n0.3,0.5\n0.3\n0.3,half\n" + "9" * 5000 + "\n\"0.3,1\n0.2,1.2\n").encode()
        code, out, err = run("contact", "--cases", "-", "--format", "csv", "--values", "grid",
                             stdin=text)
        self.assertEqual(code, 1, err)
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        self.assertEqual([r["error"][:8] for r in rows],
                         ["", "line 3: ", "line 4: ", "line 5: ", "line 6: ", ""])
        self.assertIn("expected 2 fields", rows[1]["error"])
        self.assertIn("fill_out must be a number", rows[2]["error"])
        self.assertIn("longer than", rows[3]["error"])
        self.assertIn("quote", rows[4]["error"])
        self.assertEqual(rows[5]["inputs_fill_out_capped"], "true")

    def test_a_locale_with_a_decimal_comma_changes_no_digit(self):
        for args in [["contact", "--q", "0.1:1:3", "--fill-out", "0.5", "--format", "csv"],
                     ["lobes", "--q", "0.3", "--format", "table"],
                     ["lobes", "--q", "0.3", "--format", "json"],
                     ["plot", "detached", "--q", "0.3", "--side1", "0.3", "--side2", "0.2"],
                     ["plot", "lobes", "--q", "0.3", "--dots"]]:
            with self.subTest(args=args):
                plain = run(*args, env={"LC_ALL": "C"})
                comma = run(*args, env={"LC_ALL": "de_DE.UTF-8"})
                self.assertEqual(plain[0], 0, plain[2])
                self.assertEqual(comma, plain)


class Program(unittest.TestCase):
    def test_version_is_the_windows(self):
        code, out, _ = run("--version")
        self.assertEqual((code, out.strip()), (0, "lobeview-cli " + VERSION))

    def test_help_lists_the_commands(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        for word in ("lobes", "detached", "semi", "contact", "plot", "--format", "--jobs"):
            self.assertIn(word, out)

    def test_progress_bar_only_on_a_terminal_and_not_with_quiet(self):
        # A grid far longer than the test: each run is stopped once it has shown its bar, or
        # after three seconds.
        args = ["lobes", "--q", "0.01:0.99:10000000", "--values", "grid", "--jobs", "1",
                "--format", "csv"]

        def stderr_of(extra, terminal):
            if terminal:
                reader, writer = pty.openpty()
            else:
                reader, writer = os.pipe()
            p = subprocess.Popen([CLI, *args, *extra], stdout=subprocess.DEVNULL, stderr=writer)
            os.close(writer)
            seen = b""
            deadline = time.monotonic() + 3.0
            while b"\r[" not in seen and time.monotonic() < deadline:
                ready, _, _ = select.select([reader], [], [], 0.1)
                if ready:
                    try:
                        chunk = os.read(reader, 4096)
                    except OSError:
                        break
                    if not chunk:
                        break
                    seen += chunk
            p.kill()
            p.wait()
            os.close(reader)
            return seen

        self.assertIn(b"\r[", stderr_of([], terminal=True))
        self.assertEqual(stderr_of(["--quiet"], terminal=True), b"")
        self.assertEqual(stderr_of([], terminal=False), b"")


def path_points(d):
    numbers = [float(v) for v in re.findall(r"-?[0-9]+(?:\.[0-9]+)?", d)]
    return list(zip(numbers[0::2], numbers[1::2]))


def to_svg(x, v):
    return 1000 * x + 1500, 1000 - 1000 * v


class Plots(unittest.TestCase):
    def exact(self, *args):
        code, out, err = run(*args, "--format", "json")
        self.assertEqual(code, 0, err)
        return json_lines(out)[0]["exact"]

    def svg(self, *args):
        code, out, err = run("plot", *args)
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith("<?xml"))
        return ET.fromstring(out)

    def paths(self, root):
        return {p.get("id"): path_points(p.get("d")) for p in root.iter(SVG + "path")}

    def test_critical_curves_pass_through_l1_and_l2_in_both_planes(self):
        for q in ("0.3", "1", "0.01"):
            e = self.exact("lobes", "--q", q)
            l1, l2 = to_svg(e["x_l1"], 0), to_svg(e["x_l2"], 0)
            for plane in ("xz", "xy"):
                with self.subTest(q=q, plane=plane):
                    root = self.svg("lobes", "--q", q, "--plane", plane)
                    paths = self.paths(root)
                    self.assertEqual(set(paths), {"lobe1", "lobe2", "outer"})
                    self.assertEqual(list(root.iter(SVG + "image")), [])
                    for name in ("lobe1", "lobe2"):
                        near = min(math.dist(p, l1) for p in paths[name])
                        self.assertLess(near, 0.01, name)  # 1e-5 of the separation
                        self.assertGreater(len(paths[name]), 300)
                    self.assertLess(min(math.dist(p, l2) for p in paths["outer"]), 0.01)
                    marks = {g.get("id"): float(g.get("data-x")) for g in root.iter(SVG + "g")
                             if g.get("class") == "lagrange"}
                    self.assertEqual(marks, {"L1": e["x_l1"], "L2": e["x_l2"], "L3": e["x_l3"]})

    def test_star_curves_meet_the_exact_radii(self):
        cases = [
            (["detached", "--q", "0.3", "--side1", "0.3", "--side2", "0.2"], ["star1", "star2"]),
            (["semi", "--q", "0.3", "--fills", "2", "--side", "0.3"], ["star1", "star2"]),
            (["contact", "--q", "0.3", "--fill-out", "0.5"], ["envelope"]),
        ]
        for args, names in cases:
            with self.subTest(args=args):
                e = self.exact(*args)
                paths = self.paths(self.svg(*args))
                for name in names:
                    self.assertIn(name, paths)
                # Each star's back and pole lie on the red curves (the curves' own vertices).
                for star, centre in (("star1", 0.0), ("star2", 1.0)):
                    s = e[star]
                    sign = -1 if star == "star1" else 1
                    points = paths.get(star) or paths["envelope"]
                    back = to_svg(centre + sign * s["back"], 0)
                    pole = to_svg(centre, s["pole"])
                    self.assertLess(min(math.dist(p, back) for p in points), 0.01)
                    self.assertLess(min(math.dist(p, pole) for p in points), 0.01)

    def test_a_refused_case_draws_nothing(self):
        code, out, err = run("plot", "contact", "--q", "0.3", "--fill-out", "-1")
        self.assertEqual((code, out), (1, ""))
        self.assertIn("fill_out", err)

    def test_output_file(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "lobes.svg")
            code, out, _ = run("plot", "lobes", "--q", "0.3", "-o", path)
            self.assertEqual((code, out), (0, ""))
            ET.parse(path)


if __name__ == "__main__":
    CLI, VERSION = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
