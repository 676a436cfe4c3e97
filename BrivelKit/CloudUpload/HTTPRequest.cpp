/*
 * Looks up and sets fields in the request's ordered header list, matching names by their exact
 * bytes.
 */
#include "CloudUpload/HTTPRequest.h"

namespace brivel {

std::optional<QByteArray> HTTPRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return std::nullopt;
}

void HTTPRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& field : headers) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    // A new name goes at the end, so fields keep the order in which they were first set.
    headers.append({name, value});
}

}  // namespace brivel
