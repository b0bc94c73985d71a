#!/usr/bin/env python3
"""The lines between the layers, as the compiler sees them.

Each probe is a one-line source, `#include "HEADER"`, compiled with the exact
compile line that the build uses for a source of TARGET (from
compile_commands.json). An include across a forbidden line must fail with the
message of the header's stand-in (cmake/Layers.cmake); an include the target
may make must compile, so that a failure is never the harness's own. Last,
no compile line may name a folder of the source tree as an include path: the
views in the build tree are the only way in.

    layer_lines.py BUILD_DIR SOURCE_DIR
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# (target, header, None when it must compile, else what the error must say)
PROBES = [
    # Each layer against the one above it and the one beside it.
    ("parents_base", "engine/Log.h", "layer parents_engine"),
    ("parents_engine", "base/Settings.h", None),
    ("parents_engine", "model/Records.h", "layer parents_model"),
    ("parents_model", "base/IFHelper.h", "layer parents_base"),
    ("parents_model", "engine/Log.h", "layer parents_engine"),
    ("parents_store", "engine/FileUtils.h", None),
    ("parents_store", "store/detail/Sql.h", None),
    ("parents_store", "net/HTTPInterface.h", "layer parents_net"),
    ("parents_store", "content/download/ZQFileDownloader.h", "layer parents_download"),
    ("parents_net", "store/DBInterface.h", None),
    ("parents_net", "store/detail/Sql.h", "private to the layer parents_store"),
    ("parents_net", "core/DataInterface.h", "layer parents_core"),
    ("parents_net", "content/download/ZQFileDownloader.h", "layer parents_download"),
    ("parents_download", "engine/ZipReader.h", None),
    ("parents_download", "store/DBInterface.h", "layer parents_store"),
    ("parents_download", "net/HTTPInterface.h", "layer parents_net"),
    ("parents_download", "content/DataHelper.h", "layer parents_content"),
    ("parents_core", "content/download/ProductDownloadHelper.h", None),
    ("parents_core", "content/DataHelper.h", "layer parents_content"),
    ("parents_core", "bridge/Waits.h", "layer parents_bridge"),
    ("parents_content", "core/DataInterface.h", None),
    ("parents_content", "bridge/Waits.h", "layer parents_bridge"),
    ("parents_bridge", "content/DataHelper.h", None),
    ("parents_bridge", "store/detail/Sql.h", "private to the layer parents_store"),
    # The programs around the library.
    ("parents_store", "tests/support/SandboxProcess.h", "not visible to this target"),
    ("sandbox", "base/Settings.h", "layer parents_base"),
    ("parents-cli", "sandbox/Service.h", "not visible to this target"),
    ("endpoint_table_tests", "sandbox/Service.h", None),
    ("store_tests", "store/detail/Sql.h", None),
    ("store_tests", "net/HTTPInterface.h", "layer parents_net"),
    ("engine_tests", "tests/support/MisbehavingServer.h", None),
    ("engine_tests", "tests/store/CountingVfs.h", "not visible to this target"),
    ("core_tests", "tests/store/CountingVfs.h", None),
]


def load_commands(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    by_target = {}
    for entry in entries:
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        output = args[args.index("-o") + 1]
        match = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
        if match and entry["file"].endswith(".cpp"):
            by_target.setdefault(match.group(1), []).append((entry, args))
    return entries, by_target


def probe(by_target, work, number, target, header, expected):
    if target not in by_target:
        return "%s: no compile line of this target in compile_commands.json" % target
    entry, args = by_target[target][0]
    source = os.path.join(work, "probe%d.cpp" % number)
    with open(source, "w") as f:
        f.write('#include "%s"\n' % header)
    line = list(args)
    line[line.index(entry["file"])] = source
    line[line.index("-o") + 1] = os.path.join(work, "probe%d.o" % number)
    run = subprocess.run(line, cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         universal_newlines=True)
    what = '%s including "%s"' % (target, header)
    if expected is None:
        if run.returncode != 0:
            return "%s should compile, but:\n%s" % (what, run.stdout)
        return None
    stand_in = "layers/forbidden/" + header
    if run.returncode == 0:
        return "%s compiled; it must fail" % what
    if stand_in not in run.stdout or expected not in run.stdout:
        return "%s failed, but not with the stand-in's message (%r):\n%s" % (what, expected, run.stdout)
    return None


def source_folders_on_include_paths(entries, build, source_root):
    build = os.path.realpath(build)
    wrong = set()
    for entry in entries:
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        for i, arg in enumerate(args):
            if arg in ("-I", "-isystem", "-iquote", "-idirafter") and i + 1 < len(args):
                path = args[i + 1]
            elif arg.startswith("-I") and len(arg) > 2:
                path = arg[2:]
            else:
                continue
            real = os.path.realpath(os.path.join(entry["directory"], path))
            inside_source = real == source_root or real.startswith(source_root + os.sep)
            inside_build = real == build or real.startswith(build + os.sep)
            if inside_source and not inside_build:
                wrong.add("%s names %s" % (os.path.relpath(entry["file"], source_root), path))
    return sorted(wrong)


def main():
    build, source_root = sys.argv[1], os.path.realpath(sys.argv[2])
    entries, by_target = load_commands(build)
    failures = []
    with tempfile.TemporaryDirectory(prefix="layer-lines-%d-" % os.getpid()) as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            runs = [pool.submit(probe, by_target, work, n, *row) for n, row in enumerate(PROBES)]
            for row, run in zip(PROBES, runs):
                failure = run.result()
                print("%-4s %s -> %s" % ("ok" if failure is None else "FAIL", row[0], row[1]))
                if failure:
                    failures.append(failure)
    failures += ["include path in the source tree: " + w
                 for w in source_folders_on_include_paths(entries, build, source_root)]
    for failure in failures:
        print(failure)
    print("%d probes, %d failures" % (len(PROBES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
