#!/usr/bin/env python3
"""The mixed load of bench/soak.sh against one clicker-ops, for a bounded time.

Threads poll the configuration with its ETag, post payout forms, send
analytics batches as a game's backend account, and read console pages as a
signed-in operator. The server is killed and started again under them on the
same ports: a request that fails is tried again after a pause, and a write
is noted as acknowledged only once its answer came (payouts as "id e-mail"
lines, analytics events as one id a line), for the checks at the end.

  soak_load.py --port P --console-port C --operator NAME --password PW --seconds S --out DIR
"""
import argparse
import http.client
import json
import os
import threading
import time
import urllib.parse


class Load:
    def __init__(self, args):
        self.args = args
        self.until = time.monotonic() + args.seconds
        self.lock = threading.Lock()
        self.counts = {}
        self.payouts = open(os.path.join(args.out, "acked-payouts"), "a", buffering=1)
        self.events = open(os.path.join(args.out, "acked-events"), "a", buffering=1)

    def running(self):
        return time.monotonic() < self.until

    def count(self, name):
        with self.lock:
            self.counts[name] = self.counts.get(name, 0) + 1

    def request(self, port, method, path, body=None, headers=None):
        """(status, headers, body), or None when no answer came."""
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            answer = connection.getresponse()
            return answer.status, answer.getheaders(), answer.read()
        except (OSError, http.client.HTTPException):
            self.count("no answer")
            time.sleep(0.05)  # the server is down or starting again
            return None
        finally:
            connection.close()

    def pace(self, seconds):
        time.sleep(min(seconds, max(0.0, self.until - time.monotonic())))

    def poll_config(self):
        etag = ""
        while self.running():
            got = self.request(self.args.port, "GET", "/config", headers={"If-None-Match": etag} if etag else {})
            if got:
                self.count(f"GET /config {got[0]}")
                etag = dict(got[1]).get("ETag", etag)
            self.pace(0.02)

    def post_payouts(self, worker):
        n = 0
        while self.running():
            email = f"soak{worker}-{n}@example.org"
            form = urllib.parse.urlencode({"email": email, "report": "soak report", "payment_system": "PayPal",
                                           "payment_details": f"wallet {n}"})
            got = self.request(self.args.port, "POST", "/payout", form,
                               {"Content-Type": "application/x-www-form-urlencoded"})
            if got:
                self.count(f"POST /payout {got[0]}")
                if got[0] == 200:
                    self.payouts.write(f"{json.loads(got[2])['id']} {email}\n")
            # A new e-mail each time: one sent again after a lost answer may be stored twice.
            n += 1
            self.pace(0.05)

    def send_analytics(self):
        player = secret = None
        batch = 0
        while self.running():
            if player is None:
                got = self.request(self.args.port, "POST", "/accounts/backend/create", "",
                                   {"Content-Type": "application/json"})
                if got and got[0] == 201:
                    account = json.loads(got[2])
                    player, secret = account["id"], account["secret"]
                continue
            ids = [f"{os.getpid():08x}{batch:012x}{i:012x}" for i in range(20)]
            events = [{"id": i, "t": int(time.time() * 1e6), "event": "TimePlayed", "params": {"value": 1}}
                      for i in ids]
            got = self.request(self.args.port, "POST", "/analytics",
                               json.dumps({"player": player, "secret": secret, "events": events}),
                               {"Content-Type": "application/json"})
            if got:
                self.count(f"POST /analytics {got[0]}")
                if got[0] == 200:
                    self.events.write("".join(i + "\n" for i in ids))
                    batch += 1  # else the same batch again, as the game does
            self.pace(0.1)

    def sign_in(self):
        """The session cookie, or None."""
        got = self.request(self.args.console_port, "GET", "/console/sign-in")
        if not got or got[0] != 200:
            return None
        pre = next((v.split(";")[0].split("=", 1)[1] for k, v in got[1]
                    if k.lower() == "set-cookie" and v.startswith("ops_sign_in=")), None)
        if not pre:
            return None
        form = urllib.parse.urlencode({"csrf": pre, "name": self.args.operator, "password": self.args.password})
        got = self.request(self.args.console_port, "POST", "/console/sign-in", form,
                           {"Content-Type": "application/x-www-form-urlencoded", "Cookie": "ops_sign_in=" + pre})
        if not got or got[0] != 303:
            return None
        return next((v.split(";")[0] for k, v in got[1] if k.lower() == "set-cookie" and v.startswith("ops_session=")),
                    None)

    def read_console(self):
        cookie = None
        pages = ["/console/payouts", "/console/analytics", "/console/players", "/console/config", "/console/audit",
                 "/console/payouts?status=new"]
        n = 0
        while self.running():
            cookie = cookie or self.sign_in()
            if not cookie:
                self.pace(0.2)
                continue
            got = self.request(self.args.console_port, "GET", pages[n % len(pages)], headers={"Cookie": cookie})
            if got:
                self.count(f"GET console {got[0]}")
                if got[0] != 200:
                    cookie = None
            n += 1
            self.pace(0.2)

    def run(self):
        workers = [self.poll_config, self.send_analytics, self.read_console]
        workers += [lambda w=w: self.post_payouts(w) for w in range(2)]
        threads = [threading.Thread(target=work) for work in workers]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        print(" ".join(f"{name.replace(' ', '_')}={n}" for name, n in sorted(self.counts.items())))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--console-port", type=int, required=True)
    parser.add_argument("--operator", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--out", required=True)
    Load(parser.parse_args()).run()


if __name__ == "__main__":
    main()
