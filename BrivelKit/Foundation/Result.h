/*
 * Result holds either a value or an error in one variant, and fail() wraps an error so that a
 * function can return either form implicitly; the void form keeps only a flag and the error.
 */
#pragma once
// A small result type for use inside a module (g++ 12 has no std::expected).

#include <cassert>
#include <utility>
#include <variant>

namespace brivel {

template <class E>
struct Failure {
    E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : storage(std::in_place_index<0>, std::move(value)) {}
    // Failure<E> is taken by exact type and no conversion exists between Failure types, so the
    // argument given to fail() must decay to E itself.
    Result(Failure<E> failure) : storage(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return storage.index() == 0; }
    explicit operator bool() const { return ok(); }
    // With assertions off, std::get on the wrong alternative throws std::bad_variant_access
    // instead.
    T& value() { assert(ok()); return std::get<0>(storage); }
    const T& value() const { assert(ok()); return std::get<0>(storage); }
    const E& error() const { assert(!ok()); return std::get<1>(storage); }

private:
    std::variant<T, E> storage;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(Failure<E> failure) : failed(true), err(std::move(failure.error)) {}

    bool ok() const { return !failed; }
    explicit operator bool() const { return ok(); }
    const E& error() const { assert(failed); return err; }

private:
    bool failed = false;
    // Default-initialized for the success case, so E must be default-constructible.
    E err{};
};

}  // namespace brivel
