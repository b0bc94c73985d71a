#!/usr/bin/env bash
# The concurrent soak: eight screens' threads call a weighted random mix of
# all 68 entry points from a real JVM under -Xcheck:jni for SECONDS (60 by
# default; 600 for the memory target) while sign-ins, uploads and downloads
# repeat and the sandbox injects faults now and then. Every ROUND seconds
# (20) the threads pause and each wait of the round is checked against the
# sandbox's record. Prints calls, calls per second, waits per entry point,
# p50/p99 latency per kind, and the process's memory after the warm-up round
# and at the end in parts (RSS; the Java heap live after a full collection;
# what the JVM itself has committed, from its native memory tracking; the
# rest of RSS, which is the library, libc's arenas and the libraries it uses;
# threads; live platform records, which a leaked JNI reference would keep).
# Fails on any missed target, any -Xcheck:jni warning, a wait past its
# deadline (then every thread's stack, Java and native, is printed), or RSS
# growing by more than 10 % after the warm-up (runs of three rounds or more).
# The Java heap is committed and touched at start (-Xms = -Xmx, pre-touch),
# so that its growth to its limit is not taken for a leak.
#   bash scripts/soak.sh [SECONDS [ROUND]]
set -euo pipefail
source "$(dirname "$0")/bench-build.sh"
build_benchmarks java_suite sandbox parents-cli
seconds=${1:-60}
round=${2:-20}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
bash "$root/java/run_suite.sh" "$build/sandbox/sandbox" "$build/bridge" "$build/java/classes" \
  "$build/assets" /usr/share/java/junit-platform-console-standalone.jar "$build/tools/parents-cli" \
  --main -Xms256m -Xmx256m -XX:+AlwaysPreTouch -XX:NativeMemoryTracking=summary parents.jvm.Soak "$seconds" "$round"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
