#!/usr/bin/env python3
"""The table of bench_scan_schedules' JSON output (--benchmark_out=FILE): per schedule and size,
the median wall time with its lowest and highest, servers found, queries sent, the share of scans
that found every live server, and the engine's time over the faster peer's."""
import json
import statistics
import sys

NAMES = {0: "engine", 1: "Doomseeker's schedule", 2: "qstat's schedule"}


def main(paths):
    scans = {}
    for path in paths:
        with open(path) as f:
            for run in json.load(f)["benchmarks"]:
                if run.get("run_type") != "iteration" or run.get("error_occurred"):
                    continue
                args = dict(part.split(":") for part in run["run_name"].split("/")[1:3])
                key = (int(args["candidates"]), int(args["schedule"]))
                scans.setdefault(key, []).append(run)

    print("| candidates | schedule | scans | wall time, median (lowest to highest) "
          "| servers found (live) | every live one found | queries sent, median (range) |")
    print("|---|---|---|---|---|---|---|")
    medians = {}
    for (count, schedule), runs in sorted(scans.items()):
        wall = [r["real_time"] / 1000.0 for r in runs]  # the benchmark reports milliseconds
        found = [int(r["found"]) for r in runs]
        queries = [int(r["queries"]) for r in runs]
        everyone = sum(int(r["all_found"]) for r in runs)
        medians[(count, schedule)] = statistics.median(wall)
        print(f"| {count} | {NAMES[schedule]} | {len(runs)} "
              f"| {statistics.median(wall):.2f} s ({min(wall):.2f} to {max(wall):.2f}) "
              f"| {min(found)} to {max(found)} ({int(runs[0]['live'])}) "
              f"| {everyone} of {len(runs)} "
              f"| {statistics.median(queries):.0f} ({min(queries)} to {max(queries)}) |")

    print()
    for count in sorted({c for c, _ in medians}):
        peers = [medians[(count, s)] for s in (1, 2) if (count, s) in medians]
        if (count, 0) in medians and peers:
            print(f"{count} candidates: the engine's median is {medians[(count, 0)] / min(peers):.2f}"
                  f" of the faster peer schedule's ({min(peers):.2f} s)")


if __name__ == "__main__":
    main(sys.argv[1:])
