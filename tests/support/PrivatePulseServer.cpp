/*
 * Runs a sound server as child processes in a temporary folder and steers it through pactl. The
 * constructor writes PulseAudio's script, picks the socket address and calls Launch, which forks
 * the server, points PULSE_SERVER at it and polls until it answers. servers_ and keepers_ hold the
 * children still to be stopped and waited for; Kill empties both, and Restart then launches again
 * in the same folder. PULSE_SERVER belongs to the whole test process and stays changed until the
 * destructor puts it back.
 */
#include "tests/support/PrivatePulseServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

} // namespace

PrivatePulseServer::PrivatePulseServer(const Layout& layout) : layout_(layout) {
    // The text is copied because a later setenv may overwrite what getenv points to. hadServer_
    // tells an unset variable from an empty one.
    if (const char* previous = std::getenv("PULSE_SERVER")) {
        hadServer_ = true;
        previousServer_ = previous;
    }
    const std::filesystem::path root = dir_.Path();
    const std::filesystem::path socket = root / "native";
    {
        // The end of this block closes the file, so the script is written out before Launch starts
        // a server that reads it. PipeWire does not use it; Launch loads its sinks through pactl.
        std::ofstream script(root / "default.pa");
        script << "load-module module-native-protocol-unix auth-anonymous=1 socket="
               << socket.string() << "\n"
               << "load-module module-null-sink sink_name=speakers rate=" << layout.speakersRate
               << " channels=" << layout.speakersChannels
               << " sink_properties=device.description=speakers\n"
               << "load-module module-null-sink sink_name=micsink rate=" << layout.micRate
               << " channels=" << layout.micChannels
               << " sink_properties=device.description=micsink\n"
               << "set-default-sink speakers\n"
               << "set-default-source micsink.monitor\n"
               // Idle sinks are suspended after a few seconds, as on desktops.
               << "load-module module-suspend-on-idle\n";
    }
    const char* kind = std::getenv("SONAVERK_SOUND_SERVER");
    pipeWire_ = kind != nullptr && std::string(kind) == "pipewire";
    // LaunchPipeWire sets the PulseAudio runtime path to the pulse folder, so its socket is there
    // and not where the script puts PulseAudio's.
    server_ = "unix:" + (pipeWire_ ? (root / "pulse" / "native").string() : socket.string());
    Launch();
}

bool PrivatePulseServer::Restart() {
    Kill();
    // Launch polls only while ok_ is false; a true left from the first start would pass for an
    // answer.
    ok_ = false;
    // A killed server leaves its socket file behind. remove does not fail on a missing file, so
    // both kinds' paths can be cleared.
    std::filesystem::remove(dir_.Path() / "native");
    std::filesystem::remove(dir_.Path() / "pulse" / "native");
    Launch();
    return ok_;
}

void PrivatePulseServer::Launch() {
    const Layout& layout = layout_;
    const std::filesystem::path root = dir_.Path();
    const std::string script = (root / "default.pa").string();
    const std::string log = "file:" + (root / "log").string();
    const std::string runtime = root.string();
    if (pipeWire_) {
        LaunchPipeWire();
    } else {
        const pid_t pid = fork();
        if (pid == 0) {
            // The server dies with the test process, even when the test aborts.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Set after the fork, so only the server sees these values and the test's own
            // environment keeps its own.
            setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
            setenv("PULSE_STATE_PATH", runtime.c_str(), 1);
            // Off the session bus: the bus name of a second server would be taken, and that
            // ends the server.
            const std::string noBus = "unix:path=" + runtime + "/no-bus";
            setenv("DBUS_SESSION_BUS_ADDRESS", noBus.c_str(), 1);
            const std::string logArg = "--log-target=" + log;
            // With -n and -F the server loads our script alone, and the idle time of -1 keeps it
            // up without clients. It must not daemonize: the forked pid has to be the server
            // itself for kill and waitpid to reach it.
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no",
                   "--exit-idle-time=-1", "--disallow-exit=yes", "--disallow-module-loading=no",
                   "--system=no", "--realtime=no", "--high-priority=no", logArg.c_str(), "-F",
                   script.c_str(), static_cast<char*>(nullptr));
            // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process; the parent notices when pactl gets no answer.
            _exit(127);
        }
        if (pid < 0) {
            return;
        }
        servers_.push_back(pid);
    }
    setenv("PULSE_SERVER", server_.c_str(), 1);
    // Up to 200 tries 50 ms apart, so at least 10 seconds before giving up.
    for (int attempt = 0; attempt < 200 && !ok_; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ok_ = Pactl("info") == 0;
    }
    if (!ok_) {
        // Say why, for the failing test's output.
        std::ifstream log(root / "log");
        std::cerr << "PrivatePulseServer: the server did not answer; its log:\n"
                  << log.rdbuf() << std::endl;
    }
    if (ok_ && pipeWire_) {
        // PipeWire's PulseAudio server makes the same layout from pactl.
        ok_ = Pactl("load-module module-null-sink sink_name=speakers rate=" +
                    std::to_string(layout.speakersRate) +
                    " channels=" + std::to_string(layout.speakersChannels) +
                    " sink_properties=device.description=speakers") == 0 &&
              Pactl("load-module module-null-sink sink_name=micsink rate=" +
                    std::to_string(layout.micRate) +
                    " channels=" + std::to_string(layout.micChannels) +
                    " sink_properties=device.description=micsink") == 0;
        // Both defaults are set again when either fails, which does no harm to the one already
        // set. The pauses add up to 5 seconds at most.
        for (int attempt = 0; ok_ && attempt < 100; ++attempt) {
            if (Pactl("set-default-sink speakers") == 0 &&
                Pactl("set-default-source micsink.monitor") == 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

void PrivatePulseServer::LaunchPipeWire() {
    // PipeWire, its session manager and its PulseAudio server, all on this server's own
    // runtime folder (they find each other there), on the session bus.
    const std::string runtime = dir_.Path().string();
    const std::string pulseRuntime = (dir_.Path() / "pulse").string();
    const std::string log = (dir_.Path() / "log").string();
    // The order counts twice: the later programs connect to the first, and the destructor walks
    // servers_ backwards to stop them before it.
    for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse"}) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("PIPEWIRE_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("PULSE_RUNTIME_PATH", pulseRuntime.c_str(), 1);
            // On a restart the variable inherited from the test already names this server's own
            // socket, and before that perhaps another server.
            unsetenv("PULSE_SERVER");
            // Opened for appending, since the three programs and any later restart share one log.
            // Launch prints it when no answer comes.
            if (FILE* out = std::fopen(log.c_str(), "a")) {
                dup2(fileno(out), 1);
                dup2(fileno(out), 2);
            }
            execlp(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        // A failed fork is passed over here; Launch finds out by polling.
        if (pid > 0) {
            servers_.push_back(pid);
        }
        // The daemon's socket first, then its clients.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

bool PrivatePulseServer::WaitForShortLatency(const std::string& sink) const {
    // A sink that rendered a long block before a low-latency stream arrived is that far
    // ahead; wait until it has caught up and renders on the short period.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::istringstream lines(PactlOutput("list sinks"));
        std::string line;
        bool inSink = false;
        while (std::getline(lines, line)) {
            // A Name line opens a sink's entry, so the Latency lines after it belong to that sink
            // until the next Name. The 6 skips "Name: ", and the rest must equal the whole sink
            // name.
            if (line.find("Name: ") != std::string::npos) {
                inSink = line.substr(line.find("Name: ") + 6) == sink;
            }
            const size_t at = line.find("Latency: ");
            // The figure is in microseconds, so the limit is 100 ms. For "Latency: 20000 usec" the
            // 9 skips the label and atol stops at the space, giving 20000.
            if (inSink && at != std::string::npos && std::atol(line.c_str() + at + 9) < 100000) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool PrivatePulseServer::KeepSinkRunning(const std::string& sink, int rate, int channels) {
    const std::string device = "--device=" + sink;
    const std::string rateArg = "--rate=" + std::to_string(rate);
    const std::string channelsArg = "--channels=" + std::to_string(channels);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Zero bytes are silence in s16le and /dev/zero has no end, so pacat plays until
        // EndKeepers kills it.
        execlp("pacat", "pacat", "--playback", device.c_str(), "--latency-msec=20",
               "--format=s16le", rateArg.c_str(), channelsArg.c_str(), "--client-name=silence",
               "/dev/zero", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0) {
        // Kept even if the wait below fails, so that the process is still ended later.
        keepers_.push_back(pid);
    }
    return pid > 0 && WaitForShortLatency(sink);
}

void PrivatePulseServer::EndKeepers() {
    for (const pid_t pid : keepers_) {
        kill(pid, SIGKILL);
        int status = 0;
        // The wait removes the dead child from the process table. It cannot hang for long, as
        // SIGKILL cannot be caught.
        waitpid(pid, &status, 0);
    }
    keepers_.clear();
}

PrivatePulseServer::~PrivatePulseServer() {
    EndKeepers();
    // Clients before the daemon they talk to.
    for (auto server = servers_.rbegin(); server != servers_.rend(); ++server) {
        pid_t pid = *server;
        kill(pid, SIGTERM);
        int status = 0;
        // Gives each process up to 2 seconds (100 times 20 ms) to end by itself before SIGKILL.
        // After Kill the list is empty and nothing is signalled.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // Marks the child as reaped. The system may reuse its pid, so it must not be
                // signalled again.
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    servers_.clear();
    if (hadServer_) {
        setenv("PULSE_SERVER", previousServer_.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
}

int PrivatePulseServer::Pactl(const std::string& arguments) const {
    const std::string command =
        "pactl --server=" + Quoted(server_) + " " + arguments + " >/dev/null 2>&1";
    // system returns a wait status, in which an exit code of 1 shows as 256. Callers therefore
    // compare with 0 only.
    return std::system(command.c_str());
}

int PrivatePulseServer::ClientsOf(long pid) const {
    // The quotes around the number make the match exact: pid 12 does not count the clients of 123.
    const std::string ours = "application.process.id = \"" + std::to_string(pid) + "\"";
    std::istringstream lines(PactlOutput("list clients"));
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(ours) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

std::string PrivatePulseServer::PactlOutput(const std::string& arguments) const {
    const std::string command =
        "pactl --server=" + Quoted(server_) + " " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            // fread adds no terminating zero, so the length goes along with the buffer.
            output.append(buffer, got);
        }
        pclose(pipe);
    }
    return output;
}

bool PrivatePulseServer::AddSink(const std::string& sinkName, int rate, int channels) {
    if (Pactl("load-module module-null-sink sink_name=" + sinkName +
              " rate=" + std::to_string(rate) + " channels=" + std::to_string(channels) +
              " sink_properties=device.description=" + sinkName) != 0) {
        return false;
    }
    return true;
}

bool PrivatePulseServer::PlugHeadset() {
    // The sink comes first because the source records its monitor. In the properties the outer
    // quotes are for the shell, the escaped ones for the server, and the single ones hold the
    // description's space together.
    return AddSink("headset") &&
           Pactl("load-module module-remap-source master=headset.monitor "
                 "source_name=headset_mic "
                 "\"source_properties=\\\"device.description='USB headset'\\\"\"") == 0;
}

bool PrivatePulseServer::UnloadSink(const std::string& sinkName) const {
    // "pactl list short modules": index, name, arguments.
    std::istringstream lines(PactlOutput("list short modules"));
    std::string line;
    while (std::getline(lines, line)) {
        // The space after the name keeps "speakers" from matching "speakers2". It relies on
        // another argument following the name, as rate= does wherever this class loads a null
        // sink.
        if (line.find("module-null-sink") != std::string::npos &&
            line.find("sink_name=" + sinkName + " ") != std::string::npos) {
            // The index is the text before the first blank or tab, such as 23 in a line that
            // starts with "23", a tab and the module name.
            const std::string index = line.substr(0, line.find_first_of(" \t"));
            return Pactl("unload-module " + index) == 0;
        }
    }
    return false;
}

void PrivatePulseServer::Kill() {
    // The pacat players go first, as they are clients of the server about to die.
    EndKeepers();
    for (const pid_t pid : servers_) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    // Emptied so that the destructor does not signal pids already waited for, and Launch can fill
    // it anew.
    servers_.clear();
}

} // namespace testsupport
