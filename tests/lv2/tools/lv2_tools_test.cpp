// The bundle as Debian's LV2 tools read it: lv2ls finds the plug-in, lv2info shows every port as
// the parameter table says (symbol, name, range, default, properties, menu entries), the presets
// under their names, and serdi parses every Turtle file. The binary exports only the two
// descriptors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "host/test_host.h"
#include "lv2/host/lv2_host.h"
#include "lv2/lv2_ids.h"
#include "lv2/port_layout.h"
#include "lv2/tools/child_process.h"
#include "params/param_table.h"
#include "presets/builtin_presets.h"
#include "presets/instrument_presets.h"

namespace {

namespace fs = std::filesystem;

// The LV2 core and port-properties namespaces, joined to local names below to build the full URIs
// that lv2info prints for port types and properties.
constexpr char kCore[] = "http://lv2plug.in/ns/lv2core#";
constexpr char kPortProps[] = "http://lv2plug.in/ns/ext/port-props#";

// An LV2_PATH that holds only the bundle, and the LV2 vocabularies the tools read.
class Lv2Path {
public:
    // The directory name carries the process id, so test processes running at once each get their
    // own. The bundle is linked in rather than copied, so the tools read the built files
    // themselves.
    Lv2Path() {
        dir_ = fs::temp_directory_path() / ("mb-lv2-path-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        fs::create_directory_symlink(lv2test::bundlePath(), dir_ / mirzobaltek::kLv2BundleName);
    }
    ~Lv2Path() {
        // The error_code overload keeps remove_all from throwing out of a destructor; a directory
        // that cannot be removed is left behind.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The temporary directory comes before the system LV2 directory, colon-separated, and only
    // LV2_PATH is set here. A copy of the bundle installed under /usr/lib/lv2 would be visible to
    // the tools as well.
    lv2test::Environment env() const { return {{"LV2_PATH", dir_.string() + ":/usr/lib/lv2"}}; }

private:
    fs::path dir_;
};

// fields keeps every line of a field in order, so a field printed on several lines, like Type with
// its two URIs, gives several values. scalePoints is keyed by the numeric value, so the comparison
// with the table ignores print order.
struct InfoPort {
    std::map<std::string, std::vector<std::string>> fields; // field name to its lines
    std::map<double, std::string> scalePoints;
};

// Only spaces and tabs are stripped, and an empty or all-blank line gives "". Example: "  a b\t"
// gives "a b".
std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    const std::size_t b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// lv2info's port blocks: "\tPort N:", then "\t\tField:  value" with continuation lines and
// "\t\t\tvalue = \"label\"" scale points.
std::map<int, InfoPort> infoPorts(const std::string& text, std::vector<std::string>& presets) {
    std::map<int, InfoPort> ports;
    std::istringstream in(text);
    std::string line, field;
    InfoPort* port = nullptr;
    bool inPresets = false;
    while (std::getline(in, line)) {
        // std::stoi reads the digits after the six-character prefix and stops at the colon, so
        // "\tPort 12:" selects port 12, created by operator[] on first sight. A port header also
        // ends any preset list.
        if (line.rfind("\tPort ", 0) == 0) {
            port = &ports[std::stoi(line.substr(6))];
            inPresets = false;
            continue;
        }
        if (line.rfind("\tPresets:", 0) == 0) {
            inPresets = true;
            continue;
        }
        // Until the next port header, every non-blank line is taken as one preset name, trimmed.
        if (inPresets) {
            if (!trimmed(line).empty()) presets.push_back(trimmed(line));
            continue;
        }
        // Lines before the first port, and lines with fewer than two leading tabs, are
        // plugin-level output and are skipped.
        if (port == nullptr || line.rfind("\t\t", 0) != 0) continue;
        if (line.rfind("\t\t\t", 0) == 0) {
            // The number is the text between the three tabs and " = ", and the label loses its
            // first and last characters, the quotes. Example: "\t\t\t2 = \"Lead\"" stores 2.0 as
            // "Lead". A line without " = " is ignored.
            const std::size_t eq = line.find(" = ");
            if (eq != std::string::npos) {
                const std::string label = trimmed(line.substr(eq + 3));
                port->scalePoints[std::stod(line.substr(3, eq - 3))] =
                    label.substr(1, label.size() - 2);
            }
            continue;
        }
        const std::string body = line.substr(2);
        const std::size_t colon = body.find(':');
        // A body that starts with a space is always a continuation, even when it holds a colon, as
        // URIs do. A heading with nothing after its colon adds no value but still names the field,
        // so the lines that follow attach to it.
        if (body[0] != ' ' && colon != std::string::npos) {
            field = body.substr(0, colon);
            const std::string value = trimmed(body.substr(colon + 1));
            if (!value.empty()) port->fields[field].push_back(value);
        } else if (!field.empty()) {
            port->fields[field].push_back(trimmed(body));
        }
    }
    return ports;
}

// How lv2info writes a range value: a float, with six decimals.
std::string asInfo(double v) {
    char buf[64];
    // Narrowing to float first reproduces what a float control port holds. Example: 4294967295.0
    // becomes the float 4294967296 and prints as "4294967296.000000".
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(static_cast<float>(v)));
    return buf;
}

std::string only(const InfoPort& p, const std::string& field) {
    const auto it = p.fields.find(field);
    // An absent field and a repeated field both give "<missing>", so a duplicated line fails the
    // comparison instead of passing on its first value.
    return it == p.fields.end() || it->second.size() != 1 ? "<missing>" : it->second[0];
}

std::set<std::string> all(const InfoPort& p, const std::string& field) {
    const auto it = p.fields.find(field);
    // A set ignores order and duplicates, and an absent field gives an empty set, which matches a
    // parameter expected to have no properties.
    return it == p.fields.end() ? std::set<std::string>{}
                                : std::set<std::string>(it->second.begin(), it->second.end());
}

TEST(Lv2Tools, LsListsThePluginOnce) {
    const Lv2Path path;
    const lv2test::Finished ls = lv2test::runProgram({"lv2ls"}, path.env());
    ASSERT_EQ(ls.status, 0) << ls.output;
    std::istringstream in(ls.output);
    std::string line;
    int found = 0;
    // Only whole-line matches count, so the test fails when the URI is missing and also when it is
    // listed twice.
    while (std::getline(in, line))
        found += line == mirzobaltek::kLv2PluginUri;
    EXPECT_EQ(found, 1) << ls.output;
}

TEST(Lv2Tools, InfoShowsEveryPortAsTheParameterTableSays) {
    const Lv2Path path;
    const lv2test::Finished info =
        lv2test::runProgram({"lv2info", mirzobaltek::kLv2PluginUri}, path.env());
    ASSERT_EQ(info.status, 0) << info.output;
    std::vector<std::string> presets;
    const auto ports = infoPorts(info.output, presets);
    ASSERT_EQ(ports.size(), mirzobaltek::kLv2PortCount);

    for (const plugincore::ParamDesc& d : mirzobaltek::kParams) {
        SCOPED_TRACE(d.key);
        // The port index is the parameter id, so the table's ids must equal the port indices; at()
        // throws on a missing port.
        const InfoPort& p = ports.at(static_cast<int>(d.id));
        EXPECT_EQ(all(p, "Type"), (std::set<std::string>{std::string(kCore) + "ControlPort",
                                                         std::string(kCore) + "InputPort"}));
        EXPECT_EQ(only(p, "Symbol"), d.key);
        EXPECT_EQ(only(p, "Name"), d.name);
        const mirzobaltek::PortRange r = mirzobaltek::portRange(d);
        EXPECT_EQ(only(p, "Minimum"), asInfo(r.minimum));
        EXPECT_EQ(only(p, "Maximum"), asInfo(r.maximum));
        EXPECT_EQ(only(p, "Default"), asInfo(r.defaultValue));
        // Expected properties follow the kind: Integer gives integer; Enum gives integer and
        // enumeration; Log gives logarithmic; any other kind gives none. The two chain parameters
        // add notOnGUI.
        std::set<std::string> props;
        using plugincore::ParamKind;
        if (d.kind == ParamKind::Integer || d.kind == ParamKind::Enum)
            props.insert(std::string(kCore) + "integer");
        if (d.kind == ParamKind::Enum) props.insert(std::string(kCore) + "enumeration");
        if (d.kind == ParamKind::Log) props.insert(std::string(kPortProps) + "logarithmic");
        if (d.id == mirzobaltek::kParamChainMode || d.id == mirzobaltek::kParamChainRepeat)
            props.insert(std::string(kPortProps) + "notOnGUI");
        EXPECT_EQ(all(p, "Properties"), props);
        std::map<double, std::string> points;
        // The i-th label is expected at minValue + i, so an Enum starting at 0 with three labels
        // has points 0, 1 and 2. A parameter without labels must have no points.
        for (std::uint32_t i = 0; i < d.labelCount; ++i)
            points[d.minValue + i] = d.labels[i];
        EXPECT_EQ(p.scalePoints, points);
    }
    // The four ports after the parameters, at kParamCount to kParamCount + 3, are checked only by
    // symbol and name.
    for (std::uint32_t i = 0; i < 4; ++i) {
        const InfoPort& p = ports.at(static_cast<int>(mirzobaltek::kParamCount + i));
        EXPECT_EQ(only(p, "Symbol"), mirzobaltek::kLv2FixedPorts[i].symbol);
        EXPECT_EQ(only(p, "Name"), mirzobaltek::kLv2FixedPorts[i].name);
    }

    std::vector<std::string> names;
    // The expected names come from parsing each built-in preset's own text. Both lists are sorted,
    // so lv2info's order does not matter, and a preset that fails to parse stops the test.
    for (const plugincore::BuiltinPreset& b : mirzobaltek::kBuiltinPresets) {
        plugincore::PresetData data;
        std::string error;
        ASSERT_TRUE(mirzobaltek::parsePreset(b.text, std::strlen(b.text), data, error));
        names.push_back(data.name);
    }
    std::sort(names.begin(), names.end());
    std::sort(presets.begin(), presets.end());
    EXPECT_EQ(presets, names);
}

TEST(Lv2Tools, SerdiParsesEveryTurtleFileOfTheBundle) {
    int files = 0;
    // The bundle directory is read directly, without LV2_PATH. The size check catches a file that
    // parses but yields next to nothing, and the count pins the bundle at three Turtle files.
    for (const auto& entry : fs::directory_iterator(lv2test::bundlePath())) {
        if (entry.path().extension() != ".ttl") continue;
        ++files;
        const lv2test::Finished serdi =
            lv2test::runProgram({"serdi", "-q", "-o", "ntriples", entry.path().string()}, {});
        EXPECT_EQ(serdi.status, 0) << entry.path() << "\n" << serdi.output.substr(0, 2000);
        EXPECT_GT(serdi.output.size(), 1000u) << entry.path();
    }
    EXPECT_EQ(files, 3);
}

// The units lv2info does not show, read from the plug-in's Turtle as serdi gives it.
TEST(Lv2Tools, EveryPortWithAUnitNamesItsLv2Unit) {
    const lv2test::Finished serdi =
        lv2test::runProgram({"serdi", "-q", "-o", "ntriples",
                             lv2test::bundlePath() + "/" + mirzobaltek::kLv2PluginFile},
                            {});
    ASSERT_EQ(serdi.status, 0);
    std::map<std::string, std::string> symbolOf, unitOf;
    std::istringstream in(serdi.output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string s, p, o;
        // Each N-Triples line splits on whitespace into subject, predicate and object, so this
        // relies on the symbol literals and unit URIs holding no spaces. substr(1, size - 2) drops
        // the literal's quotes or the URI's angle brackets.
        words >> s >> p >> o;
        if (p == "<http://lv2plug.in/ns/lv2core#symbol>") symbolOf[s] = o.substr(1, o.size() - 2);
        if (p == "<http://lv2plug.in/ns/extensions/units#unit>")
            unitOf[s] = o.substr(1, o.size() - 2);
    }
    std::map<std::string, std::string> units;
    // Joining node to unit with node to symbol gives symbol to unit. A unit node without a symbol
    // triple lands under the key "".
    for (const auto& [node, unit] : unitOf)
        units[symbolOf[node]] = unit;
    for (const plugincore::ParamDesc& d : mirzobaltek::kParams) {
        const char* expected = mirzobaltek::lv2UnitUri(d);
        // A missing unit triple and a null lv2UnitUri both compare as "", so a unitless parameter
        // must have no unit triple.
        EXPECT_EQ(units.count(d.key) ? units[d.key] : "", expected ? expected : "") << d.key;
        // lv2UnitUri must return null exactly when the table's unit is null or empty. A unit
        // string with no LV2 unit therefore fails here.
        EXPECT_EQ(expected == nullptr, d.unit == nullptr || d.unit[0] == '\0') << d.key;
    }
}

TEST(Lv2Tools, TheBinaryExportsOnlyTheTwoDescriptors) {
    std::vector<std::string> symbols = mbtest::definedDynamicSymbols(lv2test::binaryPath());
    // Sorting makes the check independent of the order in which the symbols are listed.
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(symbols, (std::vector<std::string>{"lv2_descriptor", "lv2ui_descriptor"}));
}

} // namespace
