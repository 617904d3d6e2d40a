#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (corpus/<target>/) from the tests'
own cases: the string literals of the tests that drive each parser, the
shipped files of the same kind, and a few inputs built here that the tests
build in code (valid saves, enciphered reports, whole requests). Inputs the
fuzzer found are kept beside them under names of their own; this script
only adds or replaces the seed-* files."""
import base64
import hashlib
import json
import os
import re
import sqlite3
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.normpath(os.path.join(here, "..", ".."))


def literals(relative):
    """The string literals of a C++ file, adjacent ones joined."""
    text = open(os.path.join(root, relative), encoding="utf-8").read()
    token = re.compile(r'R"([^(]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"|(//[^\n]*|/\*.*?\*/)|(\s+)|(.)', re.S)
    out, current, joinable = [], None, False
    for m in token.finditer(text):
        raw_body, plain, comment, space = m.group(2), m.group(3), m.group(4), m.group(5)
        if raw_body is not None or plain is not None:
            value = raw_body if raw_body is not None else unescape(plain)
            current = (current or "") + value if joinable and current is not None else value
            joinable = True
        elif space is not None or comment is not None:
            continue
        else:
            if current is not None:
                out.append(current)
            current, joinable = None, False
    if current is not None:
        out.append(current)
    return out


def unescape(body):
    out = bytearray()
    i = 0
    simple = {"n": 10, "t": 9, "r": 13, "0": 0, "\\": 92, '"': 34, "'": 39, "a": 7, "b": 8, "f": 12, "v": 11}
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e == "u":
            out += chr(int(body[i + 2:i + 6], 16)).encode("utf-8")
            i += 6
        elif e in simple:
            out.append(simple[e])
            i += 2
        else:
            out += e.encode("utf-8")
            i += 2
    return out.decode("utf-8", "surrogateescape")


def as_bytes(value):
    return value if isinstance(value, bytes) else value.encode("utf-8", "surrogateescape")


def write(target, seeds):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.startswith("seed-"):
            os.remove(os.path.join(folder, name))
    unique = {}
    for seed in seeds:
        data = as_bytes(seed)
        unique[hashlib.sha1(data).hexdigest()[:12]] = data
    for digest, data in unique.items():
        with open(os.path.join(folder, "seed-" + digest), "wb") as f:
            f.write(data)
    print(f"{target}: {len(unique)} seeds")


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for b in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def report(text, password=b"Tests-Password16"):
    return base64.b64encode(rc4(password, text.encode("ascii"))).decode()


def save(rows, page_size):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "save.db")
        db = sqlite3.connect(path)
        db.execute(f"PRAGMA page_size = {page_size}")
        db.execute("CREATE TABLE stored_values (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID")
        db.executemany("INSERT INTO stored_values VALUES (?, ?, ?)", rows)
        db.execute("PRAGMA user_version = 1")
        db.commit()
        db.close()
        return open(path, "rb").read()


def request(method, path, headers=(), body=""):
    lines = [f"{method} {path} HTTP/1.1", "Host: ops"] + list(headers)
    if body:
        lines.append(f"Content-Length: {len(body.encode())}")
    return "\r\n".join(lines) + "\r\n\r\n" + body


def files(folder, pattern):
    found = []
    for dirpath, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if re.fullmatch(pattern, name):
                found.append(open(os.path.join(dirpath, name), "rb").read())
    return found


def main():
    good_config = json.loads(open(os.path.join(root, "ops", "config.example.json")).read()) \
        if os.path.exists(os.path.join(root, "ops", "config.example.json")) else None

    write("base64", ["", "Zg==", "Zm9vYmFy", "Zm 9v\tYm\r\nFy\n", "Zm8\n=", "Zm9v!mFy", "Zm9v-_Fy", b"Zm9v\xc3\xa9",
                     "Zm9vY", "Zg=", "Z===", "Zg==Zm9v", "Zg=a", "Zm9v<<#>>",
                     base64.b64encode(bytes(range(256))).decode()])

    write("dictionary_csv", [s for s in literals("tests/localization/dictionary_format_test.cpp") if "," in s]
          + files("assets/l10n", r".*\.csv"))

    reports = [f"Report {i}\nCoins: {i * 1000}" for i in range(1, 6)]
    marker = "<<#>>"
    write("decoder_load_text", [
        report("Name: Ana\nGems: 10"),
        "  " + report("second report") + "\n",
        "\n".join(report(r) + marker for r in reports) + "\n" + report("last, unmarked"),
        "QUJD" + marker + report("whole") + marker,
        report("AB") + "  " + marker + report("next") + marker,
        report("AB") + " " + marker + report("next") + marker,
        "this is not a report!",
        "",
    ])

    json_tests = ["tests/net/json_record_test.cpp", "tests/online/app_remote_config_test.cpp",
                  "tests/online/init_ip_test.cpp", "tests/services/online_providers_test.cpp"]
    write("json_records", [s for t in json_tests for s in literals(t) if s.lstrip()[:1] in ("{", "[")])

    write("settings_file", [s for s in literals("tests/settings/settings_test.cpp") + literals("tests/settings/settings_addresses_test.cpp")
                            if s.lstrip().startswith("{") and "{{" not in s]
          + ['{"data_dir": "/from/file", "ads_fill_rate": 0.25}', "{ broken", "", "[1]"])

    write("script", [s for s in literals("tests/app/script_test.cpp") if "\n" in s or s.split(" ")[0] in
                     ("wait", "press", "type", "clear", "choose")])

    write("text_defs", [s for s in literals("tests/text/text_table_test.cpp") if "=" in s or "{" in s]
          + files("src/ops", r"texts\.def") + files("src/payout", r"texts\.def"))

    form_type, json_type = "\x01", "\x00"
    write("ops_form", [form_type + "email=mira%40example.org&system=Bank+transfer&amount=12",
                       form_type + "a=1&a=2", form_type + "broken=%zz", form_type + "",
                       json_type + '{"email": "mira@example.org"}', json_type + '{"id": 7}',
                       json_type + "[1, 2]", "\x03plain text"])

    event = {"id": "e1", "t": 1798588800000000, "event": "TimePlayed", "params": {"value": 1}}
    batch = {"player": "P" * 28, "secret": "S" * 32, "events": [event, dict(event, id="e2")]}
    refused = [dict(batch, secret=7), {k: v for k, v in batch.items() if k != "events"},
               dict(batch, events=["x"]), dict(batch, events=[dict(event, t=1.5)]),
               dict(batch, events=[dict(event, id="with spaces")]), dict(batch, events=[dict(event, event="")]),
               dict(batch, events=[dict(event, params=["x"])])]
    write("analytics_batch", [json.dumps(batch)] + [json.dumps(b) for b in refused]
          + ['{"player": Sneaky', "[1, 2]", ""])

    write("console_query", ["status=new&q=ana&before=120", "after=5&from=20&days=7", "q=%E2%82%AC+x%2B",
                            "saved=1798588800000", "before=123456789012345678901", "q=%zz&status=", "&&=&a",
                            "from=-1&days=0x10"])

    good = {"PromoCodeConfig": [{"Name": "WELCOME", "Reward": 500, "Type": "coin", "Ads": ""},
                                {"Name": "FREEPASS", "Reward": 0, "Type": "coin", "Ads": "no"}],
            "CountryPriceConfig": [{"Country": "Germany", "Min": 10, "Max": 20, "ToUSD": 0.05, "NeedWatch": 7},
                                   {"Country": "Other countries", "Min": 10, "Max": 20, "ToUSD": 0.01, "NeedWatch": 9}],
            "LatestAppVersionCode": 7}
    codes, prices = good["PromoCodeConfig"], good["CountryPriceConfig"]
    spoiled = [dict(good, Extra=1), {k: v for k, v in good.items() if k != "LatestAppVersionCode"},
               dict(good, PromoCodeConfig=codes + codes[:1]), dict(good, CountryPriceConfig=prices[:1]),
               dict(good, CountryPriceConfig=[dict(prices[0], Country="Atlantis")] + prices[1:]),
               dict(good, PromoCodeConfig=[dict(codes[0], Reward="500")]), dict(good, LatestAppVersionCode=-1),
               dict(good, CountryPriceConfig=[dict(prices[0], ToUSD=None)] + prices[1:])]
    write("remote_config", [s for s in literals("tests/ops/remote_config_test.cpp") if s.lstrip().startswith("{")]
          + ([json.dumps(good_config)] if good_config else []) + [json.dumps(c) for c in [good] + spoiled]
          + ['{"PromoCodeConfig": [], "PromoCodeConfig": [], "CountryPriceConfig": [], "LatestAppVersionCode": 1}'])

    api, console = "\x00", "\x01"
    config_body = '{"PromoCodeConfig": [], "CountryPriceConfig": [], "LatestAppVersionCode": 1}'
    write("http_requests", [
        api + request("GET", "/health"),
        api + request("GET", "/config", ['If-None-Match: "abc", W/"def"']),
        api + request("GET", "/ip/1") + request("GET", "/ip/2", ["X-Forwarded-For: 203.0.113.9"]),
        api + request("POST", "/accounts/backend/create", ["Content-Type: application/json"], "{}"),
        api + request("POST", "/accounts/services/sign-in", ["Content-Type: application/x-www-form-urlencoded"],
                      "id=P00000000000000000000000000&secret=abc"),
        api + request("POST", "/payout", ["Content-Type: application/x-www-form-urlencoded"],
                      "email=mira%40example.org&system=Bank+transfer&report=" + report("Coins: 5")),
        api + request("POST", "/analytics", ["Content-Type: application/json"], json.dumps(batch)),
        api + "POST /payout HTTP/1.1\r\nHost: ops\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nemail\r\n0\r\n\r\n",
        api + "GET /health HTTP/1.0\r\n\r\n",
        api + "BREW /health HTTP/1.1\r\n\r\n",
        console + request("GET", "/console/sign-in"),
        console + request("POST", "/console/sign-in", ["Content-Type: application/x-www-form-urlencoded"],
                          "name=op&password=secret"),
        console + request("GET", "/console/payouts?status=new&before=10", ["Cookie: session=abc"]),
        console + request("GET", "/console/payouts/12"),
        console + request("POST", "/console/config", ["Content-Type: application/x-www-form-urlencoded"],
                          "csrf=x&promo_rows=1&promo_name_0=A"),
        console + request("GET", "/console/style.css"),
        api + config_body,
    ])

    rows = [("Coins", 1, 1500), ("Gems", 1, 12), ("Volume", 2, 0.75), ("Language", 3, b"English"),
            ("Email", 3, "ana@example.org".encode())]
    write("save_file", [save(rows, 512), save(rows[:2], 512), save(rows, 4096), save([], 512)])


if __name__ == "__main__":
    sys.exit(main())
