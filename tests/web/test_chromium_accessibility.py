#!/usr/bin/env python3
"""What Chromium hands a screen reader (its accessibility tree): the five
buttons by their labels, the log as a region of role log that reads line by
line and never speaks by itself, the dial as an image named as the clock,
and the reading as text beside it in no live region, following the clock.
"""
import browser as web


def value(node, key):
    return node.get(key, {}).get("value", "")


def properties(node):
    return {p["name"]: p.get("value", {}).get("value") for p in node.get("properties", [])}


def tree(chromium):
    """Every node, those the tree leaves out of a reader's view too (they
    hold the ones it shows); the others by role below."""
    return {n["nodeId"]: n for n in chromium.call("Accessibility.getFullAXTree")["nodes"]}


def shown(nodes):
    return [n for n in nodes.values() if not n.get("ignored")]


def texts_under(nodes, node):
    """The names of the text nodes under node, in order."""
    found = []
    for child in node.get("childIds", []):
        if child in nodes:
            if value(nodes[child], "role") in ("StaticText", "InlineTextBox"):
                if value(nodes[child], "role") == "StaticText" and not nodes[child].get("ignored"):
                    found.append(value(nodes[child], "name"))
            else:
                found += texts_under(nodes, nodes[child])
    return found


def live_ancestors(nodes, node_id):
    """The live settings of node and the nodes above it."""
    parents = {c: n["nodeId"] for n in nodes.values() for c in n.get("childIds", [])}
    seen = []
    while node_id in nodes:
        live = properties(nodes[node_id]).get("live")
        if live not in (None, "off"):
            seen.append((value(nodes[node_id], "role"), live))
        node_id = parents.get(node_id)
    return seen


def run(test):
    chromium = web.Chromium(test)
    chromium.metrics(1280, 720, 1)
    web.load(chromium, test.url)
    chromium.call("Accessibility.enable")
    start = web.state(chromium)["steps"]
    web.wait_for("a few log lines", lambda: web.state(chromium)["steps"] >= start + 5)
    chromium.evaluate("window.orvane.pause()")
    seen = web.still(chromium)
    nodes = tree(chromium)
    problems = []

    buttons = [value(n, "name") for n in shown(nodes) if value(n, "role") == "button"]
    if sorted(buttons) != sorted(web.BUTTONS.values()):
        problems.append(f"the buttons are {buttons}, not {list(web.BUTTONS.values())}")

    logs = [n for n in shown(nodes) if value(n, "role") == "log"]
    if len(logs) != 1:
        problems.append(f"{len(logs)} regions of role log")
    else:
        log = logs[0]
        lines = texts_under(nodes, log)
        if "Dziennik" not in value(log, "name"):
            problems.append(f"the log is named {value(log, 'name')!r}")
        if properties(log).get("live") not in (None, "off"):
            problems.append(f"the log is a live region ({properties(log).get('live')!r}): it would speak each step")
        if lines != seen["log"]:
            problems.append(f"the log reads as {len(lines)} lines {lines[:4]}..., the page shows {len(seen['log'])} "
                            f"lines {seen['log'][:4]}...")

    images = [n for n in shown(nodes) if value(n, "role") == "image"]
    dial = [n for n in images if "zegar" in value(n, "name").lower()]
    if len(dial) != 1:
        problems.append(f"the images are named {[value(n, 'name') for n in images]}: none (or more than one) "
                        "as the clock")

    readings = [n for n in shown(nodes) if value(n, "role") == "StaticText" and value(n, "name") == seen["reading"]]
    if len(readings) != 1:
        problems.append(f"the reading {seen['reading']!r} is in {len(readings)} text nodes")
    elif live_ancestors(nodes, readings[0]["nodeId"]):
        problems.append(f"the reading is in a live region: {live_ancestors(nodes, readings[0]['nodeId'])}")
    if problems:
        raise web.Failure("a screen reader is given: " + "; ".join(problems))

    # It follows the clock.
    chromium.evaluate("window.orvane.step(7)")
    later = web.still(chromium)
    native = web.compare_with_replay(test, later, "after seven steps more")
    web.wait_for("the reading in the tree to follow the clock", lambda: any(
        value(n, "role") == "StaticText" and value(n, "name") == native["reading"] for n in shown(tree(chromium))),
                 timeout=10)
    chromium.call("Accessibility.disable")
    web.no_errors(chromium, "reading the accessibility tree")


if __name__ == "__main__":
    raise SystemExit(web.main(run))
