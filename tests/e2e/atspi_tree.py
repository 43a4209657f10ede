"""Reads the accessibility tree of one running program over AT-SPI, as a screen reader does.

Started once per test with the program's process id. Each line "tree N" on stdin is answered with
one line of JSON on stdout: the program's windows with their controls, each with its role, name,
text, place on the screen and states, and "seq": N. Without "role" the program is not (yet) there.
"""
import json
import sys

import pyatspi

MAX_TEXT = 20000


def node(accessible, depth):
    if depth > 40:
        return None
    try:
        states = accessible.getState()
        entry = {
            "role": accessible.getRoleName(),
            "name": accessible.name or "",
            "showing": states.contains(pyatspi.STATE_SHOWING),
            "enabled": states.contains(pyatspi.STATE_SENSITIVE),
            "focused": states.contains(pyatspi.STATE_FOCUSED),
            "selected": states.contains(pyatspi.STATE_SELECTED),
        }
    except Exception:
        return None
    try:
        text = accessible.queryText()
        entry["text"] = text.getText(0, min(text.characterCount, MAX_TEXT))
    except Exception:
        pass
    try:
        extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry["rect"] = [extents.x, extents.y, extents.width, extents.height]
    except Exception:
        pass
    children = []
    try:
        count = accessible.childCount
    except Exception:
        count = 0
    for i in range(count):
        try:
            child = accessible.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        sub = node(child, depth + 1)
        if sub is not None:
            children.append(sub)
    entry["children"] = children
    return entry


def program(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return node(app, 0)
        except Exception:
            continue
    return None


def main():
    pid = int(sys.argv[1])
    for line in sys.stdin:
        words = line.split()
        if len(words) != 2 or words[0] != "tree":
            continue
        tree = program(pid) or {}
        tree["seq"] = int(words[1])
        sys.stdout.write(json.dumps(tree) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
