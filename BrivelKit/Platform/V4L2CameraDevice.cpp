/*
 * Finds Video4Linux2 capture devices, lists their formats, and streams frames from one of them
 * through memory-mapped driver buffers. cameras() scans /dev for video nodes and gives each a
 * stable id, and formats() probes sizes and rates, opening the node briefly when the device is
 * closed. start() settles a readable format, asks for four buffers, maps and queues them, turns
 * streaming on and starts a thread. That thread dequeues each filled buffer, decodes MJPEG or
 * wraps raw planes, converts to BGRA, hands a timed sample to the callback and requeues the
 * buffer. stop() joins that thread before streaming off and unmapping, because the thread reads
 * the mapped memory.
 */
#include "V4L2CameraDevice.h"

#include "Foundation/FramePool.h"
#include "ThreadName.h"

#include "Foundation/FfmpegHandles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace brivel {

namespace {

// Repeats the call while a signal interrupts it, so EINTR never reads as a device failure; any
// other error returns -1 with errno set.
int xioctl(int fd, unsigned long request, void* argument) {
    int rc;
    do rc = ::ioctl(fd, request, argument);
    while (rc == -1 && errno == EINTR);
    return rc;
}

// The picture formats we can turn into BGRA, and their FFmpeg names.
std::optional<AVPixelFormat> rawFormat(std::uint32_t fourcc) {
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV: return AV_PIX_FMT_YUYV422;
    case V4L2_PIX_FMT_UYVY: return AV_PIX_FMT_UYVY422;
    case V4L2_PIX_FMT_NV12: return AV_PIX_FMT_NV12;
    case V4L2_PIX_FMT_YUV420: return AV_PIX_FMT_YUV420P;
    case V4L2_PIX_FMT_RGB24: return AV_PIX_FMT_RGB24;
    case V4L2_PIX_FMT_BGR24: return AV_PIX_FMT_BGR24;
    // MJPEG also lands here: it has no raw mapping because the capture thread decodes it instead.
    default: return std::nullopt;
    }
}

// MJPEG counts as readable even though rawFormat() rejects it, since it is decoded to planes
// before conversion.
bool supported(std::uint32_t fourcc) { return fourcc == V4L2_PIX_FMT_MJPEG || rawFormat(fourcc).has_value(); }

// Returns the name of the entry in `folder` that resolves to the same file as `device`, or empty;
// a missing folder or a failed comparison yields no name rather than an error.
std::string linkName(const std::filesystem::path& folder, const std::filesystem::path& device) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (std::filesystem::equivalent(entry.path(), device, ignored)) return entry.path().filename().string();
    }
    return {};
}

}  // namespace

// State of one running capture: the mapped buffers indexed as the driver numbers them, the
// negotiated format and the capture thread. frameDuration falls back to one 30 fps frame
// (33,333,333 ns) when the driver reports no rate.
struct V4L2CameraDevice::Stream {
    struct Buffer {
        // MAP_FAILED marks a buffer never mapped, so stop() skips it when unmapping.
        void* start = MAP_FAILED;
        std::size_t length = 0;
    };
    std::vector<Buffer> buffers;
    std::uint32_t fourcc = 0;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    Nanoseconds frameDuration = nanosecondsPerSecond / 30;
    // Declared last, so it is destroyed first, ahead of buffers; stop() joins it explicitly before
    // unmapping anyway.
    std::jthread thread;
};

V4L2CameraDevice::V4L2CameraDevice(V4L2CameraInfo info) : info(std::move(info)) {}

// stop() joins the thread, stops streaming, unmaps and closes, so a running device may be
// destroyed.
V4L2CameraDevice::~V4L2CameraDevice() { stop(); }

std::vector<V4L2CameraInfo> V4L2CameraDevice::cameras() {
    // Each info is paired with its device number so the list sorts numerically: video10 comes
    // after video2.
    std::vector<std::pair<int, V4L2CameraInfo>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string file = entry.path().filename().string();
        // rfind at position 0 is a prefix test: only names beginning with "video".
        if (file.rfind("video", 0) != 0) continue;
        // Opened only for the capability query and closed right after; nodes that fail to open are
        // skipped.
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) continue;
        v4l2_capability capability{};
        const bool ok = xioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
        ::close(fd);
        if (!ok) continue;
        // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node alone rather than the
        // whole physical device.
        const std::uint32_t caps =
            capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
        // Streaming I/O is required because start() captures only through mmap buffers.
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) continue;
        V4L2CameraInfo camera;
        camera.path = entry.path().string();
        camera.name = reinterpret_cast<const char*>(capability.card);
        // Id preference: the by-id link name, then the by-path one, then the node path itself.
        camera.id = linkName("/dev/v4l/by-id", entry.path());
        if (camera.id.empty()) camera.id = linkName("/dev/v4l/by-path", entry.path());
        if (camera.id.empty()) camera.id = camera.path;
        // Skips the five letters of "video"; atoi gives 0 for a name without digits, so such a
        // node sorts first.
        found.emplace_back(std::atoi(file.c_str() + 5), std::move(camera));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<V4L2CameraInfo> out;
    for (auto& [number, camera] : found) out.push_back(std::move(camera));
    return out;
}

std::vector<CameraFormat> V4L2CameraDevice::formats() const {
    // Reuses the open descriptor if there is one; otherwise a temporary one, closed at the end, so
    // formats() works before open(). An unopenable node yields an empty list.
    const int probe = fd >= 0 ? fd : ::open(info.path.c_str(), O_RDWR | O_NONBLOCK);
    if (probe < 0) return {};
    std::vector<CameraFormat> out;
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Each of the three nested enumerations runs until the driver rejects the index.
    for (description.index = 0; xioctl(probe, VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
        if (!supported(description.pixelformat)) continue;
        v4l2_frmsizeenum size{};
        size.pixel_format = description.pixelformat;
        for (size.index = 0; xioctl(probe, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            int w, h;
            // A stepwise or continuous size range is reported as its largest size only, and the
            // loop stops after it.
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                w = static_cast<int>(size.discrete.width);
                h = static_cast<int>(size.discrete.height);
            } else {
                w = static_cast<int>(size.stepwise.max_width);
                h = static_cast<int>(size.stepwise.max_height);
            }
            double lowest = 0, highest = 0;
            v4l2_frmivalenum interval{};
            interval.pixel_format = description.pixelformat;
            interval.width = static_cast<std::uint32_t>(w);
            interval.height = static_cast<std::uint32_t>(h);
            for (interval.index = 0; xioctl(probe, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
                // An interval is seconds per frame, so the rate is denominator over numerator:
                // 1/30 gives 30; a zero numerator gives 0.
                auto rateOf = [](const v4l2_fract& f) { return f.numerator ? double(f.denominator) / f.numerator : 0.0; };
                double a, b;
                if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                    a = b = rateOf(interval.discrete);
                } else {
                    a = rateOf(interval.stepwise.max);  // the longest interval is the lowest rate
                    b = rateOf(interval.stepwise.min);
                }
                // 0 means unset, so the first rate seen becomes lowest; discrete intervals 1/30
                // and 1/15 give lowest 15 and highest 30, and a size with no intervals keeps both
                // at 0.
                lowest = lowest == 0 ? a : std::min(lowest, a);
                highest = std::max(highest, b);
                // A stepwise interval range is fully described by its first entry.
                if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
            }
            out.push_back(CameraFormat{w, h, lowest, highest, description.pixelformat});
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
        }
    }
    // Only the temporary descriptor is closed; an open device keeps its own.
    if (probe != fd) ::close(probe);
    return out;
}

void V4L2CameraDevice::open() {
    // A second call keeps the descriptor already open.
    if (fd >= 0) return;
    fd = ::open(info.path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        // Permission errors become accessDenied, every other errno failed, each with the path and
        // the system message.
        throw CameraDeviceError(code == EACCES || code == EPERM ? CameraDeviceError::Kind::accessDenied
                                                                : CameraDeviceError::Kind::failed,
                                info.path + ": " + std::strerror(code));
    }
}

bool V4L2CameraDevice::setActiveFormat(const CameraFormat& format) {
    // Needs open() first; a closed device reports false.
    if (fd < 0) return false;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = static_cast<std::uint32_t>(format.width);
    f.fmt.pix.height = static_cast<std::uint32_t>(format.height);
    f.fmt.pix.pixelformat = format.pixelFormat;
    f.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver adjusts requests instead of failing; a changed pixel format counts as failure,
    // while an adjusted size is accepted and shows in activeSize().
    if (xioctl(fd, VIDIOC_S_FMT, &f) != 0 || f.fmt.pix.pixelformat != format.pixelFormat) return false;
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Always asks for 30 fps whatever the chosen format's rates.
    parameters.parm.capture.timeperframe = v4l2_fract{1, 30};
    xioctl(fd, VIDIOC_S_PARM, &parameters);  // a camera that keeps its own rate is fine
    return true;
}

std::pair<int, int> V4L2CameraDevice::activeSize() const {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // {0, 0} when the device is closed or the query fails.
    if (fd < 0 || xioctl(fd, VIDIOC_G_FMT, &f) != 0) return {0, 0};
    return {static_cast<int>(f.fmt.pix.width), static_cast<int>(f.fmt.pix.height)};
}

void V4L2CameraDevice::start(OnFrame onFrame) {
    // A second start while streaming does nothing, and its callback is dropped.
    if (stream) return;
    open();
    // Filled locally and moved into `stream` only once buffers are granted, so a throw before that
    // leaves no stream behind.
    auto s = std::make_unique<Stream>();
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_G_FMT, &f) != 0) throw CameraDeviceError(CameraDeviceError::Kind::failed, "cannot read the format");
    if (!supported(f.fmt.pix.pixelformat)) {
        // The device's own format is one we cannot read: ask for YUYV at its size.
        f.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        if (xioctl(fd, VIDIOC_S_FMT, &f) != 0 || !supported(f.fmt.pix.pixelformat)) {
            throw CameraDeviceError(CameraDeviceError::Kind::failed, "no readable picture format");
        }
    }
    s->fourcc = f.fmt.pix.pixelformat;
    s->width = static_cast<int>(f.fmt.pix.width);
    s->height = static_cast<int>(f.fmt.pix.height);
    s->bytesPerLine = static_cast<int>(f.fmt.pix.bytesperline);
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The denominator guard avoids dividing by zero; 1/30 gives 1 × 1,000,000,000 / 30 =
    // 33,333,333 ns.
    if (xioctl(fd, VIDIOC_G_PARM, &parameters) == 0 && parameters.parm.capture.timeperframe.denominator) {
        const v4l2_fract& t = parameters.parm.capture.timeperframe;
        s->frameDuration = std::int64_t(t.numerator) * nanosecondsPerSecond / t.denominator;
    }

    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver writes back how many buffers it granted; fewer than two is refused.
    if (xioctl(fd, VIDIOC_REQBUFS, &request) != 0 || request.count < 2) {
        throw CameraDeviceError(CameraDeviceError::Kind::failed, info.path + ": cannot get capture buffers");
    }
    // Stored before mapping so stop() can unmap whatever was mapped when a later step fails.
    stream = std::move(s);
    for (std::uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        // A QUERYBUF failure ends the loop early, and streaming starts with the buffers mapped so
        // far.
        if (xioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0) break;
        Stream::Buffer mapped;
        mapped.length = buffer.length;
        mapped.start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
        // Kept even when mmap failed; its MAP_FAILED start tells stop() to skip it.
        stream->buffers.push_back(mapped);
        // Each buffer is queued right after mapping so the driver can fill it once streaming
        // starts.
        if (mapped.start == MAP_FAILED || xioctl(fd, VIDIOC_QBUF, &buffer) != 0) {
            stop();
            throw CameraDeviceError(CameraDeviceError::Kind::failed, info.path + ": cannot map capture buffers");
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_STREAMON, &type) != 0) {
        // errno is read before stop(), whose calls may change it.
        const std::string reason = std::strerror(errno);
        stop();
        throw CameraDeviceError(CameraDeviceError::Kind::failed, info.path + ": " + reason);
    }

    // The thread takes raw copies of the Stream pointer and descriptor; stop() joins it before
    // resetting stream or closing fd.
    Stream* st = stream.get();
    const int device = fd;
    st->thread = std::jthread([st, device, onFrame = std::move(onFrame)](std::stop_token stop) {
        setCurrentThreadName("recorder.camera.hub.videoData");
        SwsContextPtr scaler;
        CodecContextPtr jpeg;
        // If no MJPEG decoder is found or it fails to open, jpeg stays null and every buffer is
        // requeued without a frame.
        if (st->fourcc == V4L2_PIX_FMT_MJPEG) {
            const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
            jpeg.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
            if (jpeg && avcodec_open2(jpeg.get(), codec, nullptr) < 0) jpeg.reset();
        }
        PacketPtr packet(av_packet_alloc());
        VideoFramePtr decoded(av_frame_alloc());
        std::unique_ptr<FramePool> pool;  // the BGRA pictures, their memory used again
        while (!stop.stop_requested()) {
            pollfd waiting{device, POLLIN, 0};
            // The 100 ms timeout bounds how long a stop request waits to be noticed; timeouts and
            // poll errors just loop.
            if (::poll(&waiting, 1, 100) <= 0) continue;
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (xioctl(device, VIDIOC_DQBUF, &buffer) != 0) {
                // EAGAIN means no filled buffer yet on the non-blocking descriptor; any other
                // error ends the thread without telling the callback.
                if (errno == EAGAIN) continue;
                break;  // the camera went away
            }
            // Only a monotonic driver stamp is kept, sharing a clock with monotonicNanoseconds();
            // 12 s and 500 µs become 12,000,500,000 ns.
            const bool monotonic =
                (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
            const Nanoseconds captured =
                monotonic ? std::chrono::seconds(buffer.timestamp.tv_sec) + std::chrono::microseconds(buffer.timestamp.tv_usec)
                          : monotonicNanoseconds();
            // buffer.index names the mapped buffer the driver filled.
            const auto* data = static_cast<const std::uint8_t*>(st->buffers[buffer.index].start);

            // The picture as source planes for the conversion to BGRA.
            const std::uint8_t* planes[4] = {};
            int strides[4] = {};
            AVPixelFormat format = AV_PIX_FMT_NONE;
            int width = st->width, height = st->height;
            if (st->fourcc == V4L2_PIX_FMT_MJPEG) {
                if (jpeg) {
                    packet->data = const_cast<std::uint8_t*>(data);
                    packet->size = static_cast<int>(buffer.bytesused);
                    // One packet in, one frame out; a decoder that holds the packet or fails
                    // leaves format NONE, so the buffer yields no frame.
                    if (avcodec_send_packet(jpeg.get(), packet.get()) == 0 && avcodec_receive_frame(jpeg.get(), decoded.get()) == 0) {
                        for (int i = 0; i < 4; ++i) {
                            planes[i] = decoded->data[i];
                            strides[i] = decoded->linesize[i];
                        }
                        // Size and format come from the JPEG itself, not from the negotiated
                        // format.
                        format = static_cast<AVPixelFormat>(decoded->format);
                        width = decoded->width;
                        height = decoded->height;
                    }
                }
            } else {
                // Holds because start() accepted only supported fourccs and this branch excludes
                // MJPEG.
                format = *rawFormat(st->fourcc);
                // Plane pointers and strides for a tightly packed buffer (alignment 1).
                av_image_fill_arrays(const_cast<std::uint8_t**>(planes), strides, data, format, width, height, 1);
                // Packed formats take the driver's bytesperline so padded rows read right; a
                // 640-wide YUYV row packs to 1280 bytes. Planar formats keep packed strides.
                if (st->bytesPerLine > 0 && format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_NV12) {
                    strides[0] = st->bytesPerLine;
                }
            }
            if (format != AV_PIX_FMT_NONE) {
                // The cached context is freed by the call when it no longer fits.
                scaler.reset(sws_getCachedContext(scaler.release(), width, height, format, width, height,
                                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
                VideoFramePtr frame = FramePool::allocate(pool, width, height);
                // When the scaler or the pooled frame is missing, the buffer is requeued with no
                // callback.
                if (scaler && frame) {
                    sws_scale(scaler.get(), planes, strides, 0, height, frame->data, frame->linesize);
                    MediaSample sample;
                    sample.presentationTime = captured;
                    // The nominal frame time from start(), not the gap between timestamps.
                    sample.duration = st->frameDuration;
                    sample.video = shareVideoFrame(std::move(frame));
                    // Runs on the capture thread, so a slow callback delays requeuing and the next
                    // dequeue.
                    onFrame(std::move(sample));
                }
            }
            // Drops the decoded picture's references each round so the decoder can reuse them.
            av_frame_unref(decoded.get());
            // Requeued only after sws_scale has read the mapped memory; a QBUF failure is ignored.
            xioctl(device, VIDIOC_QBUF, &buffer);
        }
    });
}

// Order matters: join the reader, stream off, unmap, drop the stream, close. It may run when
// nothing is open and may repeat, which start() relies on for partial setup.
void V4L2CameraDevice::stop() {
    if (stream) {
        if (stream->thread.joinable()) {
            stream->thread.request_stop();
            stream->thread.join();
        }
        if (fd >= 0) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd, VIDIOC_STREAMOFF, &type);
        }
        for (const auto& b : stream->buffers) {
            if (b.start != MAP_FAILED) ::munmap(b.start, b.length);
        }
        stream.reset();
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// No id picks the first camera in device order; otherwise the one with that id; null when none
// matches. The scan happens on every call, outside the lock.
std::shared_ptr<CameraDevice> V4L2CameraProvider::device(const std::optional<std::string>& id) {
    const std::vector<V4L2CameraInfo> cameras = V4L2CameraDevice::cameras();
    const auto match = std::find_if(cameras.begin(), cameras.end(),
                                    [&](const V4L2CameraInfo& c) { return !id || c.id == *id; });
    if (match == cameras.end()) return nullptr;
    std::lock_guard guard(mutex);
    // A device already handed out for this id is returned again; opened is never pruned, so
    // devices live as long as the provider.
    for (const auto& d : opened) {
        if (d->id() == match->id) return d;
    }
    auto made = std::make_shared<V4L2CameraDevice>(*match);
    opened.push_back(made);
    return made;
}

}  // namespace brivel
