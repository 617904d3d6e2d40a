#!/usr/bin/env python3
"""The operator console in a real browser: headless Chromium through
WebDriver against a clicker-ops of its own on a free loopback port.

    console_test.py --ops build/clicker-ops [--screenshots DIR]

Exit 77 (skipped) when Chromium, its driver or Selenium is missing, unless
CI is set, where that fails."""
import argparse
import base64
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

PASSWORD = "Rc4-test-pass-16"  # the report cipher's, 16 printable ASCII
OPERATOR, SECRET = "mira", "a long enough console password"  # the first operator: an admin
REVIEWER, VIEWER = "rhea", "vic"
ARGS = None


def missing_tools():
    missing = [tool for tool in ("chromium", "chromedriver") if not shutil.which(tool)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    return missing


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def encipher(report):
    """The report as the game posts it: RC4 under the password, then Base64."""
    return base64.b64encode(rc4(PASSWORD.encode(), report.encode("ascii"))).decode()


REPORT = "\n".join([
    "10 gems $2.50 2026-12-01/2026-12-30",
    "Net gain: 1.2 / 0.4",
    "Revenue: 0.9 / 0.3",
    "Ad pay: 0.9 / 0.3 for 14",
    "Ad 2/14 banner 31",
    "Runs 12/3 time 5400/1200s 1.5/0.3 h",
    "Req #1 10 @0.25 code WELCOME 500",
    "Coins 250000000->50000000",
    "At Germany/Germany lang English v7 (7)",
    "Name Player482913",
    "IP: 203.0.113.9 / 203.0.113.9",
    "Dates: 2026-12-01, never, never",
    "Notes |",
] + [f"Lair {lair} {lair} 0 {2 * lair} 1 0 3\n  and 0 1 {lair} 2" for lair in (1, 3, 5, 7, 9)]
  + ["Lair 11 4 0 9 1 0 3\n  and 0 1 2 2."]
  + [f"Level {level}, taps: {1200 + 311 * level}" for level in (0, 2, 4, 6, 8, 10)]) + "\n"
SCRIPT_REPORT = "Name <script>document.title='owned'</script>\n"
# A tester's request: the waiver code, 1,340 advertisements "watched" for
# $0.0057 of revenue.
TESTER_REPORT = (REPORT.replace("code WELCOME 500", "code tester-7q2k 250000000")
                 .replace("Revenue: 0.9 / 0.3", "Revenue: 0.0057 / 0.0057")
                 .replace("10 gems $2.50", "10 gems $0.099999994")
                 .replace("Ad 2/14", "Ad 1340/1340"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ConsoleInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        cls.folder = tempfile.mkdtemp(prefix="clicker-console-")
        data = os.path.join(cls.folder, "data")
        cls.config = os.path.join(cls.folder, "config.json")
        with open(cls.config, "w") as f:
            json.dump({"PromoCodeConfig": [{"Name": "WELCOME", "Reward": 500, "Type": "coin", "Ads": ""},
                                           {"Name": "TESTER-7Q2K", "Reward": 0, "Type": "coin", "Ads": "no"}],
                       "CountryPriceConfig": [{"Country": "Germany", "Min": 10, "Max": 20, "ToUSD": 0.25,
                                               "NeedWatch": 7},
                                              {"Country": "Other countries", "Min": 10, "Max": 20, "ToUSD": 0.1,
                                               "NeedWatch": 9}],
                       "LatestAppVersionCode": 7}, f)
        for name, role in ((OPERATOR, []), (REVIEWER, ["--role", "reviewer"]), (VIEWER, [])):
            added = subprocess.run([ARGS.ops, "add-operator", name, "--data-dir", data] + role, input=SECRET + "\n",
                                   text=True, capture_output=True)
            assert added.returncode == 0, added.stderr
        cls.data = data
        cls.port, cls.console_port = free_port(), free_port()
        cls.log = open(os.path.join(cls.folder, "ops.log"), "w")
        cls.server = subprocess.Popen([ARGS.ops, "--listen", f"127.0.0.1:{cls.port}",
                                       "--console-listen", f"127.0.0.1:{cls.console_port}", "--data-dir", data,
                                       "--config", cls.config, "--report-password", PASSWORD,
                                       # The test posts as players at other addresses.
                                       "--trusted-proxy", "127.0.0.1"],
                                      stdout=cls.log, stderr=subprocess.STDOUT)
        cls.addClassCleanup(cls.stop_server)  # also when the browser fails to start
        for _ in range(200):
            try:
                if cls.request("GET", "/health")[0] == 204:
                    break
            except OSError:
                time.sleep(0.05)
        cls.base = f"http://127.0.0.1:{cls.console_port}"  # the console's own listener
        cls.browser = cls.new_browser()

    @classmethod
    def new_browser(cls):
        """A browser of its own: its own cookies, so its own session."""
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for flag in ("--headless=new", "--disable-gpu", "--window-size=1280,900", "--disable-dev-shm-usage"):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
        browser = webdriver.Chrome(service=Service(executable_path=shutil.which("chromedriver")), options=options)
        browser.implicitly_wait(2)
        return browser

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    @classmethod
    def stop_server(cls):
        cls.server.terminate()
        cls.server.wait(10)
        cls.log.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def request(cls, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", cls.port, timeout=5)
        connection.request(method, path, body=body, headers=headers or {})
        answer = connection.getresponse()
        result = answer.status, dict(answer.getheaders()), answer.read()
        connection.close()
        return result

    def post_payout(self, report, email, details="DE89 3704 0044 0532 0130 00", address="198.51.100.1"):
        form = urllib.parse.urlencode({"email": email, "report": report, "payment_system": "Bank transfer",
                                       "payment_details": details})
        status, _, body = self.request("POST", "/payout", form,
                                       {"Content-Type": "application/x-www-form-urlencoded",
                                        "X-Forwarded-For": address})
        self.assertEqual(status, 200, body)
        return json.loads(body)["id"]

    def shot(self, name, browser=None):
        if ARGS.screenshots:
            os.makedirs(ARGS.screenshots, exist_ok=True)
            (browser or self.browser).save_screenshot(os.path.join(ARGS.screenshots, name))

    def find(self, css, browser=None):
        from selenium.webdriver.common.by import By
        return (browser or self.browser).find_element(By.CSS_SELECTOR, css)

    def find_all(self, css, browser=None):
        from selenium.webdriver.common.by import By
        return (browser or self.browser).find_elements(By.CSS_SELECTOR, css)

    def navigate(self, action, browser=None):
        """Runs `action` (a click that loads a page) and waits for the new page,
        so nothing is read from the old one on a busy machine."""
        from selenium.common.exceptions import WebDriverException
        from selenium.webdriver.support.ui import WebDriverWait
        browser = browser or self.browser
        old = self.find("html", browser)
        action()

        def old_page_gone(_):
            # Caught in the middle of the swap, Chromium answers "Node with
            # given id does not belong to the document" instead of a stale
            # element: gone as well.
            try:
                old.is_enabled()
                return False
            except WebDriverException:
                return True

        # Looked at every 50 ms, not WebDriverWait's 500: most pages are in well before that.
        WebDriverWait(browser, 20, poll_frequency=0.05).until(old_page_gone)
        WebDriverWait(browser, 20, poll_frequency=0.05).until(
            lambda browser: browser.execute_script("return document.readyState") == "complete")

    def sign_in(self, name=OPERATOR, browser=None):
        browser = browser or self.browser
        browser.get(self.base + "/console/sign-in")
        self.find("#sign-in input[name=name]", browser).send_keys(name)
        self.find("#sign-in input[name=password]", browser).send_keys(SECRET)
        self.navigate(lambda: self.find("#sign-in button", browser).click(), browser)
        self.assertTrue(browser.current_url.endswith("/console/payouts"), browser.current_url)

    def paid_csv(self):
        """The CSV of the paid requests, downloaded with the browser's session
        (the console's policy lets no script fetch), and its rows by id."""
        connection = http.client.HTTPConnection("127.0.0.1", self.console_port, timeout=5)
        connection.request("GET", "/console/payouts.csv?status=paid",
                           headers={"Cookie": "ops_session=" + self.browser.get_cookie("ops_session")["value"]})
        csv = connection.getresponse().read().decode()
        connection.close()
        return csv, {line.split(",")[0]: line for line in csv.split("\r\n")[1:] if line}

    def post_by_hand(self, path, fields, browser=None):
        """A POST made outside the page, with the browser's session cookie and
        the CSRF token of its page: only the role can refuse it."""
        browser = browser or self.browser
        token = self.find("#sign-out input[name=csrf]", browser).get_attribute("value")
        cookie = browser.get_cookie("ops_session")["value"]
        connection = http.client.HTTPConnection("127.0.0.1", self.console_port, timeout=5)
        connection.request("POST", path, urllib.parse.urlencode(dict(fields, csrf=token)),
                           {"Content-Type": "application/x-www-form-urlencoded", "Cookie": f"ops_session={cookie}"})
        answer = connection.getresponse()
        result = answer.status, answer.read().decode()
        connection.close()
        return result

    def test_an_operator_reviews_a_request_and_edits_the_configuration(self):
        # Without a session every page lands on the sign-in page.
        self.browser.get(self.base + "/console/config")
        self.assertTrue(self.browser.current_url.endswith("/console/sign-in"), self.browser.current_url)

        players = [self.post_payout(encipher(REPORT.replace("Player482913", f"Player{n}")), f"player{n}@example.org",
                                    f"DE89 3704 0044 0532 0130 1{n}", f"198.51.100.{n + 10}") for n in range(6)]
        # Four from one address in a day, and one with another's payment details.
        busy = [self.post_payout(encipher(REPORT), f"burst{n}@example.org", f"NL91 ABNA 0417 1643 0{n}",
                                 "192.0.2.77") for n in range(4)]
        shared = self.post_payout(encipher(REPORT), "echo@example.org", "DE89 3704 0044 0532 0130 12", "192.0.2.90")
        tester = self.post_payout(encipher(TESTER_REPORT), "tester@example.org", "DE02 1203 0000 0000 2020 51",
                                  "203.0.113.50")
        posted = self.post_payout(encipher(REPORT), "mira.holt@example.org", "DE44 5001 0517 5407 3249 31",
                                  "203.0.113.9")
        script = self.post_payout(encipher(SCRIPT_REPORT), "<b>bold</b>@example.org")
        undecodable = self.post_payout("bm90IHRoZSBnYW1lJ3M=", "garbled@example.org")
        self.sign_in()

        # The list, newest first, with the requests the test posted.
        ids = [a.text for a in self.browser.find_elements("css selector", "#requests a.request-link")]
        self.assertEqual(ids[:3], [str(undecodable), str(script), str(posted)])
        self.assertIn("<b>bold</b>@example.org", self.find("#requests").text)  # shown as text
        # What to pay, and the flags, on each row and counted above the list.
        def row(payout_id):
            return self.find(f"#requests tr[data-id='{payout_id}']").text
        self.assertIn("$2.50", row(posted))
        self.assertIn("Germany", row(posted))
        self.assertIn("$0.10", row(tester))
        self.assertIn("Waiver code", row(tester))
        self.assertIn("Low revenue", row(tester))
        self.assertNotIn("Busy address", row(posted))
        for payout_id in busy:
            self.assertIn("Busy address", row(payout_id))
        self.assertIn("Shared details", row(shared))
        self.assertIn("Shared details", row(players[2]))
        self.assertIn("does not decode", row(undecodable))
        counts = {a.get_attribute("data-flag"): a.get_attribute("data-count")
                  for a in self.browser.find_elements("css selector", "#flag-counts a")}
        self.assertEqual(counts, {"waiver": "1", "low-revenue": "1", "busy-address": "4", "not-decodable": "1",
                                  "shared-details": "2"})
        self.shot("console-requests.png")
        self.navigate(lambda: self.find("#flag-counts a[data-flag=busy-address]").click())
        self.assertEqual([a.text for a in self.browser.find_elements("css selector", "#requests a.request-link")],
                         [str(i) for i in reversed(busy)])
        self.browser.get(self.base + "/console/payouts")

        # A decoded report, as labelled lines, with what to pay and its flags.
        self.navigate(lambda: self.find(f"#requests a[href='/console/payouts/{tester}']").click())
        report = self.find("#report").text
        self.assertIn("Player name", report)
        self.assertIn("Name Player482913", report)
        self.assertIn("Coins 250000000->50000000", report)
        self.assertIn("Lair 11 tallies", report)
        self.assertIn("A 4 · B 0 · C 9 · D 1 · E 0 · F 3 · G 0 · H 1 · I 2 · J 2", report)
        self.assertEqual(self.find("#amount").text, "$0.10")
        self.assertEqual(self.find("#gems").text, "10")
        self.assertEqual(self.find("#country").text, "Germany")
        self.assertIn("Waiver code", self.find("#flags").text)
        self.browser.set_window_size(1280, 1400)  # the whole report
        self.shot("console-report.png")
        self.browser.set_window_size(1280, 900)

        # Marked paid: without a reference and the confirmation it is refused;
        # with them it is kept and shown. The audit list says who did it.
        from selenium.webdriver.support.ui import Select
        self.browser.get(self.base + f"/console/payouts/{posted}")
        Select(self.find("#status-form select[name=status]")).select_by_value("paid")
        self.find("#status-form textarea[name=note]").send_keys("Sent by bank transfer")
        self.navigate(lambda: self.find("#status-form button").click())
        self.assertIn("payment reference", self.find("main").text)
        self.browser.get(self.base + f"/console/payouts/{posted}")
        self.assertEqual(self.find("#status").text, "New")
        Select(self.find("#status-form select[name=status]")).select_by_value("paid")
        self.find("#status-form input[name=reference]").send_keys("SEPA-2026-0042")
        self.find("#status-form input[name=confirm]").click()
        self.navigate(lambda: self.find("#status-form button").click())
        self.assertEqual(self.find("#status").text, "Paid")
        self.assertEqual(self.find("#reference").text, "SEPA-2026-0042")
        self.browser.get(self.base + "/console/payouts?status=paid")
        self.assertEqual([a.text for a in self.browser.find_elements("css selector", "#requests a.request-link")],
                         [str(posted)])

        # Two requests paid in one bulk action, each under its own reference;
        # the CSV then carries them.
        self.browser.get(self.base + "/console/payouts")
        for payout_id, reference in ((players[0], "SEPA-2026-0050"), (players[1], "=SEPA-2026-0051")):
            self.find(f"#requests tr[data-id='{payout_id}'] input[name=id]").click()
            self.find(f"#requests input[name=reference_{payout_id}]").send_keys(reference)
        Select(self.find("#bulk-form select[name=status]")).select_by_value("paid")
        self.find("#bulk-form input[name=confirm]").click()
        self.navigate(lambda: self.find("#bulk-form button[type=submit]").click())
        self.assertIn("Paid", row(players[0]))
        self.assertIn("Paid", row(players[1]))
        self.assertNotIn("Paid", row(players[2]))
        csv, lines = self.paid_csv()
        self.assertTrue(csv.startswith("Id,"), csv)
        self.assertEqual(sorted(lines), sorted(str(i) for i in (posted, players[0], players[1])))
        self.assertIn(",SEPA-2026-0050,", lines[str(players[0])])
        self.assertIn(",'=SEPA-2026-0051,", lines[str(players[1])])  # an operator's cell is guarded too
        self.assertIn(",SEPA-2026-0042,", lines[str(posted)])

        # A report holding a script is text; the one that does not decode shows as received.
        self.browser.get(self.base + f"/console/payouts/{script}")
        self.assertIn("<script>", self.find("#report").text)
        self.assertNotEqual(self.browser.title, "owned")
        self.browser.get(self.base + f"/console/payouts/{undecodable}")
        self.assertEqual(self.find("#raw-report").text, "bm90IHRoZSBnYW1lJ3M=")

        # A promo code edited: the served configuration changes (new ETag), and
        # the previous version comes back on restore.
        status, headers, body = self.request("GET", "/config")
        first_etag = headers["ETag"]
        self.assertIn("WELCOME", json.loads(body)["PromoCodeConfig"])
        self.browser.get(self.base + "/console/config")
        self.shot("console-config.png")
        name = self.find("#config-form input[name=promo_name_0]")
        name.clear()
        name.send_keys("WINTER")
        self.navigate(lambda: self.find("#save-config").click())
        self.assertIn("Saved as version", self.find("#config-message").text)
        status, headers, body = self.request("GET", "/config", headers={"If-None-Match": first_etag})
        self.assertEqual(status, 200)
        self.assertNotEqual(headers["ETag"], first_etag)
        self.assertIn("WINTER", json.loads(body)["PromoCodeConfig"])
        self.assertNotIn("WELCOME", json.loads(body)["PromoCodeConfig"])
        def restore():
            self.find("#versions form.restore button").click()
            self.browser.switch_to.alert.accept()
        self.navigate(restore)
        self.assertIn("Saved as version", self.find("#config-message").text)
        status, headers, body = self.request("GET", "/config")
        self.assertEqual(headers["ETag"], first_etag)
        self.assertIn("WELCOME", json.loads(body)["PromoCodeConfig"])
        audit = (self.browser.get(self.base + "/console/audit"), self.find("#audit").text)[1]
        for action in ("signed in", "payout request reviewed", "configuration saved", "configuration restored"):
            self.assertIn(action, audit)

        self.browser.get(self.base + "/console/analytics")
        self.assertEqual(len(self.browser.find_elements("css selector", "figure.chart svg")), 6)
        self.shot("console-analytics.png")
        self.browser.set_window_size(390, 844)  # a phone
        self.browser.get(self.base + "/console/payouts")
        self.shot("console-phone.png")
        self.browser.set_window_size(1280, 900)

        # A form posted without its token is refused, and changes nothing.
        self.browser.get(self.base + f"/console/payouts/{posted}")
        self.browser.execute_script("document.querySelector('#status-form input[name=csrf]').remove()")
        Select(self.find("#status-form select[name=status]")).select_by_value("rejected")
        self.navigate(lambda: self.find("#status-form button").click())
        self.assertIn("expired", self.find("main").text)
        self.browser.get(self.base + f"/console/payouts/{posted}")
        self.assertEqual(self.find("#status").text, "Paid")

        # Signed out: the pages are closed again.
        self.navigate(lambda: self.find("#sign-out button").click())
        self.assertTrue(self.browser.current_url.endswith("/console/sign-in"))
        self.browser.get(self.base + "/console/payouts")
        self.assertTrue(self.browser.current_url.endswith("/console/sign-in"))

    def absent(self, css, browser=None):
        """True when nothing matches, without the implicit wait for it."""
        browser = browser or self.browser
        browser.implicitly_wait(0)
        try:
            return not self.find_all(css, browser)
        finally:
            browser.implicitly_wait(2)

    def test_each_role_sees_and_does_only_what_it_may(self):
        from selenium.webdriver.support.ui import Select
        first = self.post_payout(encipher(REPORT), "ana@example.org")
        pair = [self.post_payout(encipher(REPORT), f"pair{n}@example.org", f"DE89 3704 0044 0532 0131 0{n}",
                                 f"198.51.100.{20 + n}") for n in range(2)]
        etag = self.request("GET", "/config")[1]["ETag"]
        whole_config = {"promo_rows": "0", "price_rows": "0", "other_min": "1", "other_max": "2", "other_usd": "0.1",
                        "other_watch": "3", "newest_version": "7"}

        # A viewer reads the requests, the report and the configuration, and
        # is offered nothing to change; what it posts by hand is refused.
        self.sign_in(VIEWER)
        self.assertNotIn("Operators", self.find("header nav").text)
        self.browser.get(self.base + f"/console/payouts/{first}")
        self.assertIn("Player name", self.find("#report").text)
        self.assertTrue(self.absent("#status-form"))
        self.browser.get(self.base + "/console/config")
        self.assertIn("Your role (viewer) reads this page only", self.find("main").text)
        self.assertFalse(self.find("#config-form input[name=promo_name_0]").is_enabled())
        self.assertTrue(self.absent("#save-config") and self.absent("#versions form.restore"))
        self.browser.get(self.base + "/console/operators")
        self.assertIn("Your role (viewer) may not do this", self.find("main").text)
        for path, fields in ((f"/console/payouts/{first}/review", {"status": "paid", "note": "by hand"}),
                             ("/console/config", whole_config),
                             ("/console/operators/vic/role", {"role": "admin"})):
            self.assertEqual(self.post_by_hand(path, fields)[0], 403, path)
        self.browser.get(self.base + f"/console/payouts/{first}")
        self.assertEqual(self.find("#status").text, "New")
        self.assertEqual(self.request("GET", "/config")[1]["ETag"], etag)
        self.navigate(lambda: self.find("#sign-out button").click())

        # A reviewer reviews through the page, and reads the configuration only.
        self.sign_in(REVIEWER)
        self.browser.get(self.base + f"/console/payouts/{first}")
        Select(self.find("#status-form select[name=status]")).select_by_value("paid")
        self.find("#status-form input[name=reference]").send_keys("SEPA-2026-0060")
        self.find("#status-form input[name=confirm]").click()
        self.navigate(lambda: self.find("#status-form button").click())
        self.assertEqual(self.find("#status").text, "Paid")
        # ... and marks two more paid in one bulk action, each under its own
        # reference; the CSV then carries them.
        self.browser.get(self.base + "/console/payouts")
        for payout_id, reference in zip(pair, ("SEPA-2026-0070", "SEPA-2026-0071")):
            self.find(f"#requests tr[data-id='{payout_id}'] input[name=id]").click()
            self.find(f"#requests input[name=reference_{payout_id}]").send_keys(reference)
        Select(self.find("#bulk-form select[name=status]")).select_by_value("paid")
        self.find("#bulk-form input[name=confirm]").click()
        self.navigate(lambda: self.find("#bulk-form button[type=submit]").click())
        csv, lines = self.paid_csv()
        self.assertLessEqual({str(i) for i in (first, *pair)}, set(lines))
        self.assertIn(",SEPA-2026-0070,", lines[str(pair[0])])
        self.assertIn(",SEPA-2026-0071,", lines[str(pair[1])])
        self.browser.get(self.base + "/console/config")
        self.assertTrue(self.absent("#save-config"))
        for path, fields in (("/console/config", whole_config), ("/console/config/versions/1/restore", {}),
                             ("/console/operators/rhea/role", {"role": "admin"})):
            self.assertEqual(self.post_by_hand(path, fields)[0], 403, path)
        self.assertEqual(self.request("GET", "/config")[1]["ETag"], etag)

        # An admin, in a browser of their own, disables the reviewer: the
        # reviewer's open session ends at once.
        admin = self.new_browser()
        self.addCleanup(admin.quit)
        self.sign_in(OPERATOR, admin)
        admin.get(self.base + "/console/operators")
        rows = {row.get_attribute("data-operator"): row.text for row in self.find_all("#operators tbody tr", admin)}
        self.assertEqual(sorted(rows), [OPERATOR, REVIEWER, VIEWER])
        self.assertIn("(you)", rows[OPERATOR])

        def disable():
            self.find(f"#operators tr[data-operator={REVIEWER}] form.disable button", admin).click()
            admin.switch_to.alert.accept()
        self.navigate(disable, admin)
        self.assertIn("Enable", self.find(f"#operators tr[data-operator={REVIEWER}]", admin).text)
        self.shot("console-operators.png", admin)
        self.browser.get(self.base + "/console/payouts")
        self.assertTrue(self.browser.current_url.endswith("/console/sign-in"), self.browser.current_url)
        self.find("#sign-in input[name=name]").send_keys(REVIEWER)
        self.find("#sign-in input[name=password]").send_keys(SECRET)
        self.navigate(lambda: self.find("#sign-in button").click())
        self.assertIn("Wrong name or password", self.find("main").text)
        admin.get(self.base + "/console/audit")
        audit = self.find("#audit", admin).text
        self.assertIn(f"{OPERATOR} operator disabled {REVIEWER}", audit)
        self.assertIn(f"{REVIEWER} sign-in failed from 127.0.0.1", audit)

        # The admin's configuration: every fault of a save at once, beside
        # its field; a newest version above this build (1.0.0) asks first.
        admin.get(self.base + "/console/config")
        for name, value in (("promo_reward_0", "lots"), ("price_country_0", "Atlantis"), ("price_max_0", "5"),
                            ("other_usd", "0,1"), ("newest_version", "1.0.1")):
            field = self.find(f"#config-form input[name={name}]", admin)
            field.clear()
            field.send_keys(value)
        self.navigate(lambda: self.find("#save-config", admin).click(), admin)
        self.assertIn("Not saved: 5 to put right", self.find("#config-message", admin).text)
        errors = [e.get_attribute("id") for e in self.find_all(".field-error", admin)]
        self.assertEqual(errors, ["error-promo_reward_0", "error-price_country_0", "error-price_min_0",
                                  "error-other_usd", "error-newest_version"])
        admin.set_window_size(1280, 1500)
        self.shot("console-config-errors.png", admin)
        admin.set_window_size(1280, 900)
        self.assertEqual(self.request("GET", "/config")[1]["ETag"], etag)

        admin.get(self.base + "/console/config")
        field = self.find("#config-form input[name=newest_version]", admin)
        field.clear()
        field.send_keys("101")
        self.assertIn("means version 1.0.1", self.find("#version-text", admin).text)  # while typed
        self.navigate(lambda: self.find("#save-config", admin).click(), admin)
        self.assertIn("Every running game older than 1.0.1 will show the update panel",
                      self.find("#version-confirm", admin).text)
        self.assertIn("means version 1.0.1", self.find("#version-text", admin).text)
        self.shot("console-config-version.png", admin)
        self.assertEqual(self.request("GET", "/config")[1]["ETag"], etag)
        self.navigate(lambda: self.find("#confirm-version", admin).click(), admin)
        self.assertIn("Saved as version", self.find("#config-message", admin).text)
        status, headers, body = self.request("GET", "/config")
        self.assertNotEqual(headers["ETag"], etag)
        self.assertEqual(json.loads(body)["LatestAppVersionCode"], 101)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--ops", required=True)
    parser.add_argument("--screenshots")
    ARGS, rest = parser.parse_known_args()
    missing = missing_tools()
    if missing:
        print("missing: " + ", ".join(missing), file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") else 77)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
