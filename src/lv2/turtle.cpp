/*
 * Builds the bundle's three Turtle documents as strings from the parameter table, the port layout
 * and the presets given. Each one starts with the shared prefix block. The plug-in file writes the
 * parameter groups, then the plug-in with one control port per table entry followed by the four
 * fixed ports, then the UI. The manifest and the presets file write one block per preset in the
 * order given, the manifest pointing at the presets file for the values.
 */
#include "lv2/turtle.h"

#include <charconv>
#include <cstring>

#include "lv2/lv2_ids.h"
#include "lv2/port_layout.h"
#include "params/param_table.h"
#include "plugin/entry.h"

namespace mirzobaltek {

namespace {

using plugincore::ParamDesc;
using plugincore::ParamKind;

// units: is not in this block; only pluginTurtle adds it, and controlPort's units:unit lines
// appear only in that file.
constexpr char kPrefixes[] = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
                             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
                             "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
                             "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
                             "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// Room for the Note Out sequence: a few hundred notes in one block.
constexpr int kNoteOutMinimumSize = 8192;

// The text is not escaped.
std::string uri(const std::string& text) {
    return "<" + text + ">";
}

// Lowercases ASCII letters and turns everything but letters and digits into '_': "Amp Env" gives
// "amp_env".
std::string groupSymbol(const char* group) {
    std::string s;
    for (const char* c = group; *c != '\0'; ++c) {
        const char l = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
        s += (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') ? l : '_';
    }
    return s;
}

std::string groupUri(const char* group) {
    return uri(std::string(kLv2GroupPrefix) + groupSymbol(group));
}

std::string floatLiteral(float v) {
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return "\"" + std::string(buf, r.ptr) + "\"^^xsd:float";
}

// The parameter groups in the order they first appear in the table.
std::vector<const char*> parameterGroups() {
    // Names are compared as text, so equal group names held at different addresses count as one
    // group.
    std::vector<const char*> groups;
    for (const ParamDesc& d : kParams) {
        bool known = false;
        for (const char* g : groups)
            known = known || std::strcmp(g, d.group) == 0;
        if (!known) groups.push_back(d.group);
    }
    return groups;
}

// All numbers come from portRange, so the default and limits are in the port's units, not plain
// values. Every property but the last ends in " ;"; rdfs:comment closes the port.
std::string controlPort(const ParamDesc& d) {
    const PortRange range = portRange(d);
    std::string t = "[\n        a lv2:InputPort, lv2:ControlPort ;\n";
    t += "        lv2:index " + std::to_string(d.id) + " ;\n";
    t += "        lv2:symbol " + turtleString(d.key) + " ;\n";
    t += "        lv2:name " + turtleString(d.name) + " ;\n";
    t += "        pg:group " + groupUri(d.group) + " ;\n";
    t += "        lv2:default " + turtleNumber(range.defaultValue) + " ;\n";
    t += "        lv2:minimum " + turtleNumber(range.minimum) + " ;\n";
    t += "        lv2:maximum " + turtleNumber(range.maximum) + " ;\n";
    std::vector<std::string> props;
    // Enum ports get both lv2:integer and lv2:enumeration.
    if (d.kind == ParamKind::Integer || d.kind == ParamKind::Enum) props.push_back("lv2:integer");
    if (d.kind == ParamKind::Enum) props.push_back("lv2:enumeration");
    if (d.kind == ParamKind::Log) props.push_back("pprops:logarithmic");
    // pprops:notOnGUI asks hosts not to show these two ports among their own controls.
    if (d.id == kParamChainMode || d.id == kParamChainRepeat) props.push_back("pprops:notOnGUI");
    // The properties share one lv2:portProperty line, joined by commas, and the " ;" follows only
    // the last; no line is written when there are none.
    for (std::size_t i = 0; i < props.size(); ++i)
        t += (i == 0 ? "        lv2:portProperty " : ", ") + props[i] +
             (i + 1 == props.size() ? " ;\n" : "");
    // Label i stands for plain value minValue + i, which an Enum port carries as it is: with
    // minValue 0 and three labels, the values are 0.0, 1.0 and 2.0.
    if (d.kind == ParamKind::Enum) {
        t += "        lv2:scalePoint ";
        for (std::uint32_t i = 0; i < d.labelCount; ++i) {
            t += std::string(i == 0 ? "" : " , ") + "[ rdfs:label " + turtleString(d.labels[i]) +
                 " ; rdf:value " + turtleNumber(d.minValue + i) + " ]";
        }
        t += " ;\n";
    }
    if (const char* unit = lv2UnitUri(d)) t += "        units:unit " + uri(unit) + " ;\n";
    // A null help gives an empty comment.
    t += "        rdfs:comment " + turtleString(d.help ? d.help : "") + "\n    ]";
    return t;
}

// Starts with " , " because these ports follow the control ports in the same lv2:port list.
// Indices come from kLv2PortOutLeft onward, and the audio pair joins the "out" group that
// pluginTurtle declares.
std::string fixedPorts() {
    const auto& fixed = kLv2FixedPorts;
    std::string t;
    for (std::uint32_t i = 0; i < 2; ++i) {
        t += " , [\n        a lv2:OutputPort, lv2:AudioPort ;\n";
        t += "        lv2:index " + std::to_string(kLv2PortOutLeft + i) + " ;\n";
        t += "        lv2:symbol " + turtleString(fixed[i].symbol) + " ;\n";
        t += "        lv2:name " + turtleString(fixed[i].name) + " ;\n";
        t += "        pg:group " + groupUri("out") + " ;\n";
        t +=
            std::string("        lv2:designation ") + (i == 0 ? "pg:left" : "pg:right") + "\n    ]";
    }
    // The event input carries MIDI and time:Position, and lv2:control marks it as the plug-in's
    // main control input.
    t += " , [\n        a lv2:InputPort, atom:AtomPort ;\n"
         "        atom:bufferType atom:Sequence ;\n"
         "        atom:supports midi:MidiEvent, time:Position ;\n"
         "        lv2:designation lv2:control ;\n"
         "        lv2:index " +
         std::to_string(kLv2PortEventsIn) + " ;\n        lv2:symbol " +
         turtleString(fixed[2].symbol) + " ;\n        lv2:name " + turtleString(fixed[2].name) +
         "\n    ]";
    // At 24 bytes per note event, 8192 bytes hold 340 events after the 16-byte sequence header.
    t += " , [\n        a lv2:OutputPort, atom:AtomPort ;\n"
         "        atom:bufferType atom:Sequence ;\n"
         "        atom:supports midi:MidiEvent ;\n"
         "        rsz:minimumSize " +
         std::to_string(kNoteOutMinimumSize) + " ;\n        lv2:index " +
         std::to_string(kLv2PortNotesOut) + " ;\n        lv2:symbol " +
         turtleString(fixed[3].symbol) + " ;\n        lv2:name " + turtleString(fixed[3].name) +
         "\n    ]";
    return t;
}

// Part index of the version "major.minor.micro" (0 when it has none).
int versionPart(int index) {
    // For "1.4.2" and index 1, the loop stops after the first '.', and from_chars reads 4,
    // stopping at the next '.'. A missing part, or one that does not start with a digit, gives 0.
    const char* s = kPluginVersion;
    for (int i = 0; i < index && s != nullptr; ++i) {
        s = std::strchr(s, '.');
        if (s != nullptr) ++s;
    }
    int v = 0;
    if (s != nullptr) std::from_chars(s, s + std::strlen(s), v);
    return v;
}

// The key is not escaped.
std::string presetUri(const Lv2Preset& p) {
    return uri(std::string(kLv2PresetPrefix) + p.key);
}

} // namespace

// Escapes the quote, the backslash, newline, carriage return and tab; every other byte, UTF-8
// included, is copied as it is.
std::string turtleString(const std::string& text) {
    std::string s = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            s += "\\\"";
            break;
        case '\\':
            s += "\\\\";
            break;
        case '\n':
            s += "\\n";
            break;
        case '\r':
            s += "\\r";
            break;
        case '\t':
            s += "\\t";
            break;
        default:
            s += c;
        }
    }
    return s + "\"";
}

// The shortest double that reads back exactly. ".0" is added when there is no point or exponent,
// so Turtle reads a decimal and not an integer: 20000 gives "20000.0", while "1e+20" stays as it
// is.
std::string turtleNumber(double v) {
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

// Each group of up to 3 bytes becomes a 24-bit word read 6 bits at a time. n bytes give n + 1
// digits, and '=' pads the group to 4: one byte gives two digits and "==".
std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Exactly the output length: 4 characters for every started group of 3 bytes.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t word = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) word |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) word |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(word >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// The plug-in and the UI name the same binary and both point to the plug-in file; each preset
// points to the presets file.
std::string manifestTurtle(const std::vector<Lv2Preset>& presets) {
    std::string t = kPrefixes;
    t += uri(kLv2PluginUri) + "\n    a lv2:Plugin, lv2:InstrumentPlugin ;\n";
    t += "    lv2:binary " + uri(kLv2BinaryName) + " ;\n";
    t += "    rdfs:seeAlso " + uri(kLv2PluginFile) + " .\n\n";
    t += uri(kLv2UiUri) + "\n    a ui:X11UI ;\n";
    t += "    ui:binary " + uri(kLv2BinaryName) + " ;\n";
    t += "    rdfs:seeAlso " + uri(kLv2PluginFile) + " .\n";
    for (const Lv2Preset& p : presets) {
        t += "\n" + presetUri(p) + "\n    a pset:Preset ;\n";
        t += "    lv2:appliesTo " + uri(kLv2PluginUri) + " ;\n";
        t += "    rdfs:label " + turtleString(p.name) + " ;\n";
        t += "    rdfs:seeAlso " + uri(kLv2PresetsFile) + " .\n";
    }
    return t;
}

std::string pluginTurtle() {
    std::string t =
        std::string(kPrefixes) + "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";
    // Groups are declared before the plug-in whose ports name them with pg:group.
    for (const char* g : parameterGroups()) {
        t += groupUri(g) + "\n    a pg:InputGroup ;\n    lv2:symbol " +
             turtleString(groupSymbol(g)) + " ;\n    rdfs:label " + turtleString(g) + " .\n\n";
    }
    t += groupUri("out") + "\n    a pg:OutputGroup, pg:StereoGroup ;\n    lv2:symbol \"out\" ;\n"
                           "    rdfs:label \"Out\" .\n\n";

    t += uri(kLv2PluginUri) + "\n    a lv2:Plugin, lv2:InstrumentPlugin ;\n";
    t += "    doap:name " + turtleString(kPluginName) + " ;\n";
    t += "    doap:maintainer [ foaf:name " + turtleString(kPluginVendor) + " ; foaf:homepage " +
         uri(kPluginUrl) + " ] ;\n";
    t += "    rdfs:comment " + turtleString(kDescriptor.description) + " ;\n";
    // LV2 has no major version property, so only the minor and micro parts are written.
    t += "    lv2:minorVersion " + std::to_string(versionPart(1)) + " ;\n";
    t += "    lv2:microVersion " + std::to_string(versionPart(2)) + " ;\n";
    t += "    lv2:requiredFeature urid:map ;\n";
    t += "    lv2:optionalFeature lv2:hardRTCapable, log:log, opts:options, "
         "state:threadSafeRestore ;\n";
    t += "    opts:supportedOption bufsz:maxBlockLength ;\n";
    t += "    lv2:extensionData state:interface ;\n";
    t += "    ui:ui " + uri(kLv2UiUri) + " ;\n";
    t += "    lv2:port ";
    // The separator is left out only for id 0, which relies on the table's first entry having id
    // 0.
    for (const ParamDesc& d : kParams)
        t += (d.id == 0 ? "" : " , ") + controlPort(d);
    t += fixedPorts() + " .\n\n";

    t += uri(kLv2UiUri) + "\n    a ui:X11UI ;\n";
    t += "    lv2:requiredFeature <http://lv2plug.in/ns/ext/instance-access> ;\n";
    t += "    lv2:optionalFeature ui:parent, ui:resize, ui:touch, ui:idleInterface, log:log ;\n";
    t += "    lv2:extensionData ui:idleInterface, ui:showInterface, ui:resize .\n";
    return t;
}

std::string presetsTurtle(const std::vector<Lv2Preset>& presets) {
    std::string t = kPrefixes;
    for (const Lv2Preset& p : presets) {
        t += presetUri(p) + "\n    a pset:Preset ;\n";
        t += "    lv2:appliesTo " + uri(kLv2PluginUri) + " ;\n";
        t += "    rdfs:label " + turtleString(p.name) + " ;\n";
        if (!p.description.empty()) t += "    rdfs:comment " + turtleString(p.description) + " ;\n";
        t += "    lv2:port ";
        // Every control port, in id order, named by its symbol.
        for (std::uint32_t id = 0; id < kParamCount; ++id) {
            t += std::string(id == 0 ? "" : " , ") + "[ lv2:symbol " +
                 turtleString(kParams[id].key) + " ; pset:value " + floatLiteral(p.portValues[id]) +
                 " ]";
        }
        // The state property under kLv2StateKey, its bytes written as xsd:base64Binary.
        t += " ;\n    state:state [\n        " + uri(kLv2StateKey) + " \"" + base64(p.state) +
             "\"^^xsd:base64Binary\n    ] .\n\n";
    }
    return t;
}

} // namespace mirzobaltek
