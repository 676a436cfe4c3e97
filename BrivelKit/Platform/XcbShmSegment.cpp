/*
 * Allocates a memfd-backed buffer, maps it, wraps the mapping in an FFmpeg buffer and attaches the
 * descriptor to the X server as an MIT-SHM segment, so grabbed pixels land directly in memory that
 * frames can reference. grab checks that the rectangle fits, then sends one request and waits for
 * its reply; requestGrab and awaitGrab split that so several requests can be in flight before any
 * reply is read. The mapping lives as long as the buffer's reference count, not as long as this
 * object.
 */
#include "XcbShmSegment.h"

#include <sys/mman.h>
#include <unistd.h>

namespace brivel {

namespace {

// The free callback of av_buffer_create: the opaque pointer carries the mapping's length, because
// munmap needs it and the callback gets no other state.
void unmapSegment(void* size, std::uint8_t* data) { munmap(data, reinterpret_cast<std::size_t>(size)); }

}  // namespace

ShmSegment::ShmSegment(XcbConnection& x, std::size_t bytes) : x(x), size(bytes) {
    const int fd = memfd_create("brivel-screen", MFD_CLOEXEC);
    if (fd < 0) throw ScreenCaptureError(ScreenCaptureError::Kind::unavailable, "cannot create shared memory");
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        throw ScreenCaptureError(ScreenCaptureError::Kind::unavailable, "cannot size shared memory");
    }
    // Populated now, not page by page during the first grab and conversion: a
    // fault per page costs far more than the kernel filling the mapping at once.
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        throw ScreenCaptureError(ScreenCaptureError::Kind::unavailable, "cannot map shared memory");
    }
    data = static_cast<std::uint8_t*>(mapped);
    // From here the buffer owns the mapping: dropping its last reference calls unmapSegment, so
    // later error paths and the destructor release memory through av_buffer_unref, not munmap.
    buffer = av_buffer_create(data, bytes, unmapSegment, reinterpret_cast<void*>(bytes), 0);
    if (!buffer) {
        munmap(data, bytes);
        close(fd);
        throw ScreenCaptureError(ScreenCaptureError::Kind::unavailable, "out of memory for a frame");
    }
    segment = xcb_generate_id(x.get());
    // The library sends the descriptor and closes it.
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(x.get(), xcb_shm_attach_fd_checked(x.get(), segment, fd, 0)));
    if (error) {
        av_buffer_unref(&buffer);
        throw ScreenCaptureError(ScreenCaptureError::Kind::unavailable, xError("cannot share memory with the X server", error.get()));
    }
}

ShmSegment::~ShmSegment() {
    // A connection already in an error state can send nothing, so detaching is skipped; the
    // mapping still stays until the last frame drops its reference.
    if (!x.hasError()) xcb_shm_detach(x.get(), segment);
    av_buffer_unref(&buffer);
}

int ShmSegment::grab(xcb_drawable_t drawable, const ScreenRect& rect) {
    // Four bytes per pixel, in size_t so the product cannot overflow int: a 1920×1080 rect needs
    // 8294400 bytes, and anything larger than the segment is refused as badMatch without a
    // request.
    if (static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height) * 4 > size) return badMatch;
    return awaitGrab(requestGrab(drawable, rect, 0));
}

xcb_shm_get_image_cookie_t ShmSegment::requestGrab(xcb_drawable_t drawable, const ScreenRect& rect, std::size_t offset) {
    return xcb_shm_get_image(x.get(), drawable, static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
                             static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height), ~0u,
                             XCB_IMAGE_FORMAT_Z_PIXMAP, segment, static_cast<std::uint32_t>(offset));
}

int ShmSegment::awaitGrab(xcb_shm_get_image_cookie_t cookie) {
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(x.get(), cookie, &rawError));
    XcbReply<xcb_generic_error_t> error(rawError);
    // An error carrying code 0 is still reported as badMatch, so a failed grab never returns 0.
    if (error) return error->error_code ? error->error_code : badMatch;
    if (!reply) return badMatch;
    if (reply->depth != 24 && reply->depth != 32) return badMatch;  // 16-bit screens are not supported
    return 0;
}

}  // namespace brivel
