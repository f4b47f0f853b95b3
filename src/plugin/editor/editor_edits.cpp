#include "plugin/editor/editor_edits.h"

namespace mirzobaltek {

void EditorEdits::queue(std::uint32_t id, double value, EditKind kind) const {
    // A host that is not processing still collects the edit through a flush.
    if (params_.pushEdit(id, value, kind)) host_.requestFlush();
}

void EditorEdits::gesture(std::uint32_t id, double value) const {
    const plugincore::ParamDesc* desc = paramById(id);
    if (!desc) return;
    const double v = plugincore::paramClamp(*desc, value);
    params_.submit(ControlThread::Editor, id, v);
    queue(id, 0.0, EditKind::BeginGesture);
    queue(id, v, EditKind::SetValue);
    queue(id, 0.0, EditKind::EndGesture);
}

} // namespace mirzobaltek
