#!/usr/bin/env python3
"""Threads of the whole program: idle with the main window shown, then recording both sources
(and recording one chosen application's sound beside the microphone). Prints the count and the
name of every thread in each state, from /proc/PID/task.

Run inside the test environment (it provides the sound server, Xvfb, the tray and a HOME):
    cmake --build build --target sonaverk
    scripts/test-env.sh python3 bench/program_threads.py build/app/sonaverk
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_cpu import Program, base_settings, recorded_files, start_tones, wait_for  # noqa: E402


def thread_names(pid):
    names = []
    try:
        tids = sorted(os.listdir("/proc/%d/task" % pid), key=int)
    except OSError:
        return names
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                names.append(f.read().strip())
        except OSError:
            continue
    return names


def show(label, names):
    print("  %-34s %d  (%s)" % (label + ":", len(names), ", ".join(names)))


def measure(binary, work, app):
    folder = tempfile.mkdtemp(prefix="out-", dir=work)
    settings = base_settings(folder, flow=False)
    settings.update({"Format": 0, "bit": 1, "HZ": 2, "channel": 1})
    if app:
        settings["captureapps"] = app
    program = Program(binary, folder, settings)
    try:
        idle = thread_names(program.proc.pid)
        program.toggle_recording()
        if not wait_for(lambda: recorded_files(folder, "mp3"), 10):
            raise RuntimeError("the program did not start recording")
        time.sleep(3)  # settled into steady recording
        recording = thread_names(program.proc.pid)
        program.toggle_recording()
        time.sleep(2)
        after = thread_names(program.proc.pid)
    finally:
        program.stop()
    what = "the microphone and %s alone" % app if app else "both sources"
    print("== %s" % what)
    show("idle, main window shown", idle)
    show("recording", recording)
    print("  %-34s %+d" % ("the recording added:", len(recording) - len(idle)))
    show("idle again after the recording", after)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="program-threads-")
    try:
        for latency_arg, app in (("--latency-msec=20", None), ("--latency-msec=20", "callbox")):
            tones = start_tones(latency_arg, app, work)
            try:
                measure(binary, work, app)
            finally:
                for tone in tones:
                    tone.kill()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
