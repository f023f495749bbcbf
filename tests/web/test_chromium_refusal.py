#!/usr/bin/env python3
"""Where Chromium cannot run the clock (no WebAssembly, or the core not to
be had), the page says so plainly in its own words and shows nothing of
the clock, with no error of its own.
"""
import browser as web

# What is taken from the browser, before the page loads.
CASES = [
    ("a browser without WebAssembly", "delete window.WebAssembly;", None),
    ("the core not to be had", "", "*orvane.wasm*"),
]
SHOWN = """(() => { const shown = id => { const e = document.getElementById(id);
    return !!e && !e.closest('[hidden]') && e.getClientRects().length > 0; };
  const m = document.getElementById('Message');
  return {ready: document.readyState === 'complete', message: shown('Message') ? m.innerText.trim() : '',
          clock: ['Dial', 'Memo1', 'Button1', 'Reading'].filter(shown)}; })()"""


def run(test):
    for what, script, blocked in CASES:
        chromium = web.Chromium(test, name="chromium-" + what.split()[-1])
        chromium.metrics(1280, 720, 1)
        if script:
            chromium.call("Page.addScriptToEvaluateOnNewDocument", source=script)
        if blocked:
            chromium.call("Network.setBlockedURLs", urls=[blocked])
        chromium.navigate(test.url)
        seen = web.wait_for(f"the page's word for {what}", lambda: (lambda s: s["ready"] and s["message"] and s)(
            chromium.evaluate(SHOWN)), timeout=30)
        if seen["clock"] or "zegar" not in seen["message"]:
            raise web.Failure(f"for {what} the page says {seen['message']!r} and shows {seen['clock']} of the clock")
        # The blocked request is the browser's word, not the page's.
        errors = [e for e in chromium.errors if not (blocked and "ERR_BLOCKED_BY_CLIENT" in e)]
        if errors:
            raise web.Failure(f"for {what} the browser printed errors: {errors[:10]}")
        test.end(chromium.process)


if __name__ == "__main__":
    raise SystemExit(web.main(run))
