#!/usr/bin/env python3
"""The page with a real screen reader: Debian's Orca in a desktop of the
test's own (a session bus, an X server, a window manager, and a
speech-dispatcher whose only voice writes each utterance to a file), with
Chromium showing the page. Orca reads the page and falls silent, though the
log and the reading change ten times a second; Tab brings each button,
announced by its label; arrowing onto the reading reads it once, with the
native core's age; resting there, nothing more is said.
"""
import json
import os
import re
import subprocess
import time

import browser as web

# How Orca may say a button's label: as it stands, or its sign in words.
SPOKEN = {label: re.compile(r"(^|\W)(" + re.escape(label) + ("|plus " if label[0] == "+" else "|minus " if
                            label[0] == "-" else "|") + re.escape(label.lstrip("+-")) + r")\b.*button", re.I)
          for label in web.BUTTONS.values()}


def desktop(test):
    """A bus, an X server, openbox and a speech-dispatcher writing to a file."""
    env = test.private_environment("session")
    others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    if others.stdout.strip():
        raise web.Failure(f"another Orca of this user runs (pid {others.stdout.strip()}), and Orca runs once per "
                          "user; end it to run this test")
    bus = test.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env, stdout=subprocess.PIPE,
                     text=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    test.x_server(env, 1280, 900)
    test.start(["openbox"], env, stderr=subprocess.DEVNULL)
    web.wait_for("openbox", lambda: "window id" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True).stdout, timeout=30)
    spoken = os.path.join(test.work, "spoken.txt")
    config = os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher")
    os.makedirs(os.path.join(config, "modules"))
    with open(os.path.join(config, "speechd.conf"), "w") as f:
        # ALSA's null device, without which the generic module will not start;
        # never a server that Orca's client spawns.
        f.write('AddModule "file" "sd_generic" "file.conf"\nDefaultModule file\nDefaultLanguage "en"\n'
                'AudioOutputMethod "alsa"\nAudioALSADevice "null"\nDisableAutoSpawn\n')
    with open(os.path.join(config, "modules", "file.conf"), "w") as f:
        f.write("GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> '" + spoken + "'\"\n"
                'GenericLanguage "en" "en" "utf-8"\nAddVoice "en" "MALE1" "file"\nDefaultVoice "file"\n')
    test.start(["speech-dispatcher", "--run-single", "--timeout", "0"], env, stdout=subprocess.DEVNULL,
               stderr=open(os.path.join(test.work, "speech-dispatcher.log"), "w"))
    web.wait_for("speech-dispatcher", lambda: os.path.exists(
        os.path.join(env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")), timeout=30)
    return env, spoken


def run(test):
    env, spoken = desktop(test)

    def said():
        return open(spoken, encoding="utf-8").read().splitlines() if os.path.exists(spoken) else []

    def quiet_for(seconds, timeout):
        """Waits until Orca has said nothing for so many seconds."""
        count, since = len(said()), time.monotonic()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            time.sleep(0.2)
            if len(said()) != count:
                count, since = len(said()), time.monotonic()
            elif time.monotonic() - since >= seconds:
                return True
        return False

    def press(key):
        before = len(said())
        subprocess.run(["xdotool", "key", key], env=env, check=True)
        quiet_for(1, 10)
        return said()[before:]

    # Orca in one language whatever the user's, so that its words read alike.
    test.start(["orca", "--debug-file=" + os.path.join(test.work, "orca-debug.log")], dict(env, LC_ALL="C.UTF-8"),
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    web.wait_for("Orca's first words", said, timeout=60)
    try:
        # The page as an application window, with no toolbar to take the keys,
        # and no offer to translate it to pop up over it.
        os.makedirs(os.path.join(test.work, "chromium-profile", "Default"))
        with open(os.path.join(test.work, "chromium-profile", "Default", "Preferences"), "w") as f:
            json.dump({"translate": {"enabled": False}}, f)
        chromium = web.Chromium(test, shown_env=env, args=["--force-renderer-accessibility", f"--app={test.url}"])
        web.wait_for("the page's first paint", lambda: chromium.evaluate(
            "!!(window.orvane && window.orvane.state().steps > 0)"), timeout=60)
        title = chromium.evaluate("document.title")
        activated = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title,
                                    "windowactivate"], env=env, capture_output=True, text=True, timeout=60)
        if activated.returncode:
            raise web.Failure(f"xdotool could not bring the page's window up: {activated.stderr}")
        web.wait_for("Orca to finish loading the page", lambda: any("Finished loading" in s for s in said()),
                     timeout=60)
        if not quiet_for(3, 60):
            raise web.Failure("Orca did not fall silent after reading the page; it went on: " + repr(said()[-8:]))

        # Browse mode, from the top down to the reading.
        press("ctrl+Home")
        heard = []
        for _ in range(30):
            heard = press("Down")
            found = [web.parse_reading(s.strip().rstrip(".")) for s in heard]
            if any(found):
                break
        else:
            raise web.Failure(f"arrowing down the page never reached the reading; last heard {heard!r}")
        if len(heard) != 1:
            raise web.Failure(f"the reading was read as {heard!r}, not once")
        years_back, _, age = found[0]
        native = test.replay([[years_back + 1, 0]])["log"][-1]
        if native != f"{years_back}\t{age}":
            raise web.Failure(f"Orca read {heard[0]!r}; the native core gives {native!r}")
        before = len(said())
        # Resting on the reading while the clock and the log go on.
        if not quiet_for(5, 6):
            raise web.Failure(f"resting on the reading, Orca said {said()[before:]!r}")

        # Tab through the clock's controls: each button by its label.
        chromium.evaluate("document.activeElement && document.activeElement.blur()")
        heard_buttons = {}
        for _ in range(12):
            words = " ".join(press("Tab"))
            for label, pattern in SPOKEN.items():
                if pattern.search(words):
                    heard_buttons.setdefault(label, words)
        missing = [label for label in SPOKEN if label not in heard_buttons]
        if missing:
            raise web.Failure(f"Tab never brought the buttons {missing} announced by name; heard {heard_buttons}")
        if not quiet_for(3, 10):
            raise web.Failure(f"resting on a button Orca went on: {said()[-6:]!r}")
        web.no_errors(chromium, "with Orca")
    except web.Failure as failure:
        raise web.Failure(f"{failure}\nOrca said, from its start:\n  " + "\n  ".join(said())) from None


if __name__ == "__main__":
    raise SystemExit(web.main(run))
