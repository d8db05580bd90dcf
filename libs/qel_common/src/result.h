/*
 * Holds the outcome of an operation as either a value or an error, so callers test it before they
 * read it. The general template keeps one of the two in a variant, index 0 for the value and 1 for
 * the error, while the void form keeps an error beside a flag. Functions build one by returning a
 * plain value or make_error(...), which the converting constructors accept. Both forms are
 * nodiscard, so compilers warn when a returned outcome is ignored.
 */
#pragma once

// Result<T>: a value or an error with a kind and the short English text users and logs see.
// Operations that can fail return it; exceptions never cross a module boundary.

#include <cassert>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace qel_common {

// Append only: later modules add the kinds their errors need.
enum class ErrorKind
{
    InvalidInput,
    InvalidData,
    WriteZero,
    TimedOut,
    UnexpectedEof,
    Other,
    ConnectionRefused,
    ConnectionReset,
    BrokenPipe,
    NotConnected,
    PermissionDenied,
    NotFound,
    AlreadyExists,
    AddrInUse,
};

std::string_view to_string(ErrorKind kind);

struct Error
{
    ErrorKind kind = ErrorKind::Other;
    std::string text;

    bool operator==(const Error&) const = default;
};

inline Error make_error(ErrorKind kind, std::string text)
{
    return Error{kind, std::move(text)};
}

template <class T, class E = Error>
class [[nodiscard]] Result
{
public:
    using value_type = T;
    using error_type = E;

    Result()
        requires std::is_default_constructible_v<T>
        : storage_(std::in_place_index<0>)
    {}
    // Takes anything T can be built from, except two types. Excluding Result leaves copies and
    // moves to their own constructors; excluding E sends an error to the constructor below even
    // when T could be built from it.
    template <class U = T>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
                 !std::is_same_v<std::remove_cvref_t<U>, E>)
    Result(U&& value)
        : storage_(std::in_place_index<0>, std::forward<U>(value))
    {}
    Result(E error)
        : storage_(std::in_place_index<1>, std::move(error))
    {}

    bool has_value() const { return storage_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() &
    {
        // The caller must already know that a value is held: the assert vanishes under NDEBUG, and
        // get_if gives null when the variant holds the error.
        assert(has_value());
        return *std::get_if<0>(&storage_);
    }
    const T& value() const&
    {
        assert(has_value());
        return *std::get_if<0>(&storage_);
    }
    T&& value() &&
    {
        assert(has_value());
        return std::move(*std::get_if<0>(&storage_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <class U>
    T value_or(U&& fallback) const&
    {
        // The fallback is converted to T only on failure; on success the held value is copied out.
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    const E& error() const&
    {
        assert(!has_value());
        return *std::get_if<1>(&storage_);
    }
    E&& error() &&
    {
        assert(!has_value());
        return std::move(*std::get_if<1>(&storage_));
    }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, E> storage_;
};

template <class E>
class [[nodiscard]] Result<void, E>
{
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    Result(E error)
        : error_(std::move(error))
        , failed_(true)
    {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }

    const E& error() const&
    {
        assert(failed_);
        return error_;
    }
    E&& error() &&
    {
        assert(failed_);
        return std::move(error_);
    }

    bool operator==(const Result&) const = default;

private:
    // Present on success too, so E must be default-constructible. Two default-built successes
    // compare equal because both hold E{}.
    E error_{};
    bool failed_ = false;
};

} // namespace qel_common
