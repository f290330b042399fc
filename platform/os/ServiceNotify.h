// The service side of the readiness protocol that systemd (Type=notify) and our supervisor share:
// a datagram with "READY=1" to the socket named in $NOTIFY_SOCKET ("@..." is the abstract namespace).
#pragma once

#include <string>

namespace platform::os {

// Sends the state text; false when $NOTIFY_SOCKET is unset or the send failed. Never throws.
bool NotifyServiceManager(const std::string& state);
inline bool NotifyReady() { return NotifyServiceManager("READY=1"); }
inline bool NotifyStopping() { return NotifyServiceManager("STOPPING=1"); }

}  // namespace platform::os
