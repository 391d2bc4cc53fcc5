#!/usr/bin/env python3
"""Runs render_bench and prints the figures that matter, from the medians of repeated runs.

    tools/render-ratios.py build/release/bin/render_bench [--repetitions N]

Per engine block: ns per frame of memcpy, of the direct processReplacing calls and of the module's
real-time and offline paths; the wrapper's own cost (real time with the no-op effect less the
direct no-op calls) as a multiple of one memcpy pass; the demo effect through the module against
the direct calls; and the offline render of the demo effect as a multiple of real time at
44.1 kHz.
"""
import json
import subprocess
import sys


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    bench = sys.argv[1]
    repetitions = "5"
    if "--repetitions" in sys.argv:
        repetitions = sys.argv[sys.argv.index("--repetitions") + 1]
    out = subprocess.run(
        [bench, "--benchmark_format=json", "--benchmark_repetitions=" + repetitions,
         "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["ns_per_frame"] * 1e9
    blocks = sorted({int(name.rsplit("/", 1)[1]) for name in medians})

    def get(name, block):
        return medians.get("%s/%d" % (name, block), float("nan"))

    print("%6s %8s %9s %9s %9s %9s %9s %9s | %7s %7s %9s" % (
        "block", "memcpy", "direct0", "rt0", "offline0", "directD", "rtD", "offlineD",
        "own/cpy", "rtD/dir", "offline x"))
    for block in blocks:
        memcpy = get("BM_Memcpy", block)
        direct0, rt0, off0 = get("BM_Direct/noop", block), get("BM_RealTime/noop", block), get("BM_Offline/noop", block)
        directd, rtd, offd = get("BM_Direct/demo", block), get("BM_RealTime/demo", block), get("BM_Offline/demo", block)
        print("%6d %8.3f %9.3f %9.3f %9.3f %9.2f %9.2f %9.2f | %7.2f %7.3f %9.0f" % (
            block, memcpy, direct0, rt0, off0, directd, rtd, offd,
            (rt0 - direct0) / memcpy, rtd / directd, 1e9 / 44100.0 / offd))
    print("ns per frame; own/cpy = (rt0 - direct0) / memcpy; rtD/dir = rtD / directD;"
          " offline x = real time / offline demo render")
    return 0


if __name__ == "__main__":
    sys.exit(main())
