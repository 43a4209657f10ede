#!/usr/bin/env python3
"""The scan of 100 candidates under Wine against the same scan on Linux, on game servers that run
on the Linux side: a fifth of them silent, the rest answering at round trips of 0, 300 and 700 ms,
5 % of the queries lost, as bench/scan/bench_scan_schedules has them. The servers note the
kernel's time of arrival of every query, which gives the gaps between the datagrams a scan sends
(its pace: at least 2 ms).

Usage (in a network namespace of its own, after scripts/windows.sh and the benchmark build):
    unshare -n bash -c 'ip link set lo up && bench/windows/wine_scan.py --scans 10'
The Windows program runs from a copy of the zip's folder, so it has exactly the DLLs players get.
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVERS = os.path.join(ROOT, "tests", "windows", "linux_servers.py")
SESSION = os.path.join(ROOT, "tests", "windows", "wine_session.sh")


def farm(count):
    """Every fifth silent, the others at 0, 300 and 700 ms in turn, on 127.0.1.x."""
    servers, rtts = [], [0, 300, 700]
    for i in range(count):
        address = f"127.0.1.{i + 1}"
        servers.append(f"{address}@silent" if i % 5 == 4 else f"{address}@{rtts[i % 3]}")
    return servers


def spread(values):
    return statistics.median(values), min(values), max(values)


def run(label, command, env, candidates, scans, log):
    offset = os.path.getsize(log)
    output = subprocess.run(command + [candidates, str(scans)], env=env, capture_output=True,
                            text=True, timeout=60 + scans * 10)
    if output.returncode != 0:
        sys.exit(f"{label}: status {output.returncode}\n{output.stderr}")
    seconds, found = [], []
    for line in output.stdout.splitlines():
        parts = line.replace(",", "").split()
        seconds.append(float(parts[2]) / 1000)
        found.append(int(parts[4]))
    time.sleep(0.2)
    with open(log) as arrivals:
        arrivals.seek(offset)
        times = [int(line.split()[0]) for line in arrivals]
    # Scans are 1 s apart: a gap of more than 0.9 s is the pause between two.
    gaps = [(b - a) / 1e6 for a, b in zip(times, times[1:]) if b - a < 900_000_000]
    gaps.sort()
    median, low, high = spread(seconds)
    print(f"{label}: {len(seconds)} scans, median {median:.2f} s ({low:.2f} to {high:.2f}), "
          f"servers found {min(found)} to {max(found)} of 80; {len(times)} queries, gaps between "
          f"them: least {gaps[0]:.3f} ms, 1st percentile {gaps[len(gaps) // 100]:.3f} ms, "
          f"median {statistics.median(gaps):.3f} ms, {sum(g < 2.0 for g in gaps)} under 2 ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scans", type=int, default=10)
    parser.add_argument("--candidates", type=int, default=100)
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--zip", default=None, help="default: the one in dist/")
    parser.add_argument("--windows-build", default=os.path.join(ROOT, "build-windows"))
    parser.add_argument("--linux-build", default=os.path.join(ROOT, "build-bench"))
    args = parser.parse_args()
    zip_path = args.zip or sorted(glob.glob(os.path.join(ROOT, "dist", "*-windows-x64.zip")))[-1]

    work = tempfile.mkdtemp(prefix="wine-scan-")
    state = os.path.join(work, "servers")
    prefix = os.path.join(work, "wine-prefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEARCH="win64",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    try:
        with zipfile.ZipFile(zip_path) as archive:
            archive.extractall(work)
        folder = os.path.join(work, "Multiplayer Doodahrix")
        shutil.copy(os.path.join(args.windows_build, "bench", "windows", "bench_scan_file.exe"),
                    folder)
        candidates = os.path.join(work, "candidates.txt")
        servers = farm(args.candidates)
        with open(candidates, "w") as out:
            out.writelines(server.split("@")[0] + "\n" for server in servers)
        log = os.path.join(work, "arrivals.log")
        os.makedirs(state)
        servers = subprocess.Popen(
            [sys.executable, SERVERS, "respond", "--log", log, "--loss", "0.05", "--seed",
             str(args.seed), "--ready", os.path.join(state, "ready"), *servers],
            stdin=subprocess.DEVNULL)
        while not os.path.exists(os.path.join(state, "ready")):
            time.sleep(0.02)
        subprocess.run(["bash", SESSION, "start", prefix], check=True)
        linux = os.path.join(args.linux_build, "bench", "windows", "bench_scan_file")
        windows = ["wine", os.path.join(folder, "bench_scan_file.exe")]
        for round_ in range(2):  # interleaved, twice each
            if os.access(linux, os.X_OK):
                run("Linux", [linux], env, candidates, args.scans // 2, log)
            run("Wine ", windows, env, candidates, args.scans // 2, log)
    finally:
        subprocess.run(["bash", SESSION, "stop", prefix])
        if "servers" in locals():
            servers.terminate()
            servers.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
