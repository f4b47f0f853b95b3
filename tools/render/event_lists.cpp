/*
 * Adapts two vectors to CLAP's C event interfaces. Each constructor stores this in ctx and points
 * the function slots at static members, which cast ctx back. Copying is deleted because a copy
 * would still carry the original's ctx. InputEvents keeps each event in a union, so every entry
 * has the same stride and listGet can hand out the header's address. OutputEvents keeps only note
 * on and off events the plug-in pushes, stamped with render frames.
 */
#include "event_lists.h"

namespace mirzobaltek::render {

InputEvents::InputEvents() {
    list_.ctx = this;
    list_.size = &InputEvents::listSize;
    list_.get = &InputEvents::listGet;
}

void InputEvents::clear() {
    events_.clear();
}

// A note_id of -1 marks the note as having no id; port and channel are always 0. The key is
// narrowed to int16_t without a range check.
void InputEvents::addNote(uint32_t time, bool on, int key, double velocity) {
    AnyEvent e{};
    e.note.header.size = sizeof(clap_event_note);
    e.note.header.time = time;
    e.note.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.note.header.type = on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF;
    e.note.header.flags = 0;
    e.note.note_id = -1;
    e.note.port_index = 0;
    e.note.channel = 0;
    e.note.key = static_cast<int16_t>(key);
    e.note.velocity = velocity;
    events_.push_back(e);
}

// The -1 in note_id, port, channel and key makes the value apply to the whole parameter rather
// than to one note, as CLAP's wildcard.
void InputEvents::addParamValue(uint32_t time, uint32_t id, double value) {
    AnyEvent e{};
    e.param.header.size = sizeof(clap_event_param_value);
    e.param.header.time = time;
    e.param.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.param.header.type = CLAP_EVENT_PARAM_VALUE;
    e.param.header.flags = 0;
    e.param.param_id = id;
    e.param.cookie = nullptr;
    e.param.note_id = -1;
    e.param.port_index = -1;
    e.param.channel = -1;
    e.param.key = -1;
    e.param.value = value;
    events_.push_back(e);
}

uint32_t InputEvents::listSize(const clap_input_events* list) {
    return static_cast<const InputEvents*>(list->ctx)->size();
}

const clap_event_header* InputEvents::listGet(const clap_input_events* list, uint32_t index) {
    const auto* self = static_cast<const InputEvents*>(list->ctx);
    // An index past the end yields null rather than reading outside the vector.
    return index < self->events_.size() ? &self->events_[index].header : nullptr;
}

OutputEvents::OutputEvents(std::vector<SentNote>* notes) : notes_(notes) {
    queue_.ctx = this;
    queue_.try_push = &OutputEvents::tryPush;
}

// Returns true for every event, including those it drops, so the plug-in never sees its output
// queue as full.
bool OutputEvents::tryPush(const clap_output_events* queue, const clap_event_header* event) {
    auto* self = static_cast<OutputEvents*>(queue->ctx);
    // The size check comes before the cast on the next line, so a header too short for a note is
    // never read as one.
    if (!self->notes_ || !event || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        (event->type != CLAP_EVENT_NOTE_ON && event->type != CLAP_EVENT_NOTE_OFF) ||
        event->size < sizeof(clap_event_note))
        return true;
    const auto* note = reinterpret_cast<const clap_event_note*>(event);
    if (note->key < 0 || note->key > 127) return true;
    // Event times are block-relative; adding blockStart_ turns them into render frames. Example:
    // blockStart_ 1024 and time 10 give frame 1034. A channel outside 0..15 is recorded as 0.
    self->notes_->push_back({self->blockStart_ + event->time, event->type == CLAP_EVENT_NOTE_ON,
                             note->channel < 0 || note->channel > 15 ? 0 : note->channel, note->key,
                             note->velocity});
    return true;
}

} // namespace mirzobaltek::render
