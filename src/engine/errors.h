#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace nivora {

// Base of every failure Nivora raises itself. what() is the English message
// that logs show and that screens map to a localized text.
class NivoraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Invalid input to a call. argumentName() names the offending argument when
// one is named ("levels", "level factor"), otherwise it is empty.
class ArgumentError : public NivoraError {
public:
    explicit ArgumentError(const std::string &message, std::string argumentName = {})
        : NivoraError(message), m_argumentName(std::move(argumentName)) {}
    const std::string &argumentName() const noexcept { return m_argumentName; }

private:
    std::string m_argumentName;
};

// A call made in a state that does not allow it.
class StateError : public NivoraError {
public:
    using NivoraError::NivoraError;
};

// Malformed content: a document that breaks the rules of its format.
class FormatError : public NivoraError {
public:
    using NivoraError::NivoraError;
};

// A JSON member that is missing or of the wrong JSON type. The message names
// the member.
class JsonTypeError : public FormatError {
public:
    using FormatError::FormatError;
};

// Work that did not finish within its limit. The message may be empty when
// the limit has no wording of its own.
class TimeoutError : public NivoraError {
public:
    TimeoutError(const std::string &message, std::chrono::milliseconds duration)
        : NivoraError(message), m_duration(duration) {}
    std::chrono::milliseconds duration() const noexcept { return m_duration; }

private:
    std::chrono::milliseconds m_duration;
};

// An operation that this object does not offer.
class UnsupportedOperationError : public NivoraError {
public:
    using NivoraError::NivoraError;
};

} // namespace nivora
