/*
 * Keeps the pending CLAP input events in a fixed array used as a queue from head_ to tail_. Pushes
 * append at tail_ through slot. batch marks the events before a call's end with batchEnd_ and
 * retimes them, and the list callbacks show the instance only head_ to batchEnd_. consumeBatch
 * must follow the process call that used the batch.
 */
#include "lv2/event_queue.h"

#include <algorithm>

#include "plugin/host_output.h"

namespace mirzobaltek {

EventQueue::EventQueue() {
    // The list's context is this queue, so listSize and listGet read the current batch whenever
    // batch hands the list out.
    list_.ctx = this;
    list_.size = listSize;
    list_.get = listGet;
}

EventQueue::Pending* EventQueue::slot() {
    // Compacts only when the end is reached and something was consumed: with head_ 500 and tail_
    // 512 the 12 waiting events move to 0..11 and tail_ becomes 12. The min keeps batchEnd_ from
    // wrapping below zero.
    if (tail_ == kCapacity && head_ > 0) {
        // Move what still waits to the front; only ever a few events at one frame.
        std::copy(items_.begin() + head_, items_.begin() + tail_, items_.begin());
        tail_ -= head_;
        batchEnd_ -= std::min(batchEnd_, head_);
        head_ = 0;
    }
    // Null only when all kCapacity slots hold waiting events.
    return tail_ < kCapacity ? &items_[tail_++] : nullptr;
}

bool EventQueue::pushMidi(std::uint32_t frame, const clap_event_midi_t& midi) {
    Pending* p = slot();
    if (p == nullptr) return false;
    p->frame = frame;
    p->event.midi = midi;
    return true;
}

bool EventQueue::pushParam(std::uint32_t frame, clap_id id, double value) {
    Pending* p = slot();
    if (p == nullptr) return false;
    p->frame = frame;
    p->event.param = paramValueEvent(0, id, value);
    return true;
}

const clap_input_events_t* EventQueue::batch(std::uint32_t start, std::uint32_t end) {
    batchEnd_ = head_;
    while (batchEnd_ < tail_ && items_[batchEnd_].frame < end) {
        Pending& p = items_[batchEnd_];
        // Events from before the call's start get time 0; with start 256, frame 300 gives time 44.
        p.event.header.time = p.frame > start ? p.frame - start : 0;
        ++batchEnd_;
    }
    return &list_;
}

void EventQueue::consumeBatch() {
    head_ = batchEnd_;
    // Once everything is consumed, the indices return to 0, so later pushes start at the front
    // without any copying.
    if (head_ == tail_) clear();
}

void EventQueue::clear() {
    head_ = tail_ = batchEnd_ = 0;
}

std::uint32_t EventQueue::listSize(const clap_input_events_t* list) {
    const auto* q = static_cast<const EventQueue*>(list->ctx);
    return q->batchEnd_ - q->head_;
}

const clap_event_header_t* EventQueue::listGet(const clap_input_events_t* list,
                                               std::uint32_t index) {
    const auto* q = static_cast<const EventQueue*>(list->ctx);
    // Indices past the batch get null, never an event still waiting for a later call.
    if (index >= q->batchEnd_ - q->head_) return nullptr;
    return &q->items_[q->head_ + index].event.header;
}

} // namespace mirzobaltek
