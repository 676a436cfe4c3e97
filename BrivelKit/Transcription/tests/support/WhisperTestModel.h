#pragma once
// Writes a tiny but valid ggml Whisper model for tests and benchmarks.
//
// The real file format, full multilingual vocabulary (51865 tokens) and every
// tensor of a 1+1-layer model with 32-wide states, so the whole engine path
// runs: load, mel, encode, decode, timestamps. The weights are random except
// for a scripted decoder, whose next token depends only on the current one:
//   <|0.00|> w1 w2 <|2.00|> <|2.02|> w3 w4 <|4.00|> ... w7 w8 <|8.00|> <|8.02|> <|endoftext|>
// Every 30-s window therefore yields two-word segments every 2 s up to 8 s, and
// detection reports English. The words are the vocabulary's texts for those tokens.

#include <filesystem>
#include <string>
#include <vector>

namespace brivel::testing {

struct WhisperTestModel {
    // The words the scripted decoder speaks, in order.
    static std::vector<std::string> scriptedWords();
    // Writes the model (about 4.3 MB) to `file`; deterministic.
    static void write(const std::filesystem::path& file);
    // The same model speaking `words` (exactly 8, without blanks) in place of the standard ones.
    static void write(const std::filesystem::path& file, const std::vector<std::string>& words);
    // The same with a text context of `textContext` tokens in place of 64, tables sized to it.
    static void write(const std::filesystem::path& file, const std::vector<std::string>& words, int textContext);
};

}  // namespace brivel::testing
