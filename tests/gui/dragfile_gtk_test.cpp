// The drag against a drop target nobody here wrote: a GTK 3 window run by Debian's Python,
// which decodes the URI it receives back to a file.

#include "gui/core/dragfile.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gui/drag_rig.h"
#include "presets/preset_test_support.h"

extern char** environ;

namespace drag_test {
namespace {

// The Python the Debian packages python3-gi and gir1.2-gtk-3.0 serve, not whichever python3
// comes first on PATH.
constexpr const char* kPython = "/usr/bin/python3";
// Long enough for GTK to start on a loaded machine; reaching it fails the test, it measures
// nothing.
constexpr auto kGuard = std::chrono::seconds(60);

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The drop target as a child process whose output lines are read as they come.
class GtkTarget {
public:
    GtkTarget() {
        int out[2];
        int in[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (::pipe2(in, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        // The child's standard input is a pipe nobody writes to; it quits when the pipe
        // closes, so it does not outlive this process even if the test crashes.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
        env.emplace_back("NO_AT_BRIDGE=1"); // no accessibility bus under a bare Xvfb
        env.emplace_back("GDK_BACKEND=x11");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string script = std::string(MB_SOURCE_DIR) + "/tests/gui/gtk_drop_target.py";
        char* argv[] = {const_cast<char*>(kPython), const_cast<char*>(script.c_str()), nullptr};
        if (posix_spawn(&pid_, kPython, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        fd_ = out[0];
        keepAlive_ = in[1];
    }
    ~GtkTarget() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
        if (keepAlive_ >= 0) ::close(keepAlive_);
    }
    GtkTarget(const GtkTarget&) = delete;
    GtkTarget& operator=(const GtkTarget&) = delete;

    bool running() const { return pid_ > 0 && fd_ >= 0; }
    int fd() const { return fd_; }

    // Reads what is there without waiting.
    void read() {
        char chunk[4096];
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) break;
            pending_.append(chunk, static_cast<size_t>(n));
        }
        for (size_t nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
            lines_.push_back(pending_.substr(0, nl));
            pending_.erase(0, nl + 1);
        }
    }

    // The word after key on the first line starting with it.
    std::optional<std::string> value(const std::string& key) const {
        for (const std::string& line : lines_)
            if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int keepAlive_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

// Runs the editor's side (events to the drag, its tick) and reads the target's output until
// done() holds; false when the guard runs out first.
bool runUntil(Source& source, DragOut& drag, GtkTarget& target, const std::function<bool()>& done) {
    const auto guard = std::chrono::steady_clock::now() + kGuard;
    while (std::chrono::steady_clock::now() < guard) {
        source.pump(drag, kT0);
        target.read();
        if (done()) return true;
        pollfd fds[2] = {{ConnectionNumber(source.display()), POLLIN, 0}, {target.fd(), POLLIN, 0}};
        ::poll(fds, 2, 20);
    }
    return false;
}

using DragOutGtk = DesktopTest;

TEST_F(DragOutGtk, AGtkWindowReceivesTheFileAsAPercentEncodedUri) {
    ASSERT_EQ(::access(kPython, X_OK), 0) << kPython << " is missing";
    presets_test::TempDir dir;
    for (const char c : dir.path())
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                    std::string("/-._~").find(c) != std::string::npos)
            << "the temporary folder '" << dir.path() << "' needs encoding itself";
    const std::string folder = dir / "drag \xC3\xA4 folder";
    const std::string file = folder + "/line 1.mid";
    std::filesystem::create_directory(folder);
    std::ofstream(file, std::ios::binary) << "MThd";

    Source source;
    GtkTarget target;
    ASSERT_TRUE(target.running());
    DragOut drag;
    ASSERT_TRUE(runUntil(source, drag, target, [&] { return target.value("window").has_value(); }))
        << "the GTK window did not come up";
    const Window gtkWindow = std::stoul(*target.value("window"));
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(source.display(), gtkWindow, &attributes), 0);
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(source.display(), gtkWindow, DefaultRootWindow(source.display()), 0, 0,
                          &x, &y, &child);

    source.press();
    ASSERT_TRUE(drag.start(source.display(), source.window(), file, kT0));
    source.moveTo(x + 10, y + 10);
    source.moveTo(x + attributes.width / 2, y + attributes.height / 2);
    ASSERT_TRUE(runUntil(source, drag, target, [&] { return drag.targetAccepts(); }))
        << "GTK never accepted the drag";
    source.release();
    ASSERT_TRUE(runUntil(source, drag, target, [&] {
        return !drag.active() && target.value("path").has_value();
    })) << "the drop did not finish";

    EXPECT_EQ(drag.end(), DragOut::End::Finished);
    EXPECT_TRUE(drag.accepted());
    EXPECT_EQ(fromHex(target.value("uri-list").value_or("")),
              "file://" + dir.path() + "/drag%20%C3%A4%20folder/line%201.mid\r\n");
    EXPECT_EQ(fromHex(*target.value("path")), file);
}

} // namespace
} // namespace drag_test
