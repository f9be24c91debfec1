#!/usr/bin/env python3
"""CPU cost of the whole program, next to the ffmpeg command line doing the same job.

Starts the built program on the test display with its stored settings, records both sources
(system sound and microphone, both playing a tone) and samples the CPU time of every thread
of the program from /proc for the measuring window. In the same run the ffmpeg command line
records the same two sources (pulse input twice, amix, same encoder and settings) and is
sampled over the same window, and so is the encoder alone (ffmpeg encoding a generated tone
in real time, no capture, no mixing): the floor. Prints all three, per thread for the program,
the ratio to the ffmpeg command line and the threads the recording added, for each format
asked for and in both conditions users meet: sinks on a short period (the tones played at a
20 ms latency, as a call's program plays) and sinks with only large-buffer players (the tones
played at pacat's default latency, as music and video players play: the sinks render two
seconds ahead). Then the same with one chosen application ("captureapps"): the system sound's
tone is played by a program of its own name (a copy of pacat, "callbox") and the program records
that application's sound alone beside the microphone; the ffmpeg command line still records the
whole monitor (it cannot pick one application), as the cost to match. Then the idle program:
main window shown, only the floating window, and hidden to the tray.

With --tracks the program keeps a track file per side beside the mix (config.ini "tracks=1"),
and the ffmpeg command line writes the same three files (amix into one output, each source
into one of its own); the idle program is not measured then.

With --start=task the recording is started by a daily task of the task list (usersetting.ini),
due a few seconds after the program shows its window, instead of the hotkey; the task's length
covers the measuring window.

The call page's sound clean-up is off for the comparison (config.ini "echocancel=0"): the ffmpeg
command line takes no echo out. With --sound=KEY=V[,KEY=V...] the call page's sound choices are stored as given (echocancel,
levelsides, noisereduce; echocancel is on when not given) and only the first condition is
measured, to compare the clean-up's options one after the other.

Run inside the test environment (it provides the sound server, Xvfb, the tray and a HOME):
    cmake --build build --target sonaverk
    scripts/test-env.sh python3 bench/program_cpu.py build/app/sonaverk [seconds] [formats] [--tracks]
        [--start=task]
formats is a comma list of mp3,m4a,ogg,flac,wav,mp2,ac3,wma (default mp3,m4a).
The test environment leaves its sinks idle, as desktops do; each condition plays its own tones.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")

# Stored positions for 128 kbps stereo at 48000 Hz, recording both sources.
FORMATS = {
    # name: (Format, bit, HZ, ffmpeg codec args, extension)
    "mp3": (0, 1, 2, ["-c:a", "libmp3lame", "-b:a", "128k"], "mp3"),
    "m4a": (5, 1, 1, ["-c:a", "aac", "-b:a", "128k"], "m4a"),
    "ogg": (2, 1, 8, ["-c:a", "libvorbis", "-q:a", "2"], "ogg"),
    "flac": (3, 1, 8, ["-c:a", "flac"], "flac"),
    "wav": (1, 1, 8, ["-c:a", "pcm_s16le"], "wav"),
    "mp2": (4, 1, 0, ["-c:a", "mp2", "-b:a", "128k"], "mp2"),
    "ac3": (6, 1, 2, ["-c:a", "ac3", "-b:a", "128k"], "ac3"),
    "wma": (7, 1, 4, ["-c:a", "wmav2", "-b:a", "128k"], "wma"),
}


def write_ini(path, sections):
    text = ""
    for name, keys in sections.items():
        text += "[%s]\r\n" % name
        for key, value in keys.items():
            text += "%s=%s\r\n" % (key, value)
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))


def thread_times(pid):
    """{tid: (name, cpu seconds)} for every thread of pid."""
    out = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2 :].split()
        out[tid] = (name, (int(fields[11]) + int(fields[12])) / CLK_TCK)
    return out


def process_times(pid):
    """CPU seconds of pid and its waited-for children (for the ffmpeg shell)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return 0.0
    fields = stat[stat.rindex(")") + 2 :].split()
    return sum(int(v) for v in fields[11:15]) / CLK_TCK


def sample_threads(pid, seconds):
    before = thread_times(pid)
    time.sleep(seconds)
    after = thread_times(pid)
    rows = []
    for tid, (name, cpu) in after.items():
        rows.append((name, tid, cpu - before.get(tid, (name, 0.0))[1]))
    rows.sort(key=lambda r: -r[2])
    return rows


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def window_geometry(window):
    geometry = xdotool("getwindowgeometry", "--shell", window)
    return dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)


def wait_for(predicate, timeout_s):
    end = time.time() + timeout_s
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def daily_task(settings, due_s, length_s):
    """A daily task of the task list that records with `settings` from `due_s` seconds from now
    for `length_s` seconds."""
    due = time.localtime(time.time() + due_s)
    fmt = [k for k, v in FORMATS.items() if v[0] == settings["Format"]][0]
    return {"每天": {
        "size": 1,
        "名称0": "bench",
        "开始时间0": "每天  %02d:%02d:%02d" % (due.tm_hour, due.tm_min, due.tm_sec),
        "启动模式0": settings["source"],
        "状态0": 0,
        "触发模式0": 1,
        "时长0": length_s,
        "比特率0": settings["bit"],
        "采样率0": 48000,
        "声道0": 2,
        "格式0": FORMATS[fmt][4],
    }}


class Program:
    def __init__(self, binary, folder, settings, tasks=None):
        self.folder = folder
        data = os.environ["XDG_DATA_HOME"]
        shutil.rmtree(os.path.join(data, "Sonaverk"), ignore_errors=True)
        os.makedirs(os.path.join(data, "Sonaverk"))
        write_ini(os.path.join(data, "Sonaverk", "config.ini"), {"Settings": settings})
        if tasks:
            write_ini(os.path.join(data, "Sonaverk", "usersetting.ini"), tasks)
        self.proc = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: self.main_window(), 20):
            raise RuntimeError("the main window did not appear")
        time.sleep(2)  # let start-up work settle before measuring

    def main_window(self):
        """The visible main window: the floating window carries the same title, so take the
        widest window of that name."""
        ids = xdotool("search", "--onlyvisible", "--pid", str(self.proc.pid), "--name", "岚音语音聊天录音软件")
        widest, widest_width = "", 0
        for window in ids.split():
            width = int(window_geometry(window).get("WIDTH", "0"))
            if width > 400 and width > widest_width:
                widest, widest_width = window, width
        return widest

    def close_main_window(self):
        """Presses the caption's close button (no prompt: closedlg=1, closetype=0 hides)."""
        window = self.main_window()
        values = window_geometry(window)
        x = int(values["X"]) + int(values["WIDTH"]) - 25
        y = int(values["Y"]) + 21
        xdotool("mousemove", str(x), str(y), "click", "1")
        xdotool("mousemove", "0", "0")
        if not wait_for(lambda: not self.main_window(), 5):
            raise RuntimeError("the main window did not hide")
        time.sleep(1)

    def toggle_recording(self):
        xdotool("key", "ctrl+F1")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def base_settings(folder, flow):
    return {
        "path": folder,
        "closedlg": 1,  # the choice is remembered: closing hides without asking
        "closetype": 0,
        "flow": 1 if flow else 0,
        "flowing": 0,
        "split": 0,
        "source": 2,
        "echocancel": 0,
    }


# The conditions users meet: (label, the players' latency argument or None for the default,
# the chosen application or None for the whole monitor).
CONDITIONS = (
    ("sinks on a short period (players at 20 ms)", "--latency-msec=20", None),
    ("sinks with only large-buffer players (pacat's default latency)", None, None),
    ("one chosen application, sinks on a short period (players at 20 ms)", "--latency-msec=20",
     "callbox"),
)


def start_tones(latency_arg, app, work):
    tones = []
    for sink, freq in (("speakers", 440), ("micsink", 1000)):
        player = "pacat"
        if app and sink == "speakers":
            # A program of its own name: the sound server reports it as the stream's binary.
            player = os.path.join(work, app)
            shutil.copy("/usr/bin/pacat", player)
        sox = subprocess.Popen(
            ["sox", "-q", "-n", "-t", "raw", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed",
             "-", "synth", "3600", "sine", str(freq), "vol", "0.3"],
            stdout=subprocess.PIPE)
        args = [player, "--playback", "-d", sink, "--rate=48000", "--channels=2", "--format=s16le"]
        if latency_arg:
            args.append(latency_arg)
        pacat = subprocess.Popen(args, stdin=sox.stdout)
        sox.stdout.close()
        tones += [sox, pacat]
    time.sleep(3)  # the sinks settle into the condition
    return tones


def thread_count(pid):
    try:
        return len(os.listdir("/proc/%d/task" % pid))
    except OSError:
        return 0


def measure_encoder(codec_args, ext, seconds, work):
    """CPU of ffmpeg encoding a generated stereo tone in real time: the encoder's own cost."""
    out = os.path.join(work, "floor." + ext)
    ffmpeg = subprocess.Popen(
        ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-re", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000,aformat=channel_layouts=stereo",
         "-ar", "48000", "-ac", "2", *codec_args, out])
    time.sleep(2)
    before = process_times(ffmpeg.pid)
    time.sleep(seconds)
    cpu = process_times(ffmpeg.pid) - before
    ffmpeg.send_signal(signal.SIGINT)
    ffmpeg.wait(10)
    return cpu


def print_threads(rows, seconds):
    for name, tid, cpu in rows:
        if cpu > 0:
            print("    %-18s %6s %6.2f %%" % (name, tid, 100.0 * cpu / seconds))


def recorded_files(folder, ext):
    """Files with the extension anywhere under folder (the program records into a subfolder)."""
    return [os.path.join(d, n) for d, _, names in os.walk(folder) for n in names if n.endswith("." + ext)]


def ffmpeg_outputs(codec_args, ext, work, tracks):
    """The ffmpeg command line's filter and outputs: the mix, and with tracks each source in
    a file of its own, all with the same settings."""
    settings = ["-ar", "48000", "-ac", "2", *codec_args]
    mix = os.path.join(work, "ffmpeg." + ext)
    if not tracks:
        return ["-filter_complex", "amix=inputs=2", *settings, mix]
    return ["-filter_complex",
            "[0:a]asplit=2[s0][s1];[1:a]asplit=2[m0][m1];[s0][m0]amix=inputs=2[mix]",
            "-map", "[mix]", *settings, mix,
            "-map", "[m1]", *settings, os.path.join(work, "ffmpeg.mic." + ext),
            "-map", "[s1]", *settings, os.path.join(work, "ffmpeg.system." + ext)]


def measure_recording(binary, fmt, seconds, work, app=None, tracks=False, sound=None, task=False):
    position, bit, rate, codec_args, ext = FORMATS[fmt]
    folder = tempfile.mkdtemp(prefix="out-", dir=work)
    settings = base_settings(folder, flow=False)
    settings.update({"Format": position, "bit": bit, "HZ": rate, "channel": 1})
    if app:
        settings["captureapps"] = app
    if tracks:
        settings["tracks"] = 1
    if sound:
        settings["echocancel"] = 1  # as a missing key reads, unless --sound says otherwise
        settings.update(sound)
    tasks = daily_task(settings, 8, seconds + 12) if task else None
    program = Program(binary, folder, settings, tasks)
    idle_threads = thread_count(program.proc.pid)
    if not task:
        program.toggle_recording()
    if not wait_for(lambda: recorded_files(folder, ext), 20):
        program.stop()
        raise RuntimeError("the program did not start recording")
    ffmpeg = subprocess.Popen(
        ["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
         "-f", "pulse", "-i", "speakers.monitor", "-f", "pulse", "-i", "micsink.monitor",
         *ffmpeg_outputs(codec_args, ext, work, tracks)])
    time.sleep(2)  # both settled into steady recording
    recording_threads = thread_count(program.proc.pid)
    ffmpeg_before = process_times(ffmpeg.pid)
    rows = sample_threads(program.proc.pid, seconds)
    ffmpeg_cpu = process_times(ffmpeg.pid) - ffmpeg_before
    ffmpeg.send_signal(signal.SIGINT)
    ffmpeg.wait(10)
    program.toggle_recording()
    time.sleep(1)
    program.stop()
    files = recorded_files(folder, ext)
    recorded = [f for f in files if not f.endswith((".mic." + ext, ".system." + ext))][0]
    if tracks and len(files) != 3:
        raise RuntimeError("the program wrote %d files, not a mix and two track files" % len(files))
    probe = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels,bit_rate",
         "-of", "csv=p=0", recorded], capture_output=True, text=True).stdout.strip()
    ours = sum(r[2] for r in rows)
    floor = measure_encoder(codec_args, ext, seconds, work)
    what = "the microphone and %s alone" % app if app else "both sources"
    if tracks:
        what += ", tracks on (three files each)"
    if sound:
        what += ", " + ",".join("%s=%s" % kv for kv in sorted(sound.items()))
    print("%s, %s, main window shown, started by %s, %d s (program's file: %s):" % (
        fmt.upper(), what, "a daily task" if task else "the hotkey", seconds, probe))
    print("  program %.2f %% of a core, ffmpeg command line %.2f %%, ratio %.2f; encoder alone %.2f %%" % (
        100.0 * ours / seconds, 100.0 * ffmpeg_cpu / seconds, ours / ffmpeg_cpu if ffmpeg_cpu else float("inf"),
        100.0 * floor / seconds))
    print("  threads: %d idle, %d while recording (%+d for the recording)" % (
        idle_threads, recording_threads, recording_threads - idle_threads))
    print_threads(rows, seconds)


def server_pid():
    """The sound server the program talks to: PipeWire's PulseAudio server, else PulseAudio."""
    for name in ("pipewire-pulse", "pulseaudio"):
        found = subprocess.run(["pgrep", "-n", "-x", name], capture_output=True, text=True).stdout
        if found.strip():
            return int(found.split()[0])
    return None


def measure_idle(binary, label, flow, hide, seconds, work):
    """The idle program's CPU, and the sound server's over the same window: while the main
    window shows, the next recording's streams run ahead of its start, and the server serves
    them."""
    folder = tempfile.mkdtemp(prefix="idle-", dir=work)
    program = Program(binary, folder, base_settings(folder, flow))
    if hide:
        program.close_main_window()
    server = server_pid()
    server_before = process_times(server) if server else 0.0
    rows = sample_threads(program.proc.pid, seconds)
    server_used = (process_times(server) - server_before) if server else 0.0
    program.stop()
    print("idle, %s, %d s: %.2f %% of a core; the sound server meanwhile %.2f %%" % (
        label, seconds, 100.0 * sum(r[2] for r in rows) / seconds, 100.0 * server_used / seconds))
    print_threads(rows, seconds)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tracks = "--tracks" in sys.argv
    sound = None
    for a in sys.argv:
        if a.startswith("--sound="):
            sound = dict(kv.split("=", 1) for kv in a[len("--sound="):].split(",") if kv)
    task = "--start=task" in sys.argv
    args = [a for a in sys.argv if a not in ("--tracks", "--start=task") and not a.startswith("--sound=")]
    binary = os.path.abspath(args[1])
    seconds = int(args[2]) if len(args) > 2 else 30
    formats = args[3].split(",") if len(args) > 3 else ["mp3", "m4a"]
    work = tempfile.mkdtemp(prefix="program-cpu-")
    tones = []
    try:
        for label, latency_arg, app in CONDITIONS[:1] if sound else CONDITIONS:
            print("== %s" % label)
            tones = start_tones(latency_arg, app, work)
            for fmt in formats:
                measure_recording(binary, fmt, seconds, work, app, tracks, sound, task)
            for tone in tones:
                tone.kill()
            tones = []
        if tracks or sound:
            return 0
        print("== idle")
        measure_idle(binary, "main window shown", False, False, seconds, work)
        measure_idle(binary, "only the floating window", True, True, seconds, work)
        measure_idle(binary, "hidden to the tray", False, True, seconds, work)
    finally:
        for tone in tones:
            tone.kill()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
