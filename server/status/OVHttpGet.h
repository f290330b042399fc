// The status thread's outgoing GET requests (external-IP echo page, update page) over libcurl.
// Short time-outs, a cap on the answer's size, http/https only, and a stop that aborts a request at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>

struct TOVHttpGetOptions {
  std::chrono::milliseconds connectTimeout{3000};
  std::chrono::milliseconds totalTimeout{10000};
  std::size_t maxBodyBytes = 1024 * 1024;
};

// GETs url into body. True only for a complete answer with status 200. A stop request on `stop` ends
// a running request within a few milliseconds (false). Never throws.
bool OVHttpGet(const std::string& url, std::string& body, std::stop_token stop, const TOVHttpGetOptions& options = {});
