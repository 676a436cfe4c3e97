#pragma once
// How the process keeps the memory of full-size pictures for reuse.
//
// A full-HD picture is 8 MB. By default the C library hands a block that large straight back
// to the kernel when it is freed, and the next one is new memory that the kernel must fault
// in page by page: on a virtual machine that costs tens of milliseconds a picture, more than
// drawing it. Recording, opening the editor and playback each free such pictures and soon ask
// for more. keepForReuse() makes freed pictures stay in the process's heaps for the next
// picture to take; a thread's heap passes to a new thread once the old one has ended. (Fewer
// heaps shared by all threads would pass memory on sooner, but then a thread that gives way
// can hold a heap's lock while the interface waits for it.)
//
// keepForReuse() is called once, first thing in main(), before any thread is started.
//
// A thread's first pictures still come from memory new to the process: allocate() asks the
// kernel to back a picture-size block with large pages, so that it faults in a few pages of
// 2 MB instead of some two thousand of 4 KB (on a busy virtual machine, a tenth of the time).
//
// Better still is no new memory at all. A picture-size block released is kept, up to
// `keptBytes` of them, for the next allocate() of its size on any thread: the pictures of a
// take's end, of an editor closed or of a chunk's decoder are the next editor's, without a page
// fault or the kernel clearing a page. The heap could not do that: each thread takes its
// memory from a heap of its own, and a new thread seldom gets the heap its pictures were in.

#include <cstddef>

namespace brivel::PictureMemory {

// Blocks up to this size come from the heap (larger ones are mapped and unmapped on their own).
inline constexpr std::size_t heapBlockLimit = std::size_t{32} << 20;
// Free memory the heap keeps before it gives any back to the kernel.
inline constexpr std::size_t keptFreeMemory = std::size_t{256} << 20;
// Blocks of this size or more are picture-size: kept when released, up to keptBytes in all.
inline constexpr std::size_t keptFrom = std::size_t{1} << 20;
inline constexpr std::size_t keptBytes = std::size_t{96} << 20;

// True when the C library took every setting.
bool keepForReuse();

// Memory for one picture of `bytes`, aligned for any vector unit; blocks of a large page or
// more start on a large page. A kept block is handed out as it was released: its content is
// not cleared. Null when memory runs out. Freed by release() only. Any thread.
void* allocate(std::size_t bytes);
void release(void* memory);

// The bytes of released blocks kept for reuse.
std::size_t keptIdleBytes();

}  // namespace brivel::PictureMemory
