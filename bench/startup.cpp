// SPDX-License-Identifier: GPL-2.0-or-later
//
// startup: time from exec to the first mapped top-level window, and memory, of
// a few X11 programs, measured side by side on a private Xvfb.
//
// Each program is started with a fresh temporary XDG_CONFIG_HOME. The clock
// starts just before fork() and stops when the X server reports MapNotify for
// a top-level window (SubstructureNotifyMask on the root window, so nothing is
// polled). Memory comes from /proc/PID/status: VmHWM at the map, then VmHWM and
// RssAnon one second later, when /proc/PID/maps also tells whether Mesa's GL
// driver was loaded. The summary also gives the CPU time until the map, which
// stays meaningful when other work competes for the machine. The process is
// then terminated and reaped before the next one starts, so single-instance
// programs never meet themselves.
//
// Programs run round-robin, the starting program rotated by one each round, so
// that no program always runs first or after the same neighbour. Round 0 warms
// the page cache and the fontconfig cache and is not counted. Per-round ratios
// are taken against every program whose name starts with "floor".
//
// Usage: startup [--rounds N] [--verbose] [NAME=[VAR=VALUE ...] COMMAND [ARG ...]] ...
// Without program arguments the built-in set is used (see defaultPrograms()).

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

#ifndef STARTUP_EMPTY_DIALOG
#define STARTUP_EMPTY_DIALOG "empty_dialog"
#endif
#ifndef STARTUP_GUIDE
#define STARTUP_GUIDE "vkpy_guide"
#endif

namespace
{

constexpr int kMapTimeoutMs = 15000;
constexpr int kSettleMs = 1000;
constexpr int kPauseBetweenRunsMs = 300;

struct Program
{
    std::string name;
    std::vector<std::string> env; // VAR=VALUE added for this program only
    std::vector<std::string> argv;
};

struct Sample
{
    double mapMs = 0;
    double cpuAtMapMs = 0; // time on a CPU, all threads, until the map
    long hwmAtMapKiB = 0;
    long hwmLaterKiB = 0;
    long rssAnonLaterKiB = 0;
    bool glLoaded = false; // Mesa's GL driver mapped one second after the map
};

double nowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

[[noreturn]] void die(const std::string& message)
{
    std::fprintf(stderr, "startup: %s\n", message.c_str());
    std::exit(1);
}

bool isExecutable(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

// Variables that would change how Qt starts, or where it finds a display or a
// bus, are removed from the inherited environment; the harness sets its own.
bool isControlledVariable(const std::string& entry)
{
    static const char* const names[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
        "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "QT_XCB_GL_INTEGRATION", "QT_QPA_PLATFORMTHEME",
        "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
        "QT_IM_MODULE", "QT_DEBUG_PLUGINS", "QT_LOGGING_RULES", "LD_PRELOAD"};
    for (const char* name : names) {
        const size_t len = std::strlen(name);
        if (entry.compare(0, len, name) == 0 && entry.size() > len && entry[len] == '=')
            return true;
    }
    return false;
}

void setVariable(std::vector<std::string>& env, const std::string& assignment)
{
    const std::string key = assignment.substr(0, assignment.find('=') + 1);
    env.erase(std::remove_if(
                  env.begin(), env.end(), [&](const std::string& e) { return e.compare(0, key.size(), key) == 0; }),
        env.end());
    env.push_back(assignment);
}

std::map<std::string, long> readStatus(pid_t pid)
{
    std::map<std::string, long> values;
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return values;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        char key[64];
        long kib = 0;
        if (std::sscanf(line, "%63[^:]: %ld kB", key, &kib) == 2)
            values[key] = kib;
    }
    std::fclose(f);
    return values;
}

// Time the process's threads have spent on a CPU, from schedstat (ns). Unlike
// the wall-clock time it hardly grows when other work competes for the CPUs.
double cpuMs(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(dir.c_str());
    if (!tasks)
        return 0;
    unsigned long long total = 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        FILE* f = std::fopen((dir + "/" + entry->d_name + "/schedstat").c_str(), "r");
        if (!f)
            continue;
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1)
            total += ns;
        std::fclose(f);
    }
    closedir(tasks);
    return total / 1e6;
}

// Whether the process has mapped a Mesa GL driver (the DRI driver or the GLX
// vendor library that loads it), which is what Qt's xcb GL integration costs.
bool hasGlDriver(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/maps";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[1024];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
        found = std::strstr(line, "_dri.so") || std::strstr(line, "libGLX_mesa");
    std::fclose(f);
    return found;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

void removeTree(const std::string& dir)
{
    nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string makeTempDir(const char* pattern)
{
    std::string tmpl = std::string("/tmp/") + pattern;
    if (!mkdtemp(tmpl.data()))
        die(std::string("mkdtemp: ") + std::strerror(errno));
    return tmpl;
}

// Starts argv with stdout redirected to a pipe and returns the first line the
// program writes there (Xvfb -displayfd, dbus-daemon --print-address).
pid_t spawnReadingLine(const std::vector<std::string>& args, std::string& line)
{
    int fds[2];
    if (pipe(fds) != 0)
        die("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        die("fork failed");
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, STDERR_FILENO);
        std::vector<char*> cargs;
        for (const auto& a : args)
            cargs.push_back(const_cast<char*>(a.c_str()));
        cargs.push_back(nullptr);
        execvp(cargs[0], cargs.data());
        _exit(127);
    }
    close(fds[1]);
    line.clear();
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(fds[0]);
    return pid;
}

void stopProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

class Bench
{
public:
    explicit Bench(bool verbose)
        : m_verbose(verbose)
    {
        // The guide takes its single-instance lock here, so guides that tests
        // or the user run meanwhile do not stop the measured ones.
        m_runtimeDir = makeTempDir("startup-runtime-XXXXXX");
        chmod(m_runtimeDir.c_str(), 0700);

        std::string display;
        // -dpi 96: scale 1. Without an Xft.dpi resource the guide scales by
        // the screen's physical DPI, about 100 by Xvfb's default.
        m_xvfb = spawnReadingLine(
            {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-dpi", "96", "-nolisten", "tcp", "-noreset"},
            display);
        if (display.empty())
            die("Xvfb did not start (is the xvfb package installed?)");
        m_display = ":" + display;

        m_conn = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn))
            die("cannot connect to " + m_display);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        const char* pidAtom = "_NET_WM_PID";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, std::strlen(pidAtom), pidAtom), nullptr);
        if (reply) {
            m_netWmPid = reply->atom;
            free(reply);
        }
        xcb_flush(m_conn);

        // Every desktop session has a bus; without one, libdbus would try to
        // autolaunch a daemon inside the measured start-up.
        std::string address;
        m_dbus = spawnReadingLine({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, address);
        if (address.empty()) {
            stopProcess(m_dbus);
            m_dbus = -1;
            std::fprintf(stderr, "startup: no dbus-daemon, programs run without a session bus\n");
        }

        for (char** e = environ; *e; ++e) {
            if (!isControlledVariable(*e))
                m_baseEnv.emplace_back(*e);
        }
        m_baseEnv.push_back("DISPLAY=" + m_display);
        m_baseEnv.push_back("XDG_RUNTIME_DIR=" + m_runtimeDir);
        if (!address.empty())
            m_baseEnv.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    }

    ~Bench()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
        stopProcess(m_dbus);
        stopProcess(m_xvfb);
        removeTree(m_runtimeDir);
    }

    const std::string& display() const { return m_display; }

    std::optional<Sample> run(const Program& program)
    {
        const std::string configHome = makeTempDir("startup-config-XXXXXX");
        std::vector<std::string> env = m_baseEnv;
        env.push_back("XDG_CONFIG_HOME=" + configHome);
        for (const auto& e : program.env)
            setVariable(env, e);
        std::vector<char*> cenv;
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        std::vector<char*> cargv;
        for (const auto& a : program.argv)
            cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);

        drainEvents();

        const double start = nowMs();
        const pid_t pid = fork();
        if (pid < 0)
            die("fork failed");
        if (pid == 0) {
            if (!m_verbose) {
                const int devnull = open("/dev/null", O_WRONLY);
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
            execve(cargv[0], cargv.data(), cenv.data());
            _exit(127);
        }

        std::optional<Sample> sample = waitForMap(pid, start);
        if (sample) {
            sample->cpuAtMapMs = cpuMs(pid);
            const auto atMap = readStatus(pid);
            sample->hwmAtMapKiB = atMap.count("VmHWM") ? atMap.at("VmHWM") : 0;
            waitEvents(kSettleMs);
            const auto later = readStatus(pid);
            sample->hwmLaterKiB = later.count("VmHWM") ? later.at("VmHWM") : 0;
            sample->rssAnonLaterKiB = later.count("RssAnon") ? later.at("RssAnon") : 0;
            sample->glLoaded = hasGlDriver(pid);
        }
        stopProcess(pid);
        removeTree(configHome);
        waitEvents(kPauseBetweenRunsMs);
        return sample;
    }

private:
    std::optional<Sample> waitForMap(pid_t pid, double start)
    {
        const int fd = xcb_get_file_descriptor(m_conn);
        for (;;) {
            while (xcb_generic_event_t* ev = xcb_poll_for_event(m_conn)) {
                const double at = nowMs();
                const bool mapped = (ev->response_type & 0x7f) == XCB_MAP_NOTIFY;
                xcb_window_t window = 0;
                bool overrideRedirect = false;
                if (mapped) {
                    auto* map = reinterpret_cast<xcb_map_notify_event_t*>(ev);
                    window = map->window;
                    overrideRedirect = map->override_redirect;
                }
                free(ev);
                if (mapped && !overrideRedirect && windowBelongsTo(window, pid)) {
                    Sample s;
                    s.mapMs = at - start;
                    return s;
                }
            }
            if (xcb_connection_has_error(m_conn))
                die("lost the connection to Xvfb");
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::fprintf(stderr, "startup: process %d ended (%s %d) before mapping a window\n", pid,
                    WIFEXITED(status) ? "exit status" : "signal",
                    WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
                if (WIFEXITED(status) && WEXITSTATUS(status) == 255)
                    std::fprintf(stderr, "startup: is another guide running (a test?) holding its lock?\n");
                return std::nullopt;
            }
            if (nowMs() - start > kMapTimeoutMs) {
                std::fprintf(stderr, "startup: no window mapped within %d ms\n", kMapTimeoutMs);
                return std::nullopt;
            }
            pollfd p {fd, POLLIN, 0};
            poll(&p, 1, 20);
        }
    }

    // The window's _NET_WM_PID, when set, must be the started process; a
    // window without it is accepted (only one program runs at a time).
    bool windowBelongsTo(xcb_window_t window, pid_t pid)
    {
        if (m_netWmPid == XCB_ATOM_NONE)
            return true;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, window, m_netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        bool belongs = true;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            belongs = *static_cast<uint32_t*>(xcb_get_property_value(reply)) == static_cast<uint32_t>(pid);
        free(reply);
        return belongs;
    }

    void drainEvents()
    {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(m_conn))
            free(ev);
    }

    void waitEvents(int ms)
    {
        const double end = nowMs() + ms;
        const int fd = xcb_get_file_descriptor(m_conn);
        for (double left = ms; left > 0; left = end - nowMs()) {
            drainEvents();
            pollfd p {fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left) + 1);
        }
        drainEvents();
    }

    bool m_verbose;
    std::string m_runtimeDir;
    std::string m_display;
    pid_t m_xvfb = -1;
    pid_t m_dbus = -1;
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
    std::vector<std::string> m_baseEnv;
};

// "NAME=[VAR=VALUE ...] COMMAND [ARG ...]", split on spaces.
Program parseProgram(const std::string& definition)
{
    const size_t eq = definition.find('=');
    if (eq == std::string::npos || eq == 0)
        die("bad program \"" + definition + "\": expected NAME=[VAR=VALUE ...] COMMAND [ARG ...]");
    Program p;
    p.name = definition.substr(0, eq);
    std::istringstream words(definition.substr(eq + 1));
    std::string word;
    while (words >> word) {
        if (p.argv.empty() && word.find('=') != std::string::npos)
            p.env.push_back(word);
        else
            p.argv.push_back(word);
    }
    if (p.argv.empty())
        die("program \"" + p.name + "\" has no command");
    return p;
}

// The floor twice (Qt's default GL integration and none) and once showing a
// line of Chinese text, the peer, the guide as users start it, and the guide
// told to use GLX, which is what it cost before it skipped the GL integration
// by itself.
std::vector<Program> defaultPrograms()
{
    return {
        parseProgram(std::string("floor=") + STARTUP_EMPTY_DIALOG),
        parseProgram(std::string("floor-nogl=QT_XCB_GL_INTEGRATION=none ") + STARTUP_EMPTY_DIALOG),
        parseProgram(std::string("floor-text=QT_XCB_GL_INTEGRATION=none ") + STARTUP_EMPTY_DIALOG + " --text"),
        parseProgram("peer=/usr/bin/fcitx5-config-qt"),
        parseProgram(std::string("guide=") + STARTUP_GUIDE),
        parseProgram(std::string("guide-glx=QT_XCB_GL_INTEGRATION=xcb_glx ") + STARTUP_GUIDE),
    };
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double mib(long kib)
{
    return kib / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    bool verbose = false;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            std::printf(
                "usage: %s [--rounds N] [--verbose] [NAME=[VAR=VALUE ...] COMMAND [ARG ...]] ...\n"
                "Programs whose name starts with \"floor\" are the references of the ratios.\n",
                argv[0]);
            return 0;
        } else {
            programs.push_back(parseProgram(arg));
        }
    }
    if (rounds < 1)
        die("--rounds needs a positive number");
    if (programs.empty())
        programs = defaultPrograms();
    programs.erase(std::remove_if(programs.begin(), programs.end(),
                       [](const Program& p) {
                           if (isExecutable(p.argv[0]))
                               return false;
                           std::fprintf(
                               stderr, "startup: skipping %s, %s is not there\n", p.name.c_str(), p.argv[0].c_str());
                           return true;
                       }),
        programs.end());
    if (programs.empty())
        die("nothing to measure");

    std::vector<size_t> floors;
    for (size_t i = 0; i < programs.size(); ++i) {
        if (programs[i].name.compare(0, 5, "floor") == 0)
            floors.push_back(i);
    }

    const auto isFloor = [&](size_t i) { return std::find(floors.begin(), floors.end(), i) != floors.end(); };

    signal(SIGPIPE, SIG_IGN);
    Bench bench(verbose);
    std::printf("# display %s, %d rounds after one warm-up round, %zu programs\n", bench.display().c_str(), rounds,
        programs.size());
    for (const auto& p : programs) {
        std::printf("#   %-12s", p.name.c_str());
        for (const auto& e : p.env)
            std::printf(" %s", e.c_str());
        for (const auto& a : p.argv)
            std::printf(" %s", a.c_str());
        std::printf("\n");
    }
    std::printf("# per round: map time in ms / VmHWM one second after the map in MiB\n");
    std::printf("round");
    for (const auto& p : programs)
        std::printf(" %16s", p.name.c_str());
    for (size_t f : floors) {
        for (size_t i = 0; i < programs.size(); ++i) {
            if (!isFloor(i))
                std::printf(" %24s", (programs[i].name + "/" + programs[f].name).c_str());
        }
    }
    std::printf("\n");

    const size_t n = programs.size();
    std::vector<std::vector<Sample>> samples(n);
    // ratios[f][i]: per-round time and peak ratios of program i to floor f
    std::vector<std::vector<std::vector<double>>> timeRatios(n, std::vector<std::vector<double>>(n));
    std::vector<std::vector<std::vector<double>>> peakRatios(n, std::vector<std::vector<double>>(n));
    std::vector<std::vector<std::vector<double>>> cpuRatios(n, std::vector<std::vector<double>>(n));

    for (int round = 0; round <= rounds; ++round) {
        std::vector<Sample> got(n);
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (k + static_cast<size_t>(round)) % n;
            std::optional<Sample> s = bench.run(programs[i]);
            if (!s)
                die("measuring " + programs[i].name + " failed");
            got[i] = *s;
        }
        if (round == 0)
            continue;
        std::printf("%5d", round);
        for (size_t i = 0; i < n; ++i) {
            samples[i].push_back(got[i]);
            std::printf("   %6.1f / %5.1f", got[i].mapMs, mib(got[i].hwmLaterKiB));
        }
        for (size_t f : floors) {
            for (size_t i = 0; i < n; ++i) {
                if (isFloor(i))
                    continue;
                const double t = got[i].mapMs / got[f].mapMs;
                const double m = static_cast<double>(got[i].hwmLaterKiB) / got[f].hwmLaterKiB;
                timeRatios[f][i].push_back(t);
                peakRatios[f][i].push_back(m);
                cpuRatios[f][i].push_back(got[i].cpuAtMapMs / got[f].cpuAtMapMs);
                std::printf("      %5.2fx t  %5.2fx m", t, m);
            }
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    std::printf("\n# medians over %d rounds\n", rounds);
    std::printf("%-12s %10s %10s %8s %12s %12s %12s %8s\n", "program", "map ms", "(min-max)", "cpu ms", "HWM@map MiB",
        "HWM@+1s MiB", "RssAnon MiB", "GL");
    for (size_t i = 0; i < n; ++i) {
        std::vector<double> t, c, h0, h1, a1;
        size_t withGl = 0;
        for (const auto& s : samples[i]) {
            withGl += s.glLoaded;
            c.push_back(s.cpuAtMapMs);
            t.push_back(s.mapMs);
            h0.push_back(mib(s.hwmAtMapKiB));
            h1.push_back(mib(s.hwmLaterKiB));
            a1.push_back(mib(s.rssAnonLaterKiB));
        }
        char range[32];
        std::snprintf(range, sizeof range, "%.0f-%.0f", *std::min_element(t.begin(), t.end()),
            *std::max_element(t.begin(), t.end()));
        const char* gl = withGl == samples[i].size() ? "loaded" : withGl == 0 ? "no" : "some";
        std::printf("%-12s %10.1f %10s %8.1f %12.1f %12.1f %12.1f %8s\n", programs[i].name.c_str(), median(t), range,
            median(c), median(h0), median(h1), median(a1), gl);
    }
    for (size_t f : floors) {
        std::printf("\n# median of the per-round ratios to %s (time, peak RSS = VmHWM one second after the map)\n",
            programs[f].name.c_str());
        for (size_t i = 0; i < n; ++i) {
            if (isFloor(i))
                continue;
            std::printf("%-12s time %5.2fx   peak %5.2fx   (cpu %5.2fx)\n", programs[i].name.c_str(),
                median(timeRatios[f][i]), median(peakRatios[f][i]), median(cpuRatios[f][i]));
        }
    }
    return 0;
}
