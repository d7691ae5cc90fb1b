#pragma once

#include <atomic>

#include "engine/errors.h"

namespace nivora {

// Work that stopped because its owner asked it to; nobody waits for its
// result any more.
class CancelledError : public NivoraError {
public:
    CancelledError() : NivoraError("The work was cancelled.") {}
};

// A request to stop, set by the owner of a job on one thread and read by the
// job on another. Long work checks it between its steps.
class Cancellation {
public:
    void request() noexcept
    {
        m_requested.store(true);
        m_requested.notify_all();
    }
    bool requested() const noexcept { return m_requested.load(); }
    // Fails with CancelledError once the stop was requested.
    void check() const
    {
        if (requested())
            throw CancelledError();
    }
    // Blocks the calling thread until the stop is requested.
    void wait() const noexcept { m_requested.wait(false); }

private:
    std::atomic<bool> m_requested = false;
};

} // namespace nivora
