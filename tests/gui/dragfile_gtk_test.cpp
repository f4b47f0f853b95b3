// The drag against a drop target nobody here wrote: a GTK 3 window run by Debian's Python,
// which decodes the URI it receives back to a file.

#include "gui/core/desktop/dragfile.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "gui/drag_rig.h"
#include "gui/gtk_target.h"
#include "presets/preset_test_support.h"

namespace drag_test {
namespace {

// Long enough for GTK to start on a loaded machine; reaching it fails the test, it measures
// nothing.
constexpr auto kGuard = std::chrono::seconds(60);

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
