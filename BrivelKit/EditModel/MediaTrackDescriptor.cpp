/*
 * Reads and writes one track descriptor as a JSON object: "role" and "chunks" are both required on
 * read, and toJson writes them back under the same two keys.
 */
#include "MediaTrackDescriptor.h"

namespace brivel {

MediaTrackDescriptor MediaTrackDescriptor::fromJson(const Json& j) {
    json::expectObject(j, "MediaTrackDescriptor");
    MediaTrackDescriptor t;
    t.role = json::required<MediaTrackRole>(j, "role");
    t.chunks = json::required<std::vector<MediaChunkDescriptor>>(j, "chunks");
    return t;
}

Json MediaTrackDescriptor::toJson() const {
    Json j = Json::object();
    json::put(j, "role", role);
    json::put(j, "chunks", chunks);
    return j;
}

}  // namespace brivel
