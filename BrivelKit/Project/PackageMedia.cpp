/*
 * Opens a media file with libavformat only after stat shows a regular file. Opening is limited to
 * the file protocol and to a container list chosen by Containers, and the stream headers are not
 * probed.
 */
#include "PackageMedia.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace brivel {

namespace {

// The sound list is the movie list plus standalone audio formats. A value outside the enum gives
// an empty string.
const char* formatWhitelist(PackageMedia::Containers containers) {
    switch (containers) {
        case PackageMedia::Containers::movies: return "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
        case PackageMedia::Containers::sound: return "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,mp3,wav,aac,flac,ogg,caf";
    }
    return "";
}

}  // namespace

MediaInputPtr PackageMedia::open(const std::filesystem::path& file, Containers containers, int* error) {
    int ignored = 0;
    // code refers to the caller's int or to a local, so the assignments below need no null check.
    int& code = error ? *error : ignored;
    code = 0;
    struct stat info {};
    // stat follows links, so a link to a regular file passes. Anything else is reported as
    // AVERROR(EINVAL) without calling libavformat.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        code = AVERROR(EINVAL);
        return nullptr;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", formatWhitelist(containers), 0);
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + std::filesystem::absolute(file).string();
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    // The dictionary is freed on success and on failure alike, including any options libavformat
    // left unused.
    av_dict_free(&options);
    if (opened < 0) {  // the context is freed on failure
        code = opened;
        return nullptr;
    }
    // Ownership of the context passes to the returned handle.
    return MediaInputPtr(raw);
}

}  // namespace brivel
