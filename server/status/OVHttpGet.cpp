#include "server/status/OVHttpGet.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* body;
  std::size_t limit;
  bool tooLarge = false;
};

std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (sink->body->size() + n > sink->limit) {
    sink->tooLarge = true;
    return 0;  // makes libcurl end the transfer with an error
  }
  sink->body->append(data, n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

}  // namespace

bool OVHttpGet(const std::string& url, std::string& body, std::stop_token stop, const TOVHttpGetOptions& options) {
  body.clear();
  if (url.empty() || stop.stop_requested()) return false;
  GlobalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return false;

  Sink sink{&body, options.maxBodyBytes};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
  curl_easy_setopt(e, CURLOPT_USERAGENT, "OVCloudService");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return false;

  // The stop callback wakes the poll below; the loop then sees the stop and drops the transfer.
  CURLM* m = multi.get();
  std::stop_callback wake(stop, [m] { curl_multi_wakeup(m); });
  bool done = false;
  CURLcode result = CURLE_OK;
  while (!done) {
    if (stop.stop_requested()) break;
    int running = 0;
    if (curl_multi_perform(m, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        done = true;
        result = message->data.result;
      }
    }
    if (done || running == 0) break;
    if (curl_multi_poll(m, nullptr, 0, 250, nullptr) != CURLM_OK) break;
  }
  curl_multi_remove_handle(m, e);
  if (!done || result != CURLE_OK || sink.tooLarge) return false;
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  return status == 200;
}
