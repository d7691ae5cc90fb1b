#pragma once

#include "state/controller/app_controller.h"

namespace nivora {

// What one operation of the controller changed, announced once when the
// operation ends: after its last write, or when a write fails, so that a
// failing write never leaves the screens showing a state the controller no
// longer has. Lives in the operation's frame; mark each part as soon as
// memory holds its new state.
class AppController::ChangeNotice {
public:
    explicit ChangeNotice(AppController &controller) : m_controller(controller) {}
    ~ChangeNotice()
    {
        if (m_parts)
            m_controller.notifyIfActive(m_parts);
    }
    ChangeNotice(const ChangeNotice &) = delete;
    ChangeNotice &operator=(const ChangeNotice &) = delete;

    void mark(ControllerChanges parts) { m_parts |= parts; }
    // Announces what was marked so far, for operations that must notify
    // before they wait (a busy flag that the screens show).
    void announce()
    {
        if (m_parts)
            m_controller.notifyIfActive(std::exchange(m_parts, {}));
    }

private:
    AppController &m_controller;
    ControllerChanges m_parts;
};

} // namespace nivora
