#pragma once
// The one way a media file of a project package is opened for FFmpeg.
//
// A package may come from anywhere, so a chunk is opened only when it is a
// regular file (a FIFO or a device never stalls the reader), through the
// "file" protocol alone (the "file:" prefix keeps a name such as "http:x" or
// "concat:a|b" a plain file) and only by the demuxers of real containers: no
// playlist or concat list makes FFmpeg read the files it names.

#include "EditModel/MediaTrackRole.h"
#include "Foundation/FfmpegHandles.h"

#include <filesystem>

namespace brivel {

using MediaInputPtr = FormatInputPtr;

struct PackageMedia {
    enum class Containers {
        movies = 1,  // the containers chunks are written in: MP4/MOV/M4A, Matroska/WebM
        sound,       // those and the audio files a microphone track may hold (MP3, WAV, AAC, FLAC, Ogg, CAF)
    };

    // The containers a chunk of a track of `role` is read from, by every reader alike:
    // the movie containers for pictures, and the sound files too for sound.
    static Containers forRole(MediaTrackRole role) {
        return role == MediaTrackRole::microphone || role == MediaTrackRole::systemAudio ? Containers::sound
                                                                                           : Containers::movies;
    }

    // Opens `file` for reading; its stream headers are not probed. Null when it
    // cannot be opened: `error`, when given, then holds FFmpeg's error code,
    // AVERROR(EINVAL) for anything that is not a regular file.
    static MediaInputPtr open(const std::filesystem::path& file, Containers containers, int* error = nullptr);
};

}  // namespace brivel
