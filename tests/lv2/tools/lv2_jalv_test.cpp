// jalv, Debian's reference LV2 host, on a JACK server of the test's own (the dummy driver, no
// sound card): it loads the plug-in, restores a saved state through lilv, and embeds the editor
// into its window under the X server of the test command. The state has the editor's advanced
// view open, so the editor comes up taller only if the state reached the instance before the
// editor opened. A screenshot of the embedded editor is left in the build folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

#include "host/test_host.h"
#include "lv2/host/lv2_host.h"
#include "lv2/lv2_ids.h"
#include "lv2/tools/child_process.h"
#include "lv2/turtle.h"

// Xlib last: its Bool and None macros would break the LV2 and GoogleTest headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kEditorWidth = 1440;
constexpr int kAdvancedHeight = 1037;

// The instrument's state with the advanced view open, from the CLAP module.
std::vector<std::uint8_t> advancedState() {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    inst.windowHost()->windowSetAdvancedOpen(true);
    const auto* state = static_cast<const clap_plugin_state_t*>(inst.extension(CLAP_EXT_STATE));
    mbtest::OStream out;
    if (state == nullptr || !state->save(inst.clapPlugin(), out.clap())) return {};
    return out.data;
}

// A state folder as jalv and lilv keep one: state.ttl with the port values and properties.
void writeStateFolder(const fs::path& dir, const std::vector<std::uint8_t>& blob) {
    fs::create_directories(dir);
    std::ofstream manifest(dir / "manifest.ttl");
    manifest << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "<state.ttl> a pset:Preset ;\n    lv2:appliesTo <"
             << mirzobaltek::kLv2PluginUri << "> ;\n    rdfs:seeAlso <state.ttl> .\n";
    std::ofstream state(dir / "state.ttl");
    state << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
             "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
             "<>\n    a pset:Preset ;\n    lv2:appliesTo <"
          << mirzobaltek::kLv2PluginUri
          << "> ;\n    lv2:port [ lv2:symbol \"cutoff\" ; pset:value \"500\"^^xsd:float ] ;\n"
             "    state:state [ <"
          << mirzobaltek::kLv2StateKey << "> \"" << mirzobaltek::base64(blob)
          << "\"^^xsd:base64Binary ] .\n";
}

// A JACK server of the test's own, on the dummy driver.
class JackServer {
public:
    explicit JackServer(const fs::path& log)
        : name_("mb-lv2-" + std::to_string(::getpid())),
          jackd_({"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"},
                 {{"JACK_NO_AUDIO_RESERVATION", "1"}}, log.string()) {
        for (int i = 0; i < 100 && jackd_.running(); ++i) {
            if (lv2test::runProgram({"jack_lsp"}, clientEnv(), 10.0).status == 0) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
    }
    bool ready() const { return ready_; }
    // What a client needs to find this server and never start another.
    lv2test::Environment clientEnv() const {
        return {{"JACK_DEFAULT_SERVER", name_}, {"JACK_NO_START_SERVER", "1"}};
    }

private:
    std::string name_;
    lv2test::RunningProgram jackd_;
    bool ready_ = false;
};

struct Found {
    Window window = 0;
    Window parent = 0;
};

// Windows of other programs come and go while the tree is walked: a window gone between two
// questions is passed over, not a reason for Xlib to end the test.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// A window of the given size below top-level windows (not one itself).
Found embeddedWindowOfSize(Display* d, Window w, int width, int height, int depth = 0) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n) == 0) return {};
    Found found;
    for (unsigned i = 0; i < n && found.window == 0; ++i) {
        XWindowAttributes a{};
        if (depth >= 1 && XGetWindowAttributes(d, children[i], &a) && a.width == width &&
            a.height == height && a.map_state == IsViewable)
            found = {children[i], w};
        else
            found = embeddedWindowOfSize(d, children[i], width, height, depth + 1);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The window's pixels as a PNG; the number of distinct colours, 0 when unreadable.
std::size_t screenshot(Display* d, Window w, int width, int height, const fs::path& png) {
    XImage* image = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    std::set<unsigned long> colours;
    cairo_surface_flush(s);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long px = XGetPixel(image, x, y);
            colours.insert(px);
            data[y * stride + x] = static_cast<std::uint32_t>(px & 0xFFFFFF);
        }
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);
    XDestroyImage(image);
    return colours.size();
}

TEST(Jalv, LoadsTheStateAndEmbedsTheEditor) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the test command runs an X server";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(ignoreXError);
    ASSERT_TRUE(lv2test::onPath("jalv.gtk3") && lv2test::onPath("jackd"));

    const fs::path work = fs::temp_directory_path() / ("mb-lv2-jalv-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "lv2");
    fs::create_directory_symlink(lv2test::bundlePath(), work / "lv2" / mirzobaltek::kLv2BundleName);
    const std::vector<std::uint8_t> blob = advancedState();
    ASSERT_FALSE(blob.empty());
    writeStateFolder(work / "state", blob);

    const JackServer jack(work / "jackd.log");
    ASSERT_TRUE(jack.ready()) << "jackd did not start, see " << work / "jackd.log";
    lv2test::Environment env = jack.clientEnv();
    env["LV2_PATH"] = (work / "lv2").string() + ":/usr/lib/lv2";
    env["HOME"] = work.string();
    env["XDG_CONFIG_HOME"] = (work / "config").string();
    lv2test::RunningProgram jalv({"jalv.gtk3", "-l", (work / "state").string()}, env,
                                 (work / "jalv.log").string());
    ASSERT_TRUE(jalv.started());

    Found editor;
    for (int i = 0; i < 300 && editor.window == 0 && jalv.running(); ++i) {
        std::this_thread::sleep_for(50ms);
        editor = embeddedWindowOfSize(display, DefaultRootWindow(display), kEditorWidth,
                                      kAdvancedHeight);
    }
    std::ifstream logFile(work / "jalv.log");
    const std::string jalvLog((std::istreambuf_iterator<char>(logFile)), {});
    ASSERT_NE(editor.window, 0u) << "no embedded editor with the advanced view; jalv said:\n"
                                 << jalvLog;
    EXPECT_NE(editor.parent, DefaultRootWindow(display));
    EXPECT_NE(jalvLog.find(mirzobaltek::kLv2UiUri), std::string::npos) << jalvLog;

    // Let the editor draw, then keep a picture of it.
    const fs::path png = fs::path(MB_LV2_TEST_OUTPUT) / "jalv_editor.png";
    std::size_t colours = 0;
    for (int i = 0; i < 100 && colours <= 8; ++i) {
        std::this_thread::sleep_for(50ms);
        colours = screenshot(display, editor.window, kEditorWidth, kAdvancedHeight, png);
    }
    EXPECT_GT(colours, 8u) << "the editor drew nothing";
    EXPECT_TRUE(jalv.running()) << jalvLog;
    jalv.stop();
    XCloseDisplay(display);
    std::error_code ec;
    fs::remove_all(work, ec);
}

} // namespace
