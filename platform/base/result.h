#pragma once
// Results of operations that can fail: a value or an error message.
//
//   base::Result<base::Value::Data> r = base::files::readFile(path);
//   if (!r) { base::log::warning(r.error()); return; }
//   use(*r);
//
//   base::Status writeIt() {
//       if (bad) return base::Error("the folder is read-only");
//       return {};                                         // success
//   }
//
// An Error converts to a Result of any type, so one `return base::Error(...)` serves every function.
// Messages are whole sentences for people ("cannot open /a/b: No such file or directory"), logged or
// shown as they are.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace base {

// An error message. Explicit, so that a string is never taken for an error by accident.
struct Error {
    explicit Error(std::string text) : message(std::move(text)) {}
    std::string message;
};

template <class T>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The value, or `fallback` when this is an error.
    T valueOr(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }

    // The error message; empty when ok().
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(v_).message;
    }

private:
    std::variant<T, Error> v_;
};

// Success or an error message, for operations that give nothing back.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace base
