#pragma once

#include <string>

#include "engine/errors.h"

namespace nivora {

// A failure of the local database: its file could not be read or written,
// or it holds something this application cannot open.
class DatabaseError : public NivoraError {
public:
    enum Code {
        fileAccess = 1,
        invalidCodecSignature = 2, // the header names a content codec
        invalidContent = 3,
        inUse = 4, // another live process holds the file
    };

    DatabaseError(Code code, const std::string &message) : NivoraError(message), m_code(code) {}
    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

} // namespace nivora
