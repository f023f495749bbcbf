#!/usr/bin/env python3
"""The page and the network, in Chromium: every request it makes (its
service worker's too) stays on its own origin, which its
Content-Security-Policy allows alone; the server answers a second visit's
questions with 304; and once the service worker is installed the page
loads and runs with the network gone.
"""
import re
import urllib.error
import urllib.request

import browser as web

# Schemes that never reach a network.
LOCAL = re.compile(r"(data|blob|about|chrome-error):")


def headers_problems(url):
    problems = []
    with urllib.request.urlopen(url, timeout=10) as answer:
        policy = answer.headers.get("Content-Security-Policy") or ""
        validators = {k: answer.headers[k] for k in ("ETag", "Last-Modified") if answer.headers.get(k)}
    sources = {token for part in policy.split(";") for token in part.split()[1:]}
    if "default-src" not in policy or sources - {"'self'", "'none'", "'wasm-unsafe-eval'"}:
        problems.append(f"the Content-Security-Policy {policy!r} allows more than the page's own origin")
    if not validators:
        problems.append("the page comes without ETag or Last-Modified")
    else:
        ask = {"If-None-Match": validators["ETag"]} if "ETag" in validators else {
            "If-Modified-Since": validators["Last-Modified"]}
        try:
            with urllib.request.urlopen(urllib.request.Request(url, headers=ask), timeout=10) as again:
                problems.append(f"asked again with {ask}, the server sent the page again ({again.status})")
        except urllib.error.HTTPError as answer:
            if answer.code != 304:
                problems.append(f"asked again with {ask}, the server answered {answer.code}")
    return problems


def running(chromium, what):
    start = web.state(chromium)["steps"]
    web.wait_for(f"the clock running {what}", lambda: web.state(chromium)["steps"] >= start + 5, timeout=20)


def run(test):
    problems = headers_problems(test.url)
    if problems:
        raise web.Failure("; ".join(problems))
    chromium = web.Chromium(test)
    chromium.metrics(1280, 720, 1)
    web.load(chromium, test.url)
    running(chromium, "online")
    chromium.evaluate("navigator.serviceWorker.ready.then(() => { window.orvaneTestWorker = true; }), true")
    web.wait_for("the service worker installed and active", lambda: chromium.evaluate(
        "window.orvaneTestWorker === true"), timeout=30)
    if not chromium.evaluate("!!navigator.serviceWorker.controller"):
        # A worker that waits for the next visit to take the page over.
        web.load(chromium, test.url)
    web.wait_for("the service worker to take the page over",
                 lambda: chromium.evaluate("!!navigator.serviceWorker.controller"), timeout=20)
    web.no_errors(chromium, "online")

    # The network gone: the server ended and the browser offline.
    test.end(test.server)
    chromium.call("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
                  uploadThroughput=-1)
    chromium.evaluate("window.orvaneTestMark = 1")
    chromium.reload()
    web.wait_for("the page loaded again offline", lambda: chromium.evaluate(
        "window.orvaneTestMark === undefined && !!(window.orvane && window.orvane.ready)"), timeout=30)
    web.ready(chromium)
    running(chromium, "offline")
    native = web.compare_with_replay(test, web.still(chromium), "offline")
    web.check_face(test, chromium, native["face"], "offline", "face-offline.png")
    web.no_errors(chromium, "offline")

    origin = test.url.rstrip("/")
    elsewhere = [(where, url) for where, url in chromium.requests
                 if not LOCAL.match(url) and not (url == origin or url.startswith(origin + "/"))]
    if elsewhere or not chromium.requests:
        raise web.Failure(f"requests beyond {origin}: {elsewhere[:10]} ({len(elsewhere)} of {len(chromium.requests)} "
                          "requests)")


if __name__ == "__main__":
    raise SystemExit(web.main(run))
