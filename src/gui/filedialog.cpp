/*
 * Finds a dialog program on PATH once, builds its command line with every argument single-quoted,
 * and runs it through popen, returning the one path it prints. chooser caches findChooser's answer
 * in a function-local static, so every dialog call reuses the first lookup. Each of the three
 * dialog functions picks the program, builds the matching command and hands it to runChooser,
 * which caps and trims the output. No program, a command that cannot be started, and oversized
 * output all come back as an empty string.
 */
#include "gui/filedialog.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace mirzobaltek {

namespace {

// A dialog prints one path; anything longer than this is not a path we could open, so the
// rest is drained (the program must not block on a full pipe) and the answer is dropped.
constexpr size_t kMaxChooserOutput = 64 * 1024;

// access alone only tests execute permission. The stat and S_ISREG test then also require a
// regular file, so both calls must succeed.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    // A directory that happens to carry the name is executable too, but the shell would
    // never run it.
    return ::access(path.c_str(), X_OK) == 0 && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

// Walks PATH one colon-separated entry at a time and skips empty entries instead of treating them
// as the current directory. Example: "/usr/bin::/bin" tests /usr/bin/name, skips the empty middle
// entry, tests /bin/name, then returns false because no colon is left.
bool onPath(std::string_view pathValue, const char* name) {
    while (true) {
        const size_t colon = pathValue.find(':');
        const std::string_view entry = pathValue.substr(0, colon);
        if (!entry.empty() && isExecutableFile(std::string(entry) + "/" + name)) return true;
        if (colon == std::string_view::npos) return false;
        pathValue.remove_prefix(colon + 1);
    }
}

// Only the exact name zenity selects the zenity command forms. Every other string, empty included,
// falls through to the kdialog form.
bool isZenity(const std::string& program) {
    return program == "zenity";
}

} // namespace

std::string findChooser(const char* pathValue) {
    if (pathValue == nullptr) return "";
    // The order of this list sets the preference: zenity is returned whenever both programs are on
    // PATH.
    for (const char* name : {"zenity", "kdialog"}) {
        if (onPath(pathValue, name)) return name;
    }
    return "";
}

std::string chooser() {
    static const std::string found = findChooser(std::getenv("PATH"));
    return found;
}

bool fileDialogAvailable() {
    return !chooser().empty();
}

// Inside single quotes the shell expands nothing, so only the quote itself needs handling: it
// closes the word, adds an escaped quote and reopens. For example it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    word += "'";
    return word;
}

std::string runChooser(const std::string& command) {
    // The shell would see the command cut at the first NUL, possibly mid-word.
    if (command.find('\0') != std::string::npos) return "";
    // popen runs the command through the shell and only its standard output is read. Each command
    // built below sends standard error to /dev/null.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string output;
    bool overflow = false;
    char piece[511];
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, pipe)) > 0) {
        // Once the bytes held plus a new piece would pass 64 KiB, overflow stays set and that
        // piece and all later ones are discarded. Example: 65,300 held plus a 511-byte read is
        // 65,811 > 65,536.
        if (output.size() + got > kMaxChooserOutput) overflow = true;
        if (!overflow) output.append(piece, got);
    }
    ::pclose(pipe);
    // The exit status from pclose is not looked at; only the output decides the result.
    if (overflow) return "";
    // Line feeds and carriage returns are stripped in any mix from the end, so "/a/b\r\n" becomes
    // "/a/b".
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// zenity takes its filter as "label | pattern" and also gets an all-files filter. kdialog takes
// "pattern|label" and is given '.' as its starting place.
std::string openFileCommand(const std::string& program, const std::string& title,
                            const std::string& filterLabel, const std::string& extension) {
    if (isZenity(program)) {
        return "zenity --file-selection --title=" + quote(title) +
               " --file-filter=" + quote(filterLabel + " | *." + extension) +
               " --file-filter=" + quote("All files | *") + " 2>/dev/null";
    }
    return "kdialog --title " + quote(title) + " --getopenfilename . " +
           quote("*." + extension + "|" + filterLabel) + " 2>/dev/null";
}

std::string saveFileCommand(const std::string& program, const std::string& title,
                            const std::string& defaultPath, const std::string& filterLabel,
                            const std::string& extension) {
    // The zenity form passes defaultPath through --filename and adds --confirm-overwrite. kdialog
    // gets defaultPath as its positional start path.
    if (isZenity(program)) {
        return "zenity --file-selection --save --confirm-overwrite --title=" + quote(title) +
               " --filename=" + quote(defaultPath) +
               " --file-filter=" + quote(filterLabel + " | *." + extension) + " 2>/dev/null";
    }
    return "kdialog --title " + quote(title) + " --getsavefilename " + quote(defaultPath) + " " +
           quote("*." + extension + "|" + filterLabel) + " 2>/dev/null";
}

std::string openFolderCommand(const std::string& program, const std::string& title) {
    if (isZenity(program))
        return "zenity --file-selection --directory --title=" + quote(title) + " 2>/dev/null";
    return "kdialog --title " + quote(title) + " --getexistingdirectory . 2>/dev/null";
}

std::string openFileDialog(const std::string& title, const std::string& filterLabel,
                           const std::string& extension) {
    // An empty chooser returns "" before any command is built; the other two dialogs below follow
    // the same shape.
    const std::string program = chooser();
    if (program.empty()) return "";
    return runChooser(openFileCommand(program, title, filterLabel, extension));
}

std::string saveFileDialog(const std::string& title, const std::string& defaultPath,
                           const std::string& filterLabel, const std::string& extension) {
    const std::string program = chooser();
    if (program.empty()) return "";
    return runChooser(saveFileCommand(program, title, defaultPath, filterLabel, extension));
}

std::string openFolderDialog(const std::string& title) {
    const std::string program = chooser();
    if (program.empty()) return "";
    return runChooser(openFolderCommand(program, title));
}

} // namespace mirzobaltek
