#pragma once

// A drop target nobody here wrote: a GTK 3 window run by Debian's Python (gtk_drop_target.py),
// started as a child process whose output lines are read as they come. It prints its window id
// once it is ready for drops and the URI list and the decoded paths of every drop.

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace drag_test {

// The Python the Debian packages python3-gi and gir1.2-gtk-3.0 serve, not whichever python3
// comes first on PATH.
inline constexpr const char* kPython = "/usr/bin/python3";

// The bytes a hexadecimal text stands for.
std::string fromHex(const std::string& hex);

class GtkTarget {
public:
    // The window's top-left corner on the screen.
    GtkTarget(int x = 600, int y = 300);
    ~GtkTarget();
    GtkTarget(const GtkTarget&) = delete;
    GtkTarget& operator=(const GtkTarget&) = delete;

    bool running() const { return pid_ > 0 && fd_ >= 0; }
    // Its output, for polling alongside other descriptors.
    int fd() const { return fd_; }

    // Reads what is there without waiting.
    void read();
    // The word after key on the first line starting with it.
    std::optional<std::string> value(const std::string& key) const;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int keepAlive_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

} // namespace drag_test
