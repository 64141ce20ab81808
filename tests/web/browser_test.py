#!/usr/bin/env python3
"""The web album in a real browser: headless Chromium over file://.

browser_test.py KADRION_DB MAKE_WEB_FIXTURE AXE_JS

Builds a web album of a test album, opens it from its folder and checks that every picture decodes
after scrolling, captions are on the pages, Right and Escape move, nothing is asked of anything
outside the folder, the console stays clean and axe-core finds no serious or critical violation.
Exits 77 (skipped) only when no browser can be had here.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("python3-selenium is not installed (scripts/setup installs it)")

CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    skip("chromium and chromium-driver are not installed (scripts/setup installs them)")

kadrion_db, make_fixture, axe_js = sys.argv[1:4]
if not os.path.isfile(axe_js):
    sys.exit("axe-core is missing at %s: run scripts/setup" % axe_js)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


work = tempfile.mkdtemp(prefix="kadrion-web-")
program = os.path.join(work, "program")
target = os.path.join(work, "site")
COUNT = 120  # more thumbnails than the first screens of a phone and a desktop show
subprocess.run([make_fixture, program, str(COUNT)], check=True)
subprocess.run([kadrion_db, "web", program, target], check=True)
site_url = "file://" + target + "/"

options = Options()
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run", "--window-size=1280,900",
                 "--user-data-dir=" + os.path.join(work, "profile")):
    options.add_argument(argument)
options.binary_location = CHROMIUM
options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
driver = webdriver.Chrome(service=Service(DRIVER), options=options)
driver.set_page_load_timeout(120)
wait = WebDriverWait(driver, 60)
axe = open(axe_js, encoding="utf-8").read()


def all_images_decode():
    """Scrolls the page down step by step, then waits until every image has decoded."""
    height = driver.execute_script("return document.documentElement.scrollHeight")
    for y in range(0, height + 900, 600):
        driver.execute_script("window.scrollTo(0, arguments[0])", y)
        time.sleep(0.05)
    try:
        wait.until(lambda d: d.execute_script(
            "return Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)"))
    except Exception:
        pass
    broken = driver.execute_script(
        "return Array.from(document.images).filter(i => !(i.complete && i.naturalWidth > 0)).map(i => i.src)")
    check(not broken, "%s: images that did not decode: %s" % (driver.current_url, broken[:5]))
    return driver.execute_script("return document.images.length")


def axe_clean():
    driver.execute_script(axe)
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        # No preload: it would fetch the style sheets, which the pages' policy rightly forbids.
        "axe.run(document, {preload: false}).then(r => done(JSON.stringify(r.violations))).catch(e => done(String(e)));")
    try:
        violations = json.loads(result)
    except ValueError:
        check(False, "axe-core did not run: %s" % result)
        return
    bad = [v for v in violations if v.get("impact") in ("serious", "critical")]
    check(not bad, "%s: axe-core: %s" % (
        driver.current_url, [(v["id"], v["impact"], [n["target"] for n in v["nodes"]][:3]) for v in bad]))


asked = []  # (page, address) of every request the pages made, in order


def requests():
    """The requests made since the last call, also kept in `asked`."""
    new = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            new.append((message["params"].get("documentURL", ""), message["params"]["request"]["url"]))
    asked.extend(new)
    return new


def text():
    return driver.find_element(By.TAG_NAME, "body").text


def press(key):
    driver.find_element(By.TAG_NAME, "body").send_keys(key)


# The index: each album with its cover, name and count.
driver.get(site_url + "index.html")
check(driver.execute_script("return document.documentElement.lang") == "ru", "index: lang is not ru")
check(all_images_decode() >= 1, "index: no cover")
check("Семья <&>" in text() and "%d снимков" % COUNT in text(), "index: album name or count missing")
axe_clean()

# The album page: its first screen asks for little (lazy thumbnails), every thumbnail decodes once
# scrolled to, numbers and titles are there.
requests()
driver.get(site_url + "album-1/index.html")
time.sleep(2)
loaded = [url for _, url in requests()]
first_screen = sum(os.path.getsize(target + "/" + url[len(site_url):]) for url in set(loaded)
                   if url.startswith(site_url))
print("first screen of the album page: %d bytes in %d files" % (first_screen, len(set(loaded))))
check(first_screen < 600 * 1024, "album: the first screen asks for %d bytes" % first_screen)
check(len([u for u in loaded if "/album-1/t" in u]) < COUNT, "album: every thumbnail was asked for at once")
check(all_images_decode() == COUNT, "album: not every thumbnail is on the page")
body = text()
check("<script>alert(1)</script>" in body, "album: the hostile title is not shown as text")
check("Снимок номер %d" % COUNT in body, "album: the last title is missing")
check(driver.execute_script("return typeof window.alertCalled") == "undefined", "album: page script ran")
axe_clean()

# The picture view: title, date, description and sound; keys move.
driver.get(site_url + "album-1/2.html")
all_images_decode()
body = text()
check("<script>alert(1)</script>" in body, "view: title missing")
check("03.05.2004" in body, "view: date missing")
check("\"><img src=x onerror=alert(2)> & 'кавычки'" in body, "view: description missing")
check(len(driver.find_elements(By.CSS_SELECTOR, "audio[src='2-sound.wav']")) == 1, "view: sound missing")
axe_clean()
press(Keys.ARROW_RIGHT)
wait.until(lambda d: d.current_url.endswith("/album-1/3.html"))
check("Снимок 3" in text(), "view 3: the untitled picture is not called Снимок 3")
press(Keys.ESCAPE)
wait.until(lambda d: "/album-1/index.html" in d.current_url)
check(driver.current_url.endswith("index.html#p3"), "Escape did not return to the grid at picture 3")
driver.get(site_url + "album-1/%d.html" % COUNT)
press(Keys.HOME)
wait.until(lambda d: d.current_url.endswith("/album-1/1.html"))
# The slide show moves on by itself.
press(" ")
WebDriverWait(driver, 30).until(lambda d: d.current_url.endswith("/album-1/2.html#play"))

# Nothing was asked of anything outside the folder, and the console stayed clean.
requests()
outside = set()
for page, url in asked:
    # Asked by one of the album's pages (the browser's own start page asks for its own things);
    # data: addresses are the browser's own audio control icons and leave nothing.
    if page.startswith(site_url) and not url.startswith(site_url) and not url.startswith("data:"):
        outside.add(url)
check(not outside, "requests outside the folder: %s" % sorted(outside)[:5])
errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
check(not errors, "console errors: %s" % errors[:5])

driver.quit()
shutil.rmtree(work, ignore_errors=True)
if failures:
    sys.exit(1)
print("PASS: the web album opens in Chromium")
