#pragma once
// Where decoders put their pictures.
//
// FFmpeg's own buffers are cleared as they are made, in memory new to the decoder: a full-HD
// picture is 3 MB of page faults and clearing, paid again by every decoder opened (each chunk
// file, each reader). Here a decoder's pictures are blocks of PictureMemory, kept there when
// let go: the pictures of the decoders before it, already faulted in and not cleared (a decoder
// reads only what it wrote). Any thread.

extern "C" {
struct AVCodecContext;
}

namespace brivel::DecodedPictureMemory {

// Makes `codec` (not yet opened) take its pictures from PictureMemory. A codec that cannot
// decode into memory of ours (pictures in a device's memory, palettes) keeps FFmpeg's own.
void use(AVCodecContext& codec);

}  // namespace brivel::DecodedPictureMemory
