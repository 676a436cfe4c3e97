#pragma once
// Owned C streams: a file from fopen() closed with fclose(), a pipe from
// popen() closed with pclose(), once, when the handle goes out of scope. An
// owner that must know whether the close succeeded (buffered writes are
// flushed by it) closes the released stream itself.

#include <cstdio>
#include <memory>

namespace brivel {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

struct PipeClose {
    void operator()(std::FILE* pipe) const { ::pclose(pipe); }
};
using PipePtr = std::unique_ptr<std::FILE, PipeClose>;

}  // namespace brivel
