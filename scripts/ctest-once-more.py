#!/usr/bin/env python3
"""Runs ctest; cases that may fail now and then for want of real-time get a second run.

Usage: scripts/ctest-once-more.py [--retry-label LABEL | --retry-all] -- <ctest arguments>

Every case runs once. A failed case carrying LABEL (or any failed case with --retry-all) runs
once more. Afterwards one line per case that passed only on its second run names it with its
first failure, so a case that fails now and then is seen at a glance; the lines of the cases
that failed for good follow. The exit status is non-zero when a case failed without a second
run, failed its second run too, or ctest itself failed.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

# ctest options that pick the cases to run; the second run picks its own.
SELECTION_WITH_VALUE = {"-R", "--tests-regex", "-E", "--exclude-regex", "-L", "--label-regex",
                        "-LE", "--label-exclude", "-I", "--tests-information", "--repeat",
                        "--output-junit"}
SELECTION_FLAGS = {"--rerun-failed"}


def parse_arguments(argv):
    retry_label, retry_all = "realtime", False
    while argv and argv[0] != "--":
        option = argv.pop(0)
        if option == "--retry-label" and argv:
            retry_label = argv.pop(0)
        elif option == "--retry-all":
            retry_all = True
        else:
            sys.exit(f"ctest-once-more: unknown option {option}")
    if not argv:
        sys.exit("ctest-once-more: ctest arguments follow --")
    return retry_label, retry_all, argv[1:]


def without_selection(arguments):
    kept, skip = [], False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in SELECTION_WITH_VALUE:
            skip = True
        elif argument in SELECTION_FLAGS or argument.split("=", 1)[0] in SELECTION_WITH_VALUE:
            pass
        else:
            kept.append(argument)
    return kept


def run_ctest(arguments, junit):
    command = ["ctest"] + arguments + ["--output-junit", junit]
    sys.stdout.flush()
    return subprocess.call(command)


def results(junit):
    """{name: (passed, output, ctest's message)} for every case that ran."""
    if not os.path.exists(junit):
        return {}
    found = {}
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        status = case.get("status", "")
        if status in ("notrun", "disabled"):
            continue
        failure = case.find("failure")
        error = case.find("error")
        passed = failure is None and error is None and status != "fail"
        message = ""
        for element in (failure, error):
            if element is not None:
                message = element.get("message", "") or (element.text or "")
        output = "".join(element.text or "" for element in case.iter("system-out"))
        if not message.strip():
            seconds = float(case.get("time", "0") or 0)
            message = f"failed after {seconds:.1f} s with no failure line in its output (timeout?)"
        found[case.get("name")] = (passed, output, message.strip())
    return found


FAILURE_LINE = re.compile(r"^(.*:\d+: Failure)\s*$")
OTHER_SIGNS = re.compile(r"(ERROR: AddressSanitizer|runtime error:|LeakSanitizer|Failure|"
                         r"failed|Timeout|timed out|Segmentation|Abort)")


def first_failure(output, message):
    """The first gtest failure of `output` on one line, or the sign of some other fault."""
    lines = output.splitlines()
    for at, line in enumerate(lines):
        match = FAILURE_LINE.match(line)
        if match:
            detail = []
            for following in lines[at + 1:at + 8]:
                if not following.strip() or following.startswith("["):
                    break
                detail.append(" ".join(following.split()))
            return " ".join([match.group(1)] + detail)[:400]
    for line in lines:
        if OTHER_SIGNS.search(line) and not line.startswith("[  FAILED  ]"):
            return " ".join(line.split())[:400]
    return message


def key_of(name):
    """The case's name without gtest's printed parameter, which may hold addresses that differ
    between two discoveries of the same case."""
    return name.split("  # GetParam() = ", 1)[0]


def regex_of(names):
    keys = sorted({key_of(name) for name in names})
    escaped = [re.sub(r"([\^$.|?*+()\[\]{}\\])", r"\\\1", key) for key in keys]
    return "^(" + "|".join(escaped) + ")(  # GetParam\\(\\) = .*)?$"


def main():
    retry_label, retry_all, arguments = parse_arguments(sys.argv[1:])
    with tempfile.TemporaryDirectory(prefix="ctest-once-more.") as folder:
        first_junit = os.path.join(folder, "first.xml")
        second_junit = os.path.join(folder, "second.xml")
        first_status = run_ctest(arguments, first_junit)
        first = results(first_junit)
        failed = sorted(name for name, (passed, _, _) in first.items() if not passed)
        if first_status != 0 and not failed:
            print(f"ctest-once-more: ctest failed (status {first_status}) before any case did")
            return first_status
        second = {}
        if failed:
            again = without_selection(arguments) + ["-R", regex_of(failed)]
            if not retry_all:
                again += ["-L", f"^{retry_label}$"]
            print(f"\n==== {len(failed)} case(s) failed; the "
                  f"{'failed' if retry_all else retry_label} ones run once more ====")
            run_ctest(again, second_junit)
            second = {key_of(name): result for name, result in results(second_junit).items()}

    flaky = [name for name in failed if key_of(name) in second and second[key_of(name)][0]]
    twice = [name for name in failed if key_of(name) in second and not second[key_of(name)][0]]
    once = [name for name in failed if key_of(name) not in second]
    print("\n==== Summary ====")
    print(f"{len(first)} case(s) ran; {len(failed)} failed on the first run, "
          f"{len(flaky)} of them passed on their second run.")
    for name in flaky:
        print(f"PASSED ON SECOND RUN: {name}: {first_failure(first[name][1], first[name][2])}")
    for name in twice:
        print(f"FAILED TWICE: {name}: {first_failure(first[name][1], first[name][2])}")
    for name in once:
        print(f"FAILED: {name}: {first_failure(first[name][1], first[name][2])}")
    return 1 if twice or once else 0


if __name__ == "__main__":
    sys.exit(main())
