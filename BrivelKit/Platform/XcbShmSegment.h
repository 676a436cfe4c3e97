#pragma once
// A shared-memory segment the server writes grabbed pixels into. Its mapping
// belongs to `buffer`: frames made from the segment hold a reference to it, so
// the pixels stay valid after the stream (and its connection) has gone.

#include "XcbSupport.h"

#include <xcb/shm.h>

extern "C" {
#include <libavutil/buffer.h>
}

#include <cstddef>
#include <cstdint>

namespace brivel {

class ShmSegment {
public:
    ShmSegment(XcbConnection& x, std::size_t bytes);
    ~ShmSegment();
    // Whether no frame holds the segment any more, so that it may be grabbed into.
    bool isFree() const { return av_buffer_get_ref_count(buffer) == 1; }
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    // Reads a rectangle of a drawable as 32-bit pixels, rows of width*4 bytes.
    // Returns the X error code on failure, 0 on success.
    int grab(xcb_drawable_t drawable, const ScreenRect& rect);

    // The same in two halves, so that several grabs into one segment (at
    // different offsets, each rect fitting from its offset) cost one round trip.
    xcb_shm_get_image_cookie_t requestGrab(xcb_drawable_t drawable, const ScreenRect& rect, std::size_t offset);
    int awaitGrab(xcb_shm_get_image_cookie_t cookie);

    std::size_t capacity() const { return size; }
    std::uint8_t* data = nullptr;
    AVBufferRef* buffer = nullptr;

private:
    XcbConnection& x;
    std::size_t size;
    xcb_shm_seg_t segment = 0;
};

}  // namespace brivel
