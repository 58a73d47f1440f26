// ISafeMessageEvent: the receiver of the messages CSafeMessageHelper relays.
#pragma once

#include <cstdint>

class ISafeMessageEvent {
public:
    // teardown is 1 when the relay delivers its last messages while it is
    // being destroyed, else 0.
    virtual void OnSafeMessage(int32_t teardown, int32_t id, int32_t data,
                               int32_t value) = 0;

protected:
    ~ISafeMessageEvent() = default;
};
