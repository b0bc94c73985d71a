#!/usr/bin/env python3
"""The week as a page, checked in a real browser.

Starts a sandbox of its own (the demo family), writes the report page of
both demo children for three weeks with `parents-cli report --json` (which
also prints the analysis texts the page was made from), opens every page in
one headless Chromium driven over the DevTools protocol (a pipe, no port),
and checks per page:

- what each chart drew, read back from the chart's own elements into the
  page's #drawn, equals the numbers of the texts (the minutes per weekday of
  both seasons, the study types' and goals' weights) under the right labels;
- the texts' words, sentences, results, titles and sums are on the page;
- no script error, exception or console error was logged;
- the child's Korean name is drawn with a font that has Korean glyphs;
- a screenshot PNG is written beside the pages.

Skips (exit 77) with the reason when Chromium or a Korean font is missing.
With PARENTS_README_SHOT=FILE it also writes the upper part of the first
child's week to FILE (the README's picture).

usage: report_page_test.py SANDBOX PARENTS_CLI OUTPUT_FOLDER
"""
import base64
import datetime
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
WEEKS = (0, -1, -2)


def fail(message):
    print("report page test FAILED: " + message)
    sys.exit(1)


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


def find_chromium():
    configured = os.environ.get("PARENTS_CHROMIUM")
    if configured:
        return configured if os.access(configured, os.X_OK) else None
    for name in ("chromium", "chromium-browser", "google-chrome", "google-chrome-stable"):
        path = shutil.which(name)
        if path:
            return path
    return None


def korean_families():
    try:
        out = subprocess.run(["fc-list", ":lang=ko", "family"], capture_output=True, text=True, check=False).stdout
    except FileNotFoundError:
        return set()
    families = set()
    for line in out.splitlines():
        for name in line.split(","):
            if name.strip():
                families.add(name.strip())
    return families


class Sandbox:
    def __init__(self, exe, data):
        self.process = subprocess.Popen(
            [exe, "--procedure-port", "0", "--api-port", "0", "--web-port", "0", "--family", "demo",
             "--data", data, "--parent-pid", str(os.getpid())],
            stdout=subprocess.PIPE, text=True)
        self.urls = {}
        deadline = time.time() + 10
        while len(self.urls) < 3:
            line = self.process.stdout.readline()
            if not line or time.time() > deadline:
                fail("the sandbox did not start")
            kind, _, url = line.strip().partition(" ")
            self.urls[kind] = url

    def args(self):
        return ["--procedure", self.urls["procedure"], "--api", self.urls["api"], "--web", self.urls["web"]]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class DevTools:
    """Chromium's DevTools protocol over --remote-debugging-pipe (fds 3 and 4)."""

    def __init__(self, chromium, profile):
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        # The ends the browser gets, moved above 3 and 4 so that placing
        # them there cannot close one of them.
        to_browser_r, from_browser_w = (self._moved_up(fd) for fd in (to_browser_r, from_browser_w))
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--remote-debugging-pipe", "--hide-scrollbars",
                 "--force-color-profile=srgb", "--lang=ko-KR"]
        # Chromium refuses to start as root with its sandbox on; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        # The browser reads the protocol from fd 3 and writes to fd 4; the
        # shell (bash: dash reads only one-digit descriptors) puts the pipes
        # there once Python has handed them over.
        wrapper = 'exec "$@" 3<&%d 4>&%d %d<&- %d>&-' % (to_browser_r, from_browser_w, to_browser_r, from_browser_w)
        self.process = subprocess.Popen(["bash", "-c", wrapper, "bash", chromium] + flags + ["about:blank"],
                                        pass_fds=(to_browser_r, from_browser_w), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.out = os.fdopen(to_browser_w, "wb", buffering=0)
        self.inp = os.fdopen(from_browser_r, "rb", buffering=0)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    @staticmethod
    def _moved_up(fd):
        high = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
        os.close(fd)
        return high

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                fail("Chromium did not answer in time")
            chunk = self.inp.read(65536)
            if not chunk:
                fail("Chromium closed the protocol pipe")
            self.buffer += chunk
        message, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        self.out.write(json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    fail("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, method, timeout=30):
        deadline = time.time() + timeout
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                del self.events[i]
                return event
        while True:
            event = self._read_message(deadline)
            if event.get("method") == method:
                return event
            self.events.append(event)

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=10)
        except SystemExit:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def run_cli(cli, arguments, password="demo1234"):
    done = subprocess.run([cli] + arguments + ["--password-stdin"], input=password + "\n",
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        fail("parents-cli %s: exit %d\n%s" % (" ".join(arguments[:1]), done.returncode, done.stderr))
    return json.loads(done.stdout)


def plain(text):
    return (str(text).replace("&lt;", "<").replace("&gt;", ">").replace("&apos;", "'")
            .replace("&amp;", "&"))


def expected_charts(texts):
    days = texts["day_of_week"]
    if len(days) != 18:
        fail("day_of_week has %d objects" % len(days))
    # Positions 1-6 are Monday to Saturday, 7 Sunday (or -1: no study).
    for first in (0, 8):
        for i in range(7):
            if days[first + i]["dayOfWeek"] not in ((i + 1) % 7, -1):
                fail("day_of_week position %d is weekday %s" % (first + i + 1, days[first + i]["dayOfWeek"]))
    graph = lambda rows: {
        "labels": [r["activity_title"] for r in rows],
        "values": [[r["total_count_weight"] for r in rows], [r["today_count_weight"] for r in rows]],
    }
    return {
        "week": {"values": [[d["values"] for d in days[0:7]], [d["values"] for d in days[8:15]]]},
        "activity": graph(texts["activity_graph"]),
        "goals": graph(texts["goal_graph"]),
    }


def screenshot(tools, path, height=None):
    size = tools.call("Page.getLayoutMetrics")["cssContentSize"]
    image = tools.call("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": size["width"], "height": min(size["height"], height or size["height"]),
                 "scale": 1}})
    with open(path, "wb") as f:
        f.write(base64.b64decode(image["data"]))


def check_page(tools, path, analysis, shot, families):
    texts = analysis["texts"]
    tools.events = []
    tools.call("Page.navigate", {"url": "file://" + path})
    tools.wait_for("Page.loadEventFired")
    got = tools.call("Runtime.evaluate", {
        "expression": "JSON.stringify({drawn: document.getElementById('drawn').textContent, "
                      "errors: window.pageErrors, text: document.body.innerText})",
        "returnByValue": True})["result"]["value"]
    page = json.loads(got)
    problems = [e for e in tools.events if e.get("method") == "Runtime.exceptionThrown"
                or (e.get("method") == "Log.entryAdded" and e["params"]["entry"]["level"] == "error")
                or (e.get("method") == "Runtime.consoleAPICalled" and e["params"]["type"] in ("error", "assert"))]
    if problems or page["errors"]:
        fail("%s logged errors: %s %s" % (path, page["errors"], json.dumps(problems)[:2000]))
    if not page["drawn"]:
        fail("%s drew no charts" % path)
    drawn = {chart["id"]: chart for chart in json.loads(page["drawn"])}
    for chart_id, want in expected_charts(texts).items():
        chart = drawn.get(chart_id)
        if chart is None:
            fail("%s has no chart %s" % (path, chart_id))
        values = [d["values"] for d in chart["datasets"]]
        if len(values) != len(want["values"]) or any(
                len(a) != len(b) or any(abs(x - y) > 0.01 for x, y in zip(a, b))
                for a, b in zip(values, want["values"])):
            fail("%s: chart %s drew %s, the texts say %s" % (path, chart_id, values, want["values"]))
        if "labels" in want and chart["labels"] != want["labels"]:
            fail("%s: chart %s is labelled %s, the texts say %s" % (path, chart_id, chart["labels"], want["labels"]))
    week_labels = drawn["week"]["labels"]
    if len(week_labels) != 7:
        fail("%s: the week chart has %d days" % (path, len(week_labels)))
    for label, day in zip(week_labels, analysis["week"]["days"]):
        weekday = "월화수목금토일"[datetime.date.fromisoformat(day).weekday()]
        if label != "%s (%s)" % (day[5:].replace("-", "/"), weekday):
            fail("%s: the label %s is not the day %s" % (path, label, day))
    text = page["text"]
    wanted = [analysis["child"]["name"], analysis["week"]["title"],
              "Season 1: %d min this week" % texts["day_of_week"][7]["values"],
              "Season 2: %d min this week" % texts["day_of_week"][15]["values"]]
    wanted += [plain(w["content"]) for w in texts["word"]] + [plain(s["content"]) for s in texts["sentence"]]
    wanted += [r["result"] for r in texts["result"] if r["result"]]
    if analysis["book"]["id"]:
        wanted.append(plain(analysis["book"]["title"]))
    for piece in wanted:
        if piece not in text:
            fail("%s does not show %r" % (path, piece))

    # The Korean name is drawn with a font that has Korean glyphs.
    root = tools.call("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
    node = tools.call("DOM.querySelector", {"nodeId": root, "selector": "#child"})["nodeId"]
    fonts = tools.call("CSS.getPlatformFontsForNode", {"nodeId": node})["fonts"]
    if not any(f["familyName"] in families and f["glyphCount"] > 0 for f in fonts):
        fail("%s: the child's name is drawn with %s, none of the Korean fonts %s" % (path, fonts, sorted(families)))

    screenshot(tools, shot)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    sandbox_exe, cli, out = sys.argv[1:]
    chromium = find_chromium()
    if chromium is None:
        skip("no Chromium on the path (Debian's chromium; or set PARENTS_CHROMIUM)")
    families = korean_families()
    if not families:
        skip("no font with Korean glyphs (Debian's fonts-nanum or fonts-noto-cjk)")
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="report-page-%d-" % os.getpid())
    sandbox = Sandbox(sandbox_exe, os.path.join(work, "data"))
    tools = None
    try:
        family = run_cli(cli, ["sync"] + sandbox.args() + ["--home", os.path.join(work, "sync"), "--id", "demo",
                                                           "--json"])
        children = [c["customer_no"] for c in family["children"]]
        if len(children) != 2:
            fail("the demo family has %d children" % len(children))
        pages = []
        for child in children:
            for week in WEEKS:
                name = "week-%d-%d" % (child, -week)
                path = os.path.join(os.path.abspath(out), name + ".html")
                analysis = run_cli(cli, ["report"] + sandbox.args() + [
                    "--home", os.path.join(work, name), "--id", "demo", "--child", str(child),
                    "--week", str(week), "--html", path, "--json"])
                pages.append((path, analysis, os.path.join(out, name + ".png")))
        tools = DevTools(chromium, os.path.join(work, "profile"))
        targets = tools.call("Target.getTargets", session=False)["targetInfos"]
        page_targets = [t for t in targets if t["type"] == "page"]
        target = page_targets[0]["targetId"] if page_targets else tools.call(
            "Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        tools.session = tools.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                   session=False)["sessionId"]
        for method in ("Page.enable", "Runtime.enable", "Log.enable", "DOM.enable", "CSS.enable"):
            tools.call(method)
        tools.call("Emulation.setDeviceMetricsOverride",
                   {"width": 1000, "height": 900, "deviceScaleFactor": 1, "mobile": False})
        # Every series must have values somewhere, or its check compared zeros.
        series = {"season 1": 0, "season 2": 0, "study types of today": 0, "goals of all runs": 0}
        for path, analysis, shot in pages:
            check_page(tools, path, analysis, shot, families)
            texts = analysis["texts"]
            series["season 1"] += sum(d["values"] for d in texts["day_of_week"][0:7])
            series["season 2"] += sum(d["values"] for d in texts["day_of_week"][8:15])
            series["study types of today"] += sum(g["today_count_weight"] for g in texts["activity_graph"])
            series["goals of all runs"] += sum(g["total_count_weight"] for g in texts["goal_graph"])
        # The README's picture: the first child's week, its upper part.
        readme_shot = os.environ.get("PARENTS_README_SHOT")
        if readme_shot:
            tools.call("Page.navigate", {"url": "file://" + pages[0][0]})
            tools.wait_for("Page.loadEventFired")
            screenshot(tools, readme_shot, height=1135)
        empty = [name for name, total in series.items() if total == 0]
        if empty:
            fail("no page has values for %s: their checks compared only zeros" % ", ".join(empty))
        print("report pages ok: %d pages (%s), screenshots in %s" % (
            len(pages), ", ".join("%s %d" % item for item in series.items()), out))
    finally:
        if tools:
            tools.close()
        sandbox.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
