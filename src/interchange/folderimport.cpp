/*
 * Imports pattern files from a single file or a folder tree into the user's preset folder. collect
 * gathers candidate files into groups keyed by the name of their parent folder and stops the walk
 * at kMaxPatternFiles. importPatternFiles gives each group its own target folder, imports that
 * group's files in sorted order and counts the presets written. importFile reads a capped prefix
 * of each file, parses it as MIDI or as a .pat pattern with an optional .par beside it, and writes
 * a preset named from the parsed preset name. error keeps the last failure message even when other
 * files succeeded.
 */
#include "interchange/folderimport.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "interchange/midifile_import.h"
#include "interchange/patternimport.h"
#include "presets/core/locations.h"
#include "presets/core/preset_text.h"
#include "presets/instrument_presets.h"
#include "presets/library.h"

namespace mirzobaltek {

namespace {

namespace fs = std::filesystem;

// Only A–Z change; bytes outside ASCII pass through untouched.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The extension from the last '.' of the file name, dot included, in lower case; "" for none.
std::string extensionOf(const fs::path& path) {
    const std::string name = path.filename().string();
    // Examples: "Song.MID" gives ".mid", "a.tar.PAT" gives ".pat", and a file named just ".pat"
    // gives ".pat".
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : lowerAscii(name.substr(dot));
}

std::string stemOf(const fs::path& path) {
    const std::string name = path.filename().string();
    // With no dot, rfind returns npos and substr keeps the whole name; "a.b.pat" gives "a.b".
    return name.substr(0, name.rfind('.'));
}

bool isPatternExtension(const std::string& ext) {
    return ext == ".pat" || ext == ".mid" || ext == ".midi";
}

// Only the immediate parent folder's name is used, so same-named folders in different places share
// one group.
std::string groupOf(const fs::path& path) {
    return path.parent_path().filename().string();
}

// Reads at most maxBytes from a regular file. Opening does not wait on a FIFO or device, which
// the walk could meet through a link.
bool readFilePrefix(const std::string& path, std::size_t maxBytes, std::string& out) {
    out.clear();
    // O_NONBLOCK lets open return at once on a FIFO, and the S_ISREG test after fstat then rejects
    // it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // A negative st_size counts as 0. The buffer is sized from fstat, capped at maxBytes, and
        // trimmed to what read returned, so a file that shrinks gives a shorter string and one
        // that grows is cut at its earlier size.
        const auto size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
        out.resize(std::min(size, maxBytes));
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            // EINTR retries the read. Any other error marks failure, and 0 (end of file) just
            // stops the loop.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
    }
    ::close(fd);
    return ok;
}

using Groups = std::map<std::string, std::vector<fs::path>>;

void collect(const std::string& source, Groups& groups) {
    std::error_code ec;
    // A single-file source is taken whatever its extension, into the group named by its folder.
    // Only a walked directory is filtered by extension.
    if (fs::is_regular_file(source, ec)) {
        groups[groupOf(source)].push_back(source);
        return;
    }
    std::size_t count = 0;
    // Errors end the walk quietly: a failed start or a failed increment leaves ec set, and the
    // loop stops with what it has collected. An entry whose type cannot be read is skipped.
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        if (!isPatternExtension(extensionOf(it->path()))) continue;
        groups[groupOf(it->path())].push_back(it->path());
        // The cap counts only accepted files, and collect returns as soon as it is reached.
        if (++count >= kMaxPatternFiles) return;
    }
}

// Imports one file and writes its preset; true when a preset was written. Files that cannot be
// read are skipped without a word; every other failure leaves its message in error.
bool importFile(const fs::path& path, const std::string& targetDir, std::string& error) {
    std::string bytes;
    if (!readFilePrefix(path.string(), kMaxPatternFileBytes, bytes)) return false;
    const std::string ext = extensionOf(path);
    const std::string name = stemOf(path);

    AblImport import;
    std::string message;
    bool ok = false;
    if (ext == ".mid" || ext == ".midi") {
        ok = parseMidiPattern(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                              name, import, message);
    } else {
        ok = parseAblPattern(bytes.data(), bytes.size(), name, import, message);
        std::string companion;
        // The companion is name.par beside the file and is tried only after a successful parse.
        // When it cannot be read, the import goes ahead without it.
        if (ok && readFilePrefix((path.parent_path() / (name + ".par")).string(),
                                 kMaxPatternFileBytes, companion))
            applyAblParams(companion.data(), companion.size(), import);
    }
    if (!ok) {
        error = message;
        return false;
    }

    // The file name comes from the parsed preset name, not the source file name. An empty stem
    // falls back to "pattern", and two imports with the same stem target the same path.
    std::string stem = plugincore::presetFileStem(import.preset.name);
    if (stem.empty()) stem = "pattern";
    const std::string target = targetDir + "/" + stem + "." + kPresetExtension;
    if (!plugincore::writePresetFile(target, ablPresetText(import), message)) {
        error = message;
        return false;
    }
    return true;
}

} // namespace

std::int32_t importPatternFiles(const std::string& source, const std::string& userDir,
                                std::string& folderOut, std::string& error) {
    error.clear();
    if (userDir.empty()) {
        error = kNoUserDirMessage;
        return 0;
    }
    Groups groups;
    collect(source, groups);
    if (groups.empty()) {
        error = "No pattern files in that folder: nothing ending .pat, .mid or .midi.";
        return 0;
    }

    std::int32_t total = 0;
    for (auto& [group, paths] : groups) {
        // Each group gets a folder from chooseImportFolder before any of its files are read, even
        // if none of them import.
        const std::string folder = chooseImportFolder(userDir, group, "patterns");
        // Sorting the paths fixes the order within a group, so which of two same-stem presets is
        // written last does not depend on the walk order.
        std::sort(paths.begin(), paths.end());
        std::int32_t written = 0;
        for (const fs::path& path : paths)
            if (importFile(path, userDir + "/" + folder, error)) ++written;
        if (written > 0) {
            // folderOut is set only when it arrives empty, to the first group that wrote a preset;
            // groups run in the map's name order.
            if (folderOut.empty()) folderOut = folder;
            total += written;
        }
    }
    if (total > 0) return total;
    // The generic message is used only when no file left a message of its own.
    if (error.empty()) error = "Nothing in that folder could be read as a pattern.";
    return 0;
}

// A directory counts without looking inside it. A file counts by its extension alone, so the name
// need not exist.
bool isPatternImportSource(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    return isPatternExtension(extensionOf(path));
}

} // namespace mirzobaltek
