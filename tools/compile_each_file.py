"""Runs the front end alone over each repository source in a compile_commands.json.

Arguments: the compile database, the repository folder, the number of compiles at a time.
Sources generated into the build folder are left out: they hold data, not includes.
"""
import concurrent.futures
import json
import shlex
import subprocess
import sys


def syntax_only(entry):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MT", "-MF"):
            skip = True
        elif word not in ("-c", "-MD") and word != entry["file"]:
            kept.append(word)
    if kept and kept[0].endswith("ccache"):
        kept = kept[1:]
    return kept + ["-fsyntax-only", entry["file"]]


def main():
    database, repository, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(database) as f:
        entries = [e for e in json.load(f) if not e["file"].startswith(f"{repository}/build")]

    def run(entry):
        done = subprocess.run(syntax_only(entry), cwd=entry["directory"], capture_output=True, text=True)
        return entry["file"], done.returncode, done.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for file, code, errors in pool.map(run, entries):
            if code != 0:
                failed += 1
                print(f"FAIL {file}\n{errors}", end="")
    print(f"{len(entries) - failed} of {len(entries)} files compile on their own")
    sys.exit(1 if failed else 0)


main()
