#pragma once
// How many processors this process's work may spread over.

namespace brivel {

// The processors the calling thread may run on, at least 1: fewer than the machine has when
// the process is confined to some of them (taskset, a container's share of the machine, a test
// given its share of the cores). Pools of worker threads and the threads of the codecs are
// sized from it, never from the machine's count.
int usableProcessors();

}  // namespace brivel
