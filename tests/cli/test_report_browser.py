"""The library report in a real browser: headless Chromium driven by
Selenium opens the page of a fixture library from file:// and uses it as a
person would. Skipped, saying why, only when no browser is installed.

Run by ctest with QUELVANE_TOOL, QUELVANE_FIXTURES and QUELVANE_SCREENSHOT
(where the screenshot goes) in the environment."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

TOOL = os.environ["QUELVANE_TOOL"]
FIXTURES = Path(os.environ["QUELVANE_FIXTURES"])
SCREENSHOT = Path(os.environ.get("QUELVANE_SCREENSHOT", "report.png"))
HOSTILE = "<img src=x onerror=alert(1)>.mp3"
LIBRARY = {
    "A/full.mp3": "noise44_full.mp3",
    "A/lp16.mp3": "noise44_lp16.mp3",
    "A/lp19.mp3": "noise44_lp19.mp3",
    "B/music.mp3": "music44_lp17.mp3",
    "B/mpeg2.mp3": "noise22_mpeg2.mp3",
    "B/" + HOSTILE: "noise44_lp11.mp3",
    "C/reencoded.mp3": "analysis/reencoded_320_from_128.mp3",  # suspect
    "C/lossy.flac": "analysis/lossy_mp3_128.flac",  # lossy-sourced
}

webdriver = pytest.importorskip("selenium.webdriver", reason="python3-selenium is not installed")
from selenium.webdriver.chrome.service import Service as ChromeService  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402


def find_browser():
    for browser, driver in [("/usr/bin/chromium", "/usr/bin/chromedriver")]:
        if os.access(browser, os.X_OK) and os.access(driver, os.X_OK):
            return browser, driver
    return None


@pytest.fixture(scope="module")
def report(tmp_path_factory):
    root = tmp_path_factory.mktemp("library")
    for name, source in LIBRARY.items():
        (root / "lib" / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(FIXTURES / source, root / "lib" / name)
    result = subprocess.run([TOOL, "report", str(root / "lib"), "-o", str(root / "out"), "--jobs", "2", "--quiet"],
                            capture_output=True, stdin=subprocess.DEVNULL, timeout=300)
    assert result.returncode == 0, result.stderr
    return root / "out" / "index.html"


@pytest.fixture(scope="module")
def browser():
    found = find_browser()
    if not found:
        pytest.skip("no browser: Debian's chromium and chromium-driver are not installed (scripts/setup.sh installs them)")
    binary, driver = found
    options = webdriver.ChromeOptions()
    options.binary_location = binary
    profile = tempfile.mkdtemp(prefix="quelvane-chromium-")
    for flag in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
                 f"--user-data-dir={profile}", "--window-size=1600,1000"]:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = ChromeService(executable_path=driver)
    session = webdriver.Chrome(service=service, options=options)
    session.set_page_load_timeout(60)
    yield session
    session.quit()
    shutil.rmtree(profile, ignore_errors=True)


def open_report(browser, report, fragment=""):
    browser.get(report.as_uri() + fragment)
    WebDriverWait(browser, 20).until(lambda b: b.find_elements(By.CSS_SELECTOR, "#rows .row"))
    # A page that scripts of a hostile name could run in records it here.
    browser.execute_script("window.__alerts = []; window.alert = (m) => window.__alerts.push(String(m));")


def shown_names(browser):
    return [e.text for e in browser.find_elements(By.CSS_SELECTOR, "#rows .row .name")]


def column_values(browser, index):
    return [row.find_elements(By.XPATH, "./*")[index].text for row in browser.find_elements(By.CSS_SELECTOR, "#rows .row")]


def test_opens_from_file_with_every_file_and_no_console_error(browser, report):
    open_report(browser, report)
    assert len(browser.find_elements(By.CSS_SELECTOR, "#rows .row")) == len(LIBRARY)
    assert browser.find_element(By.ID, "shown-count").text == f"{len(LIBRARY)} of {len(LIBRARY)} files"
    errors = [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
    assert errors == []
    browser.save_screenshot(str(SCREENSHOT))


def test_the_hostile_name_is_text_and_runs_nothing(browser, report):
    open_report(browser, report)
    assert HOSTILE in shown_names(browser)
    assert browser.find_elements(By.CSS_SELECTOR, "#rows img[src='x']") == []
    assert browser.execute_script("return window.__alerts.length") == 0
    # Also when it is drawn again by a search for it.
    search = browser.find_element(By.ID, "search")
    search.send_keys("onerror")
    assert shown_names(browser) == [HOSTILE]
    assert browser.execute_script("return window.__alerts.length") == 0
    assert "q=onerror" in browser.current_url


def test_clicking_the_bandwidth_header_sorts_and_keeps_the_order_in_the_address(browser, report):
    open_report(browser, report)
    header = browser.find_element(By.CSS_SELECTOR, "#head button[data-key='bandwidth']")
    header.click()

    def khz(values):
        return [float(v.split()[0]) for v in values if v != "-"]

    ascending = khz(column_values(browser, 5))
    assert ascending == sorted(ascending) and len(ascending) == len(LIBRARY)
    assert "sort=bandwidth" in browser.current_url
    header.click()
    descending = khz(column_values(browser, 5))
    assert descending == sorted(ascending, reverse=True)
    # The address alone brings the view back.
    open_report(browser, report, "#sort=bandwidth&order=descending")
    assert khz(column_values(browser, 5)) == descending


def test_suspicious_files_come_first_and_the_verdict_filter_shows_their_rows(browser, report):
    open_report(browser, report)
    assert column_values(browser, 6)[:2] == ["lossy-sourced", "suspect"]
    assert [e.text for e in browser.find_elements(By.CSS_SELECTOR, "#suspicious li")] == [
        "lossy.flac: lossy-sourced", "reencoded.mp3: suspect"]
    for verdict, names in [("suspect", ["reencoded.mp3"]), ("lossy-sourced", ["lossy.flac"]),
                           ("no evidence", sorted(n.split("/")[1] for n in LIBRARY if n.startswith(("A", "B"))))]:
        Select(browser.find_element(By.ID, "verdict-filter")).select_by_value(verdict)
        assert sorted(shown_names(browser)) == names
        assert set(column_values(browser, 6)) == {verdict}
        assert browser.find_element(By.ID, "shown-count").text == f"{len(names)} of {len(LIBRARY)} files"


def test_a_thumbnail_opens_the_full_picture(browser, report):
    open_report(browser, report)
    thumbnail = browser.find_element(By.CSS_SELECTOR, "#rows .thumb img")
    WebDriverWait(browser, 10).until(lambda b: b.execute_script("return arguments[0].naturalWidth", thumbnail) > 0)
    browser.find_element(By.CSS_SELECTOR, "#rows .thumb").click()
    picture = browser.find_element(By.ID, "viewer-image")
    WebDriverWait(browser, 10).until(lambda b: b.execute_script(
        "return arguments[0].complete && arguments[0].naturalWidth", picture))
    assert "pictures/" in picture.get_attribute("src")
    width, height = browser.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight]", picture)
    assert width > 1000 and height > 500
    assert picture.size["width"] > 0 and picture.size["height"] > 0
