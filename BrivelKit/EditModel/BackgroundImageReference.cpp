/*
 * Turns a stored background reference into a local path or nothing. resolve trims the text and
 * treats a leading "/" as an absolute path. Text that starts with a URL scheme counts as a URL,
 * and only a file URL gives a path. Anything else goes to PackagePath::resolve as a package path.
 * A file URL is cut at its query or fragment, checked for a local host and percent-decoded, then
 * passes the same absolute-path check as a plain path.
 */
#include "BackgroundImageReference.h"

#include "PackagePath.h"

#include <cctype>
#include <string_view>

namespace brivel {

namespace fs = std::filesystem;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The scheme of a URL ("file" of "file:///a"), or no value when the text does not
// begin with one: a letter, then letters, digits, "+", "-" or ".", then ":".
std::optional<std::string> scheme(std::string_view text) {
    // A text such as "c:/x" counts as the scheme "c" and so resolves to nothing.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':') {
            std::string out(text.substr(0, i));
            for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return out;
        }
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    // Text with no ":" is not a URL and is later treated as a package path.
    return std::nullopt;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A "%" without two hexadecimal digits after it fails the whole decode, e.g. "a%2" or
        // "%zz".
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        // Decoding can produce any byte. A NUL from "%00" is rejected afterwards by absoluteLocal.
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// An absolute local path, normalized lexically ("." and ".." removed).
std::optional<fs::path> absoluteLocal(std::string_view path) {
    // Relative paths and embedded NUL characters give nothing.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
    return fs::path(std::string(path)).lexically_normal();
}

// "file:///a/b.png", "file://localhost/a/b.png" or "file:/a/b.png" -> "/a/b.png".
// A file URL naming another host is a network share: nothing.
std::optional<fs::path> fileUrlPath(std::string_view url) {
    // resolve only calls this after scheme found a ":", so the search always succeeds.
    std::string_view rest = url.substr(url.find(':') + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // Only an empty host or "localhost" names this machine.
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    // Decoding comes after the query is cut, so "%3F" stays a literal "?" in the file name.
    const std::optional<std::string> decoded = percentDecoded(rest);
    if (!decoded) return std::nullopt;
    return absoluteLocal(*decoded);
}

}  // namespace

std::optional<fs::path> BackgroundImageReference::resolve(const std::optional<std::string>& reference,
                                                          const fs::path& projectDirectory) {
    if (!reference) return std::nullopt;
    const std::string_view text = trimmed(*reference);
    if (text.empty()) return std::nullopt;
    if (text.front() == '/') return absoluteLocal(text);
    if (const std::optional<std::string> s = scheme(text)) {
        if (*s == "file") return fileUrlPath(text);
        return std::nullopt;
    }
    return PackagePath::resolve(projectDirectory, std::string(text));
}

}  // namespace brivel
