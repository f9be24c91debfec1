// Idle cost benchmark: starts the real program with fresh settings (main window and floating
// window shown, no recording), lets it settle, then reads its CPU time from /proc/<pid>/stat
// over a measuring window and reports the share of one core it used. Our goal: under 0.3 %.
//
// Run on a display with the sound server (the test environment provides both):
//   cmake --build build --target idle_cpu sonaverk
//   scripts/test-env.sh build/bench/idle_cpu [settle-seconds] [measure-seconds] [hover]
// With "hover" the pointer rests over the floating window (placed 200 pixels left of the
// screen's right edge, 60 below its top) while measuring: the edge timer then runs all along,
// as it did at all times before it learned to stop.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// utime + stime of a process, in clock ticks; -1 when it cannot be read.
long long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return -1;
    }
    // The command name (field 2) is in parentheses and may hold blanks: count from its end.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::stoll(field);
        } else if (index == 15) {
            stime = std::stoll(field);
            return utime + stime;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const int settleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int measureSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const bool hover = argc > 3 && std::string(argv[3]) == "hover";
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "idle_cpu: needs a display (run it through scripts/test-env.sh)\n");
        return 1;
    }
    // Fresh settings: the floating window shows while idle.
    char folderTemplate[] = "/tmp/sonaverk-idle.XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) {
        return 1;
    }
    const std::string root = folder;
    for (const char* sub : {"data", "config", "music", "runtime"}) {
        std::filesystem::create_directories(root + "/" + sub);
    }
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_MUSIC_DIR", (root + "/music").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(1);
        }
        execl(SONAVERK_EXE, SONAVERK_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
    if (hover &&
        std::system(
            "xdotool mousemove $(( $(xdotool getdisplaygeometry | cut -d' ' -f1) - 125 )) 100") !=
            0) {
        std::fprintf(stderr, "idle_cpu: xdotool could not move the pointer\n");
    }
    const long long before = CpuTicks(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(measureSeconds));
    const long long after = CpuTicks(pid);
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(root);
    if (before < 0 || after < 0) {
        std::fprintf(stderr, "idle_cpu: the program ended early\n");
        return 1;
    }
    const double cpuSeconds = static_cast<double>(after - before) / sysconf(_SC_CLK_TCK);
    std::printf("idle program, floating window shown%s: %.2f CPU s in %.1f s = %.3f %% of one core "
                "(goal: under 0.3 %%)\n",
                hover ? ", pointer over it" : "", cpuSeconds, wallSeconds,
                100.0 * cpuSeconds / wallSeconds);
    return 0;
}
