#!/usr/bin/env python3
"""What a visitor's browser fetches for the first screen of a web album page, before scrolling.

first_screen.py SITE [SHOT_PREFIX]

Opens SITE/album-1/index.html (a web album made by `kadrion-db web`, say of the 1,000 photos of
bench_web_album's corpus) in headless Chromium over file:// at a desktop's window (1280 x 800) and a
phone's (390 x 844, at 1 and 3 device pixels a point), and prints for each the bytes of every file the
page asked for in its first two seconds (first_screen_kb_WIDTHxHEIGHT@SCALEx), how many thumbnails
that was, and the largest 1x thumbnail of the album. With SHOT_PREFIX, saves a screenshot of each
first screen as SHOT_PREFIX-WxH@SCALEx.png.
"""
import json
import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

site = os.path.abspath(sys.argv[1])
shots = sys.argv[2] if len(sys.argv) > 2 else None
site_url = "file://" + site + "/"
album = os.path.join(site, "album-1")
thumbnails = [f for f in os.listdir(album) if f.startswith("t") and f.endswith(".jpg") and "@" not in f]
print("thumbnails: %d" % len(thumbnails))
print("thumbnail_1x_max_kb: %.1f" % (max(os.path.getsize(os.path.join(album, f)) for f in thumbnails) / 1024))

# A desktop, a phone as the page's layout sees it, and the same phone with its three device pixels a
# point (it takes the 2x thumbnails).
for width, height, scale in ((1280, 800, 1), (390, 844, 1), (390, 844, 3)):
    profile = tempfile.mkdtemp(prefix="kadrion-first-screen-")
    options = Options()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run", "--hide-scrollbars",
                     "--user-data-dir=" + profile):
        options.add_argument(argument)
    options.binary_location = shutil.which("chromium")
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    # The inner size is what a page lays out in.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": width < 600})
    driver.get(site_url + "album-1/index.html")
    time.sleep(2)
    urls = set()
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            urls.add(message["params"]["request"]["url"])
    local = [u[len(site_url):] for u in urls if u.startswith(site_url)]
    total = sum(os.path.getsize(os.path.join(site, path)) for path in local)
    print("first_screen_kb_%dx%d@%dx: %.0f (%d files, %d thumbnails)" % (
        width, height, scale, total / 1024, len(local), len([p for p in local if "/t" in p])))
    if shots:
        driver.save_screenshot("%s-%dx%d@%dx.png" % (shots, width, height, scale))
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
