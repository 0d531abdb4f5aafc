#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vesk {

// The run-time error numbers the program raises, each by its name. The
// automation library hands the number and the description to its client as
// a failed call (the client sees the number); the desktop shows the
// description after its own fixed text. The numbers are the clients' and
// never change.
enum class ErrorNumber : int {
    // A failure that a reader describes in words only and its caller turns
    // into its own answer: it never reaches a client.
    Described = 0,
    InvalidCall = 5, // "Invalid procedure call or argument"
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    DivisionByZero = 11,
    TypeMismatch = 13,
    UserInterrupt = 18, // a stop ended the call
    InternalError = 51,
    FileNotFound = 53,
    DiskFull = 61,
    InputPastEnd = 62, // "Input past end of file"
    PermissionDenied = 70,
    PathFileAccess = 75, // "Path/File access error"
    PathNotFound = 76,
    InvalidPropertyValue = 380,
    // The regression class's refused degree (RegressionObject::SetDegree).
    InvalidDegree = 6000,
};

// A run-time error raised to the caller, with the number, source and
// description of the failed operation (what() is the description).
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(ErrorNumber number, std::string source, std::string description)
        : std::runtime_error(description), number(number), source(std::move(source)),
          description(std::move(description)) {}

    // The standard errors, with their usual descriptions.
    static RuntimeError Overflow(std::string source) {
        return {ErrorNumber::Overflow, std::move(source), "Overflow"};
    }
    static RuntimeError SubscriptOutOfRange(std::string source) {
        return {ErrorNumber::SubscriptOutOfRange, std::move(source), "Subscript out of range"};
    }
    static RuntimeError DivisionByZero(std::string source) {
        return {ErrorNumber::DivisionByZero, std::move(source), "Division by zero"};
    }
    static RuntimeError TypeMismatch(std::string source) {
        return {ErrorNumber::TypeMismatch, std::move(source), "Type mismatch"};
    }

    ErrorNumber number;
    std::string source;
    std::string description;
};

// The number as a client receives it.
constexpr int ClientNumber(ErrorNumber n) {
    return static_cast<int>(n);
}

} // namespace vesk
