/*
 * Reads and writes the text preset format. parsePreset splits input into lines and skips blanks
 * and ';' or '#' comments. It routes each key = value pair either to a metadata field or, through
 * the PresetContext parameter table, to a plain parameter value. formatPreset writes the reverse:
 * metadata first, then parameters grouped in table order. parsePresetFile builds on readFileBytes,
 * which caps the size of what it reads. writePresetFile replaces a file by writing a temporary
 * sibling, syncing it and renaming it over the target. Numbers are read and written in the same
 * form whatever the process locale.
 */
#include "presets/core/preset_text.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <locale.h>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plugincore {

namespace {

constexpr std::string_view kTrimChars = " \t\n\r";

// Returns a view into s, valid only while s's storage is; an empty or all-blank input gives an
// empty view.
std::string_view trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kTrimChars);
    if (first == std::string_view::npos) return {};
    const std::size_t last = s.find_last_not_of(kTrimChars);
    return s.substr(first, last - first + 1);
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Label matching must not depend on the process locale (a Turkish locale folds 'I' differently).
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// strtod in the "C" locale: a host that sets a comma locale must not change what a file means.
bool readLeadingNumber(std::string_view text, double& out) {
    // Created once and shared by all callers; if newlocale fails, plain strtod is used and follows
    // the current locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // Copied to get a terminating NUL, since strtod reads a C string.
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    const double v = cLocale ? strtod_l(begin, &end, cLocale) : std::strtod(begin, &end);
    // Only a leading number is required: "0.5 dB" reads as 0.5, while text with no leading number
    // fails.
    if (end == begin) return false;
    out = v;
    return true;
}

// Matches value against the enum's labels, ignoring ASCII case, and yields the label's index; with
// labels {"Saw", "Square"} the value "square" gives 1. Null labels are skipped, and a non-enum
// parameter never matches, so its value goes on to number parsing.
bool readEnumLabel(const ParamDesc& desc, std::string_view value, double& out) {
    if (desc.kind != ParamKind::Enum || desc.labels == nullptr || desc.labelCount == 0)
        return false;
    for (uint32_t i = 0; i < desc.labelCount; ++i) {
        if (desc.labels[i] != nullptr && equalsIgnoringAsciiCase(value, desc.labels[i])) {
            out = static_cast<double>(i);
            return true;
        }
    }
    return false;
}

// A key holding a NUL would be cut short by the C-string lookup, so it is dropped. Unknown keys,
// unreadable or nan numbers and non-finite results are skipped silently rather than failing the
// file. A label's index and a typed number both go through realToParam.
void applyParameterLine(const PresetContext& ctx, std::string_view key, std::string_view value,
                        PresetData& data) {
    if (key.find('\0') != std::string_view::npos) return;
    const std::string keyText(key);
    const ParamDesc* desc = paramByKeyIn(ctx.params, ctx.paramCount, keyText.c_str());
    if (desc == nullptr) return;
    double plain = 0.0;
    if (readEnumLabel(*desc, value, plain)) {
        plain = realToParam(*desc, plain);
    } else {
        double number = 0.0;
        // A "nan" in a file is treated like any other unreadable number.
        if (!readLeadingNumber(value, number) || std::isnan(number)) return;
        plain = realToParam(*desc, number);
    }
    if (!std::isfinite(plain)) return;
    // Appended rather than replaced, so a key repeated in the file leaves two entries;
    // formatPreset writes only the first.
    data.values.push_back({desc->id, plain});
}

// Metadata keys are exact and case-sensitive; "creator" and "tags" are aliases of "author" and
// "features". "format", and the extension followed by "_version" (e.g. "bass_version" for
// extension "bass"), are accepted and ignored. Every other key is tried as a parameter.
void applyLine(const PresetContext& ctx, std::string_view key, std::string_view value,
               PresetData& data) {
    if (key == "name") {
        data.name.assign(value);
    } else if (key == "author" || key == "creator") {
        data.author.assign(value);
    } else if (key == "description") {
        data.description.assign(value);
    } else if (key == "features" || key == "tags") {
        // Splits on commas, trims each piece and drops empty ones: " a, ,b," gives "a" and "b".
        std::size_t pos = 0;
        while (pos <= value.size()) {
            std::size_t comma = value.find(',', pos);
            if (comma == std::string_view::npos) comma = value.size();
            const std::string_view piece = trimmed(value.substr(pos, comma - pos));
            if (!piece.empty()) data.features.emplace_back(piece);
            pos = comma + 1;
        }
    } else if (key == "format") {
        return;
    } else if (ctx.extension != nullptr && key.size() > std::strlen(ctx.extension) &&
               key.substr(0, std::strlen(ctx.extension)) == ctx.extension &&
               key.substr(std::strlen(ctx.extension)) == "_version") {
        return;
    } else {
        applyParameterLine(ctx, key, value, data);
    }
}

std::string valueText(const ParamDesc& desc, double plain) {
    if (desc.kind == ParamKind::Enum && desc.labels != nullptr && desc.labelCount > 0) {
        const double index = std::trunc(plain + 0.5);
        if (index >= 0.0 && index < static_cast<double>(desc.labelCount)) {
            const char* label = desc.labels[static_cast<uint32_t>(index)];
            if (label != nullptr) return label;
        }
        return formatNumber(plain);
    }
    return formatNumber(paramToReal(desc, plain));
}

const char* orEmpty(const char* s) {
    return s != nullptr ? s : "";
}

// Keeps what follows the last '/' and cuts from the last '.': "/p/Deep Bass.v2.bass" gives "Deep
// Bass.v2", and a name such as ".bass" gives an empty string.
std::string baseNameWithoutExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

// Scrambles the seed so that seeds differing in a few bits give unrelated names; unsigned
// arithmetic wraps by definition.
uint64_t mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A name unique enough that O_EXCL rarely has to retry; several threads or processes may save
// into one folder at once.
std::string temporaryName(const std::string& fileName, unsigned attempt) {
    // Mixes time, process id, thread id and attempt, so two savers in one folder, or one saver
    // retrying, start from different seeds.
    const uint64_t seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint64_t>(::getpid()) << 32) ^
        static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) ^
        (static_cast<uint64_t>(attempt) * 0x100000001B3ull);
    char hex[17];
    // Lower-case hex without leading zeros, at most 16 digits; to_chars writes no NUL, so r.ptr
    // marks the end. The leading dot of the name keeps the temporary out of a plain listing.
    const auto r = std::to_chars(hex, hex + 16, mix64(seed), 16);
    // The stem is cut so that a target name near the file-name limit still leaves room.
    return "." + fileName.substr(0, 64) + ".tmp-" + std::string(hex, r.ptr);
}

// Loops until every byte is written, since write may accept fewer bytes than asked. Chunks are
// capped at 1 MiB, EINTR retries, and an error or a zero-byte write fails.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t chunk = std::min<std::size_t>(text.size() - done, std::size_t{1} << 20);
        const ssize_t n = ::write(fd, text.data() + done, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Syncs the directory so the rename that replaced the file is itself on disk. An empty dir means
// the current directory, and failures are ignored because the file is already in place.
void syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::string systemErrorText(int err) {
    return std::generic_category().message(err);
}

std::string formatNumber(double v) {
    // Wide enough for the largest double in fixed notation.
    char buf[400];
    std::to_chars_result r{};
    if (std::floor(v) == v) {
        if (std::fabs(v) < 1e9)
            r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        else
            r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    } else {
        const double a = std::fabs(v);
        const int decimals = a >= 100.0 ? 0 : a >= 10.0 ? 1 : a >= 1.0 ? 2 : 3;
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    }
    // A failed conversion yields an empty string.
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    // Stripping only runs when there is a point, so "100" keeps its zeros.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

// Assigns only when something was trimmed; t views s, so the copy is made before s is overwritten.
void trim(std::string& s) {
    const std::string_view t = trimmed(s);
    if (t.size() == s.size()) return;
    s = std::string(t);
}

std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    trim(out);
    return out;
}

// Starts with a header comment and "format = 1", then the non-empty metadata fields. Each field is
// forced onto one line so that it parses back under the same key. Parameters follow, grouped by
// group name in the order groups first appear in the table, each group under a "# group" line. A
// group with no values is left out, as is any parameter without a key or without a value.
std::string formatPreset(const PresetContext& ctx, const PresetData& data) {
    std::string out;
    out += "# ";
    out += orEmpty(ctx.productName);
    out += " preset\nformat = 1\n";
    if (!data.name.empty()) out += "name = " + oneLine(data.name) + "\n";
    if (!data.author.empty()) out += "author = " + oneLine(data.author) + "\n";
    if (!data.description.empty()) out += "description = " + oneLine(data.description) + "\n";
    if (!data.features.empty()) {
        out += "features = ";
        for (std::size_t i = 0; i < data.features.size(); ++i) {
            if (i > 0) out += ", ";
            out += oneLine(data.features[i]);
        }
        out += "\n";
    }
    if (ctx.params == nullptr) return out;

    // emplace keeps the earliest entry, so for a repeated id the first value in data.values wins.
    std::unordered_map<uint32_t, double> firstValue;
    for (const PresetValue& v : data.values)
        firstValue.emplace(v.id, v.value);

    // A linear search keeps first-appearance order; a null group counts as the unnamed group "".
    std::vector<std::string_view> groups;
    for (uint32_t i = 0; i < ctx.paramCount; ++i) {
        const std::string_view g = orEmpty(ctx.params[i].group);
        if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    }
    for (const std::string_view group : groups) {
        std::string lines;
        for (uint32_t i = 0; i < ctx.paramCount; ++i) {
            const ParamDesc& desc = ctx.params[i];
            if (desc.key == nullptr || orEmpty(desc.group) != group) continue;
            const auto it = firstValue.find(desc.id);
            if (it == firstValue.end()) continue;
            lines += desc.key;
            lines += " = " + valueText(desc, it->second) + "\n";
        }
        if (lines.empty()) continue;
        out += "\n# ";
        out += group;
        out += "\n" + lines;
    }
    return out;
}

// On null text, data is left unchanged; otherwise it is reset before any other check. Lines end at
// '\n' and are trimmed, which also drops the '\r' of CRLF files. A non-comment line without '='
// fails the whole parse with its 1-based line number, while a line with an empty key is skipped.
// At least one keyed line, even one with an ignored key, is required, or the preset counts as
// empty.
bool parsePreset(const PresetContext& ctx, const char* text, std::size_t length, PresetData& data,
                 std::string& error) {
    if (text == nullptr) {
        error = "no preset data";
        return false;
    }
    data = PresetData{};
    if (length == 0) {
        error = "preset is empty";
        return false;
    }
    const std::string_view all(text, length);
    bool hasContent = false;
    uint64_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < all.size()) {
        const std::size_t lf = all.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? all.size() : lf;
        const std::string_view line = trimmed(all.substr(pos, end - pos));
        // end + 1 steps past the line feed; after a last line with no line feed it exceeds size
        // and ends the loop.
        pos = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error = "line " + std::to_string(lineNumber) + ": expected 'key = value'";
            return false;
        }
        const std::string_view key = trimmed(line.substr(0, eq));
        if (key.empty()) continue;
        hasContent = true;
        applyLine(ctx, key, trimmed(line.substr(eq + 1)), data);
    }
    if (!hasContent) {
        error = "preset is empty";
        return false;
    }
    return true;
}

// Reads in 4 KiB blocks until end of file. The fstat size only sets the reservation, so a growing
// or non-regular file is still bounded by the running-total check, which accepts exactly maxBytes.
// Exceeding maxBytes or a read error clears out and returns ReadError, and EINTR retries. A path
// with an embedded NUL fails as CannotOpen with EINVAL, because open would see a shorter path.
FileReadStatus readFileBytes(const std::string& path, std::size_t maxBytes, std::string& out,
                             int& systemError) {
    out.clear();
    systemError = 0;
    if (path.find('\0') != std::string::npos) {
        systemError = EINVAL;
        return FileReadStatus::CannotOpen;
    }
    // O_NONBLOCK: a FIFO without a writer reads as empty instead of hanging the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        systemError = errno;
        return FileReadStatus::CannotOpen;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) <= maxBytes)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char block[4096];
    FileReadStatus status = FileReadStatus::Ok;
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = FileReadStatus::ReadError;
            break;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            status = FileReadStatus::ReadError;
            break;
        }
        out.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (status != FileReadStatus::Ok) out.clear();
    return status;
}

bool readPresetFileText(const std::string& path, std::size_t maxBytes, bool withReason,
                        std::string& out, std::string& error) {
    int err = 0;
    switch (readFileBytes(path, maxBytes, out, err)) {
    case FileReadStatus::CannotOpen:
        error = "cannot open '" + path + "'";
        if (withReason) error += ": " + systemErrorText(err);
        return false;
    case FileReadStatus::ReadError:
        error = "read error on '" + path + "'";
        return false;
    case FileReadStatus::Ok:
        break;
    }
    return true;
}

bool parsePresetFile(const PresetContext& ctx, const std::string& path, PresetData& data,
                     std::string& error) {
    std::string bytes;
    if (!readPresetFileText(path, kMaxPresetFileBytes, true, bytes, error)) return false;
    std::string parseError;
    if (!parsePreset(ctx, bytes.data(), bytes.size(), data, parseError)) {
        error = path + ": " + parseError;
        return false;
    }
    if (data.name.empty()) data.name = baseNameWithoutExtension(path);
    return true;
}

// An empty path or one with an embedded NUL is rejected before the file system is touched. An
// error from create_directories fails the save only if the parent is still not a directory
// afterwards.
bool writePresetFile(const std::string& path, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = "cannot write " + path + ": " + systemErrorText(path.empty() ? ENOENT : EINVAL);
        return false;
    }
    const fs::path target(path);
    const std::string parent = target.parent_path().string();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        std::error_code ignored;
        if (ec && !fs::is_directory(parent, ignored)) {
            error = "cannot create " + parent + ": " + ec.message();
            return false;
        }
    }

    // Refuse what writing in place would refuse: a directory, or a file the user made read-only.
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error = "cannot write " + path + ": " + systemErrorText(EISDIR);
        return false;
    }
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        error = "cannot write " + path + ": " + systemErrorText(errno);
        return false;
    }

    const std::string fileName = target.filename().string();
    std::string tempPath;
    int fd = -1;
    // O_EXCL makes open fail instead of reusing a name that already exists. Only EEXIST retries,
    // up to 16 names; any other error stops at once, with errno intact for the message.
    for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tempPath = (target.parent_path() / temporaryName(fileName, attempt)).string();
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot write " + path + ": " + systemErrorText(errno);
        return false;
    }
    // The replacement keeps the old file's permission bits; a new file gets 0666 less the umask.
    if (exists) ::fchmod(fd, existing.st_mode & 07777);

    // The data is synced before the rename, so the name never points at unwritten contents. On any
    // failure the temporary is removed and the target is left as it was.
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(tempPath.c_str());
        error = "could not finish writing " + path;
        return false;
    }
    // The temporary sits in the same directory as the target, so rename replaces the target in one
    // step. errno is saved before unlink can change it.
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tempPath.c_str());
        error = "cannot write " + path + ": " + systemErrorText(err);
        return false;
    }
    syncDirectory(parent);
    return true;
}

} // namespace plugincore
