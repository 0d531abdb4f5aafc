#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vesk {

// The run-time error numbers the program raises. The automation server
// hands `number` and `description` to its client as a failed call; the
// desktop shows the description after its own fixed text.
namespace ErrorNumber {
inline constexpr int Overflow = 6;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int DivisionByZero = 11;
inline constexpr int InvalidPropertyValue = 6000;
} // namespace ErrorNumber

// A run-time error raised to the caller, with the number, source and
// description of the failed operation (what() is the description).
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, std::string source, std::string description)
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

    int number;
    std::string source;
    std::string description;
};

} // namespace vesk
