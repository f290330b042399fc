// The TLS connection's file answers, compiled beside the rest of it (HttpTlsSession.cpp).
#include "platform/web/HttpSessionFile.h"
#include "platform/web/HttpTlsSession.h"

namespace platform::web {

template bool Session<TlsSession>::SendFile(WebResponse& answer, std::unique_ptr<PendingAnswer>& pending);

}  // namespace platform::web
