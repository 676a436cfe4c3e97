/*
 * Describes one chunk of a track by its session span and media length, and maps it to and from a
 * JSON object whose six keys are all required.
 */
#include "MediaChunkDescriptor.h"

namespace brivel {

double MediaChunkDescriptor::effectiveEnd() const {
    // The chunk ends at whichever comes first: session 10 to 15 with 4 s of media ends at 14; with
    // 6 s of media it ends at 15.
    const double mediaEnd = sessionStart + mediaDuration;
    return mediaEnd < sessionEnd ? mediaEnd : sessionEnd;
}

MediaChunkDescriptor MediaChunkDescriptor::fromJson(const Json& j) {
    json::expectObject(j, "MediaChunkDescriptor");
    MediaChunkDescriptor c;
    c.relativePath = json::required<std::string>(j, "relativePath");
    c.sequence = json::required<std::int64_t>(j, "sequence");
    c.sessionStart = json::required<double>(j, "sessionStart");
    c.sessionEnd = json::required<double>(j, "sessionEnd");
    c.mediaDuration = json::required<double>(j, "mediaDuration");
    c.state = json::required<MediaChunkState>(j, "state");
    return c;
}

Json MediaChunkDescriptor::toJson() const {
    Json j = Json::object();
    json::put(j, "relativePath", relativePath);
    json::put(j, "sequence", sequence);
    json::put(j, "sessionStart", sessionStart);
    json::put(j, "sessionEnd", sessionEnd);
    json::put(j, "mediaDuration", mediaDuration);
    json::put(j, "state", state);
    return j;
}

}  // namespace brivel
