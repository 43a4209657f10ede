"""Listens, as a screen reader does, to the AT-SPI events of one running program.

Started with the program's process id. Prints "ready" once it listens, then one line of JSON per
event of that program: its type, the role and name of the control it came from, its two numbers
and its text, if it carries one (a change of description: the description now). A text change carries its text; a change of name, from Qt 6.4,
carries the control instead, whose name is read back here, by then perhaps changed again.
"""
import json
import sys

import pyatspi

EVENTS = [
    "object:text-changed:insert",
    "object:text-changed:delete",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:announcement",
]


def source_pid(event):
    try:
        application = event.host_application or event.source.get_application()
        return application.get_process_id()
    except Exception:
        return None


def describe(event):
    entry = {"type": event.type, "detail1": event.detail1, "detail2": event.detail2}
    try:
        entry["role"] = event.source.getRoleName()
        entry["name"] = event.source.name or ""
    except Exception:
        entry["role"] = ""
        entry["name"] = ""
    if isinstance(event.any_data, str):
        entry["data"] = event.any_data
    if event.type.endswith("accessible-description"):
        try:
            entry["data"] = event.source.description or ""
        except Exception:
            pass
    return entry


def main():
    pid = int(sys.argv[1])

    def on_event(event):
        if source_pid(event) != pid:
            return
        sys.stdout.write(json.dumps(describe(event)) + "\n")
        sys.stdout.flush()

    for name in EVENTS:
        pyatspi.Registry.registerEventListener(on_event, name)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
