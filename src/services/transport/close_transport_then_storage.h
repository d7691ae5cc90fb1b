#pragma once

#include <exception>

#include <QCoroTask>

#include "services/transport/update_transport.h"

namespace nivora {

// Closes the transport, then the storage, even when the first fails; the
// first failure is raised once both have been asked to close.
template <typename Storage>
QCoro::Task<> closeTransportThenStorage(UpdateTransport &transport, Storage &storage)
{
    std::exception_ptr failure;
    try {
        transport.close();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await storage.close();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace nivora
