#!/usr/bin/python3
"""How the library report copes with a large library in Chromium: a
20,000-row report is opened from file:// and sorted, and the times are
measured by the browser itself (Navigation Timing, performance.now()).

A small library of fixture copies is scanned, then its rows are copied in
the database under new paths until there are ROWS of them (the analysis of
20,000 files is not what is measured here), and `quelvane report --db
--no-pictures` writes the page.

    /usr/bin/python3 bench/report_browser.py [BUILD_DIR]     (ROWS=20000, RUNS=5; KEEP=1 keeps the report)

Needs Debian's chromium, chromium-driver and python3-selenium, and a build
directory whose fixtures are made (ctest -R make_fixtures)."""

import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
tool = build / "cli" / "quelvane"
fixtures = build / "fixtures"
rows_wanted = int(os.environ.get("ROWS", "20000"))
runs = int(os.environ.get("RUNS", "5"))

work = Path(tempfile.mkdtemp(prefix="quelvane-report-bench-"))
try:
    sources = ["noise44_lp16.mp3", "music44_lp17.mp3", "noise44_full.mp3", "tones44_lp14.mp3", "noise22_mpeg2.mp3",
               "noise44_lp11.mp3", "noise44_lp19.mp3", "music48_lp20.mp3"]
    for i, source in enumerate(sources):
        (work / "lib").mkdir(exist_ok=True)
        shutil.copyfile(fixtures / source, work / "lib" / f"{i}-{source}")
    db = work / "library.sqlite"
    subprocess.run([tool, "scan", work / "lib", "--db", db, "--quiet"], check=True, stdout=subprocess.DEVNULL)

    with sqlite3.connect(db) as connection:
        originals = connection.execute(
            "SELECT f.size, f.mtime_ns, f.analysis_version, f.analysed_at, f.record, t.png "
            "FROM files f JOIN thumbnails t ON t.file_id = f.id").fetchall()
        for n in range(rows_wanted - len(originals)):
            size, mtime, version, analysed, record, png = originals[n % len(originals)]
            path = f"/music/folder{n % 200:03d}/artist {n % 37}/track {n:05d}.mp3"
            record = json.loads(record)
            record["file"] = path
            file_id = connection.execute(
                "INSERT INTO files (path, size, mtime_ns, analysis_version, analysed_at, record) "
                "VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
                (path.encode(), size, mtime, version, analysed, json.dumps(record))).fetchone()[0]
            connection.execute("INSERT INTO thumbnails (file_id, png) VALUES (?, ?)", (file_id, png))
    started = time.monotonic()
    subprocess.run([tool, "report", "--db", db, "-o", work / "report", "--no-pictures", "--quiet"], check=True,
                   stdout=subprocess.DEVNULL)
    made = time.monotonic() - started
    started = time.monotonic()
    subprocess.run([tool, "report", "--db", db, "-o", work / "report", "--no-pictures", "--quiet"], check=True,
                   stdout=subprocess.DEVNULL)
    again = time.monotonic() - started
    page = work / "report" / "index.html"
    print(f"report: {rows_wanted} rows, index.html {page.stat().st_size / 1e6:.1f} MB, "
          f"written with its thumbnails in {made:.2f} s, again (thumbnails kept) in {again:.2f} s")

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
                 f"--user-data-dir={work / 'profile'}", "--window-size=1600,1000"]:
        options.add_argument(flag)
    browser = webdriver.Chrome(service=ChromeService(executable_path="/usr/bin/chromedriver"),
                               options=options)
    opened, sorted_bandwidth, sorted_name, filtered = [], [], [], []
    scrolled = {200: [], 3000: []}
    try:
        for _ in range(runs):
            browser.get(page.as_uri())
            WebDriverWait(browser, 60).until(lambda b: b.find_elements(By.CSS_SELECTOR, "#rows .row"))
            opened.append(browser.execute_script(
                "const t = performance.getEntriesByType('navigation')[0]; return t.loadEventEnd - t.startTime;"))
            # A click's handler filters, sorts and renders the visible rows at
            # once; the time runs to the next frame after it.
            for key, times in (("bandwidth", sorted_bandwidth), ("name", sorted_name)):
                times.append(browser.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    const start = performance.now();
                    document.querySelector("#head button[data-key='" + arguments[0] + "']").click();
                    requestAnimationFrame(() => done(performance.now() - start));""", key))
            filtered.append(browser.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const search = document.getElementById("search");
                const start = performance.now();
                search.value = "track 1";
                search.dispatchEvent(new Event("input"));
                requestAnimationFrame(() => done(performance.now() - start));"""))
            # Scrolling as a wheel does (200 px a frame) and as a dragged
            # scroll bar does (3000 px: every row new in every frame); a
            # frame of the idle page takes 16.7 ms.
            browser.execute_script("location.hash = ''")
            for pixels, times in scrolled.items():
                times.append(browser.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    const viewport = document.getElementById("viewport");
                    const start = performance.now();
                    let steps = 0;
                    function next() {
                      viewport.scrollTop += arguments[0];
                      if (++steps < 50) requestAnimationFrame(next);
                      else requestAnimationFrame(() => done((performance.now() - start) / steps));
                    }
                    requestAnimationFrame(next);""".replace("arguments[0]", str(pixels))))
            assert len(browser.find_elements(By.CSS_SELECTOR, "#rows .row")) < 100
    finally:
        browser.quit()

    def line(name, values):
        print(f"{name:34s} median {statistics.median(values):8.1f} ms  (min {min(values):.1f}, max {max(values):.1f})")

    line("open (navigation to load end)", opened)
    line("sort by bandwidth (click to frame)", sorted_bandwidth)
    line("sort by name (click to frame)", sorted_name)
    line("search (input to frame)", filtered)
    for pixels, times in scrolled.items():
        line(f"scroll, per frame of {pixels} px", times)
finally:
    if os.environ.get("KEEP"):
        print(f"kept {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
