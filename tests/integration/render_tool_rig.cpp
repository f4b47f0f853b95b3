/*
 * Shared helpers for the render-tool tests. SetUp makes a fresh folder per test with mkdtemp and
 * TearDown removes it. run expands the placeholders in the arguments, spawns the tool with
 * XDG_CONFIG_HOME pointed at the folder's config subfolder, and sends standard output to a file
 * beside the folder and standard error either to a second file or to a pseudo-terminal. It then
 * waits for the tool and collects its exit status and texts. readAudio, slurp and midiFile read
 * back or build the files that runs consume and produce.
 */
#include "render_tool_rig.h"

#ifdef MB_RENDER_PATH

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// The process environment, copied entry by entry into each spawned tool's environment.
extern char** environ;

namespace rendertest {
namespace {

// A shared library that certainly exists and certainly has no clap_entry: libsndfile itself.
std::string libraryWithoutEntry() {
    Dl_info info{};
    // dladdr maps the address of a libsndfile function to the file the library was loaded from; if
    // that fails the placeholder expands to an empty string.
    if (!dladdr(reinterpret_cast<void*>(&sf_version_string), &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

// The test's environment with the user's configuration folder moved into the test folder, so
// that no preset of the machine's user takes part.
std::vector<std::string> environmentFor(const fs::path& dir) {
    std::vector<std::string> env;
    // Any XDG_CONFIG_HOME the test inherited is dropped, so the one pushed below is the only
    // definition the tool sees.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) env.emplace_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    return env;
}

// The pointers point into the strings' own buffers, so the vector of strings must outlive them and
// must not grow or be modified meanwhile; the trailing null ends the list as argv and envp
// require.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A pseudo-terminal whose far end the tool writes to. The test keeps that end open too, so
// that what the tool wrote stays readable after it exits.
struct Terminal {
    int master = -1;
    int slave = -1;
    std::string slaveName;

    bool open() {
        // O_NOCTTY keeps the test process from taking the terminal as its controlling terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        // Close-on-exec keeps the master end out of the spawned tool.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        slaveName = ptsname(master);
        // The tool gets its own copy as standard error; the test's stays out of it.
        slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave end stays open in the test until destruction, so reading the master never
        // reaches end-of-file.
        return slave >= 0;
    }

    std::string drain() const {
        std::string text;
        // Non-blocking reads are needed because the slave stays open: once the buffered output is
        // read, read fails with EAGAIN and the loop ends instead of waiting forever.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        char buf[4096];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        return text;
    }

    ~Terminal() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

} // namespace

AudioRead readAudio(const fs::path& p) {
    AudioRead a;
    // sf_open fills info from the file's header; on failure opened stays false and samples stays
    // empty.
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &a.info);
    if (!f) return a;
    a.opened = true;
    // One float per channel per frame, interleaved, e.g. 96000 stereo frames make 192000 samples.
    a.samples.resize(static_cast<size_t>(a.info.frames) * static_cast<size_t>(a.info.channels));
    sf_readf_float(f, a.samples.data(), a.info.frames);
    sf_close(f);
    return a;
}

// The largest absolute sample; 0 for an empty vector.
float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file byte for byte, nulls included; a file that cannot be opened gives an
    // empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    // Parent folders are created first, so fixtures can sit in nested paths such as the config
    // presets folder.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& p, const std::string& text) {
    writeBytes(p, {text.begin(), text.end()});
}

std::string firstLine(const std::string& text) {
    // With no newline, find returns npos and the whole text is returned.
    return text.substr(0, text.find('\n'));
}

std::vector<uint8_t> midiFile(int format, int division,
                              const std::vector<std::vector<uint8_t>>& tracks) {
    // Writes the low bytes of v most significant first, e.g. v = 96 with bytes = 2 appends 0x00,
    // 0x60.
    const auto be = [](std::vector<uint8_t>& out, uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The header chunk always has length 6: format, track count and division, two bytes each.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    be(file, static_cast<uint32_t>(format), 2);
    be(file, static_cast<uint32_t>(tracks.size()), 2);
    be(file, static_cast<uint32_t>(division), 2);
    for (const std::vector<uint8_t>& t : tracks) {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        // The chunk length counts only the event bytes, not the 8-byte chunk header.
        be(file, static_cast<uint32_t>(t.size()), 4);
        file.insert(file.end(), t.begin(), t.end());
    }
    return file;
}

void RenderToolTest::SetUp() {
    // mkdtemp replaces the XXXXXX in place and creates the folder, so the string's buffer must be
    // writable.
    std::string pattern = (fs::temp_directory_path() / "mb-render-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void RenderToolTest::TearDown() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    fs::remove_all(dir_, ec);
}

std::string RenderToolTest::expand(std::string s) const {
    const std::pair<std::string, std::string> vars[] = {
        {"{dir}", dir_.string()}, {"{module}", MB_MODULE_PATH}, {"{nolib}", libraryWithoutEntry()}};
    for (const auto& [name, value] : vars)
        for (size_t at; (at = s.find(name)) != std::string::npos;)
            s.replace(at, name.size(), value);
    return s;
}

std::vector<std::string> RenderToolTest::filesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    // Sorted so tests can compare the listing against an expected vector regardless of directory
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

RunResult RenderToolTest::run(const std::vector<std::string>& args,
                              const RunSetting& setting) const {
    // argv[0] is the tool's own path; every later argument has its placeholders expanded.
    std::vector<std::string> argStrings{MB_RENDER_PATH};
    for (const std::string& a : args)
        argStrings.push_back(expand(a));
    std::vector<char*> argv = pointersTo(argStrings);
    std::vector<std::string> envStrings = environmentFor(dir_);
    std::vector<char*> envp = pointersTo(envStrings);

    // Outside the test folder, so that they never count among the files the tool left there.
    const fs::path outFile = dir_.string() + ".stdout";
    // Both files are removed after each run, so only the tool's own output stays in the folder.
    const fs::path errFile = dir_.string() + ".stderr";
    Terminal terminal;
    // A terminal that cannot be opened yields a default RunResult, with exited false.
    if (setting.errToTerminal && !terminal.open()) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (setting.errToTerminal)
        posix_spawn_file_actions_adddup2(&actions, terminal.slave, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);

    // The limit and an ignored SIGXFSZ pass to the tool, so that a write past the limit fails
    // with EFBIG as on a full disk instead of killing it.
    rlimit oldLimit{};
    struct sigaction oldAction {};
    if (setting.fileSizeLimit > 0) {
        // The limit and the signal disposition are changed in the test process itself because the
        // spawned child inherits both; an ignored signal stays ignored across exec.
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        rlimit limit = oldLimit;
        limit.rlim_cur = setting.fileSizeLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &oldAction);
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, MB_RENDER_PATH, &actions, nullptr, argv.data(), envp.data());
    if (setting.fileSizeLimit > 0) {
        // Restored right after the spawn, so the test process's own writes are not limited.
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        sigaction(SIGXFSZ, &oldAction, nullptr);
    }
    posix_spawn_file_actions_destroy(&actions);
    RunResult r;
    // A failed spawn returns with exited false and exitCode -1, without waiting.
    if (rc != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    // A tool killed by a signal reports -1 instead of an exit status.
    r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
    r.out = slurp(outFile);
    // The terminal's text is drained from the master end; otherwise standard error is read from
    // its file.
    r.err = setting.errToTerminal ? terminal.drain() : slurp(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return r;
}

} // namespace rendertest

#endif // MB_RENDER_PATH
