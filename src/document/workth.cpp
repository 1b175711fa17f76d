#include "document/workth.h"

#include <curl/curl.h>

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "document/literals.h"
#include "document/strcodec.h"
#include "document/thsrvc.h"

TProxy Proxy;
TService Service;

namespace {

std::string Lower(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return S;
}

std::string Upper(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return S;
}

std::string Trim(const std::string& S) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
  return S.substr(b, e - b);
}

// Where the body goes: the file is made when the first byte of a 200 answer arrives, so a
// failed request leaves nothing behind to begin with.
struct TSink {
  CURL* Easy = nullptr;
  const std::string* FileName = nullptr;
  FILE* File = nullptr;
  int64_t Bytes = 0;

  void Close() {
    if (File) std::fclose(File);
    File = nullptr;
  }
};

size_t WriteBody(char* Data, size_t Size, size_t Count, void* User) {
  auto& sink = *static_cast<TSink*>(User);
  const size_t len = Size * Count;
  long status = 0;
  curl_easy_getinfo(sink.Easy, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return len;  // the body of any other answer is of no use
  if (sink.Bytes + static_cast<int64_t>(len) > kMaxDownloadBytes) return 0;  // ends the transfer with an error
  if (!sink.File) {
    sink.File = std::fopen(sink.FileName->c_str(), "wbe");
    if (!sink.File) return 0;
  }
  if (len > 0 && std::fwrite(Data, 1, len, sink.File) != len) return 0;
  sink.Bytes += static_cast<int64_t>(len);
  return len;
}

void InitCurlOnce() {
  static std::once_flag once;
  // Not thread-safe itself: done on the creating (main) thread before any worker runs.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QThread::Priority QtPriority(TThreadPriority P) {
  return P == TThreadPriority::Lower ? QThread::LowPriority : QThread::NormalPriority;
}

}  // namespace

// ---- the worker ---------------------------------------------------------------------------------

TWorkTh::TWorkTh(QObject* Parent) : QObject(Parent) { InitCurlOnce(); }

TWorkTh::~TWorkTh() {
  terminated_ = true;
  // Posted events for this object go with it, so nothing runs after this.
  if (thread_) thread_->wait();
}

void TWorkTh::Start(TThreadPriority Priority) {
  if (thread_) return;
  thread_.reset(QThread::create([this] {
    try {
      Execute();
    } catch (...) {
      // Nothing may escape a thread; a failed download is silent anyway.
      Success = false;
      Busy = false;
    }
    // The main thread takes it from here; this object lives there.
    QMetaObject::invokeMethod(this, [this] { ThreadEnded(); }, Qt::QueuedConnection);
  }));
  thread_->start(QtPriority(Priority));
}

void TWorkTh::SetPriority(TThreadPriority Priority) {
  if (thread_ && thread_->isRunning()) thread_->setPriority(QtPriority(Priority));
}

bool TWorkTh::Finished() const { return !thread_ || thread_->isFinished(); }

void TWorkTh::WaitFor() {
  if (thread_) thread_->wait();
  RunDone();
}

void TWorkTh::RunDone() {
  if (!doneWanted_ || doneRun_) return;
  doneRun_ = true;
  if (OnDone) OnDone(*this);
}

void TWorkTh::ThreadEnded() {
  if (thread_) thread_->wait();  // the body has returned; this only joins
  RunDone();
  if (auto terminate = OnTerminate) terminate(*this);
  if (FreeOnTerminate) deleteLater();
}

void TWorkTh::Execute() {
  if (terminated_) return;
  Success = false;
  Busy = true;
  doneWanted_ = true;

  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  TSink sink;
  sink.Easy = easy;
  sink.FileName = &Info.FileName;

  bool started = false;
  if (multi && easy) {
    const TProxy& p = Info.Proxy;
    if (p.Enabled) {
      curl_easy_setopt(easy, CURLOPT_PROXY, p.Host.c_str());
      char* end = nullptr;
      const long port = std::strtol(p.Port.c_str(), &end, 10);
      if (!p.Port.empty() && *end == '\0' && port > 0 && port < 65536) curl_easy_setopt(easy, CURLOPT_PROXYPORT, port);
      // Empty credentials would still be sent as an authorization.
      if (p.Authenticate && !p.User.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, p.User.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, p.Password.c_str());
      }
    } else {
      curl_easy_setopt(easy, CURLOPT_PROXY, "");  // no proxy, not even one from the environment
    }
    curl_easy_setopt(easy, CURLOPT_URL, Info.URL.c_str());
    const std::string agent = DecodeStr(kLitUserAgent);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    const std::string from = "From: " + DecodeStr(kLitSender);
    headers = curl_slist_append(headers, from.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A server that never answers would otherwise keep the thread until the program closes.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    started = curl_multi_add_handle(multi, easy) == CURLM_OK;
  }
  // A request that could not start has no session to wait for.
  if (!started) Busy = false;

  while (Busy) {
    int running = 0;
    curl_multi_perform(multi, &running);
    bool done = false;
    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left))
      if (m->msg == CURLMSG_DONE) {
        done = true;
        result = m->data.result;
      }
    if (done || running == 0) {
      if (!done) result = CURLE_RECV_ERROR;
      sink.Close();
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      if (result == CURLE_OK && status == 200 && FileExists(Info.FileName) && GetFileSizeOf(Info.FileName) > 0)
        Success = true;
      Busy = false;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 10, nullptr);
    if (terminated_) {
      if (Busy) {
        sink.Close();
        Busy = false;
      }
      Success = false;
      break;
    }
  }

  sink.Close();
  if (multi && easy && started) curl_multi_remove_handle(multi, easy);
  if (easy) curl_easy_cleanup(easy);
  if (multi) curl_multi_cleanup(multi);
  curl_slist_free_all(headers);

  if (!Success && FileExists(Info.FileName)) std::remove(Info.FileName.c_str());
}

// ---- proxy settings ----------------------------------------------------------------------------

void ParseProxyServer(const std::string& Text, const std::string& Protocol, std::string& Host, std::string& Port) {
  if (Text.empty()) {
    Host.clear();
    Port.clear();
    return;
  }
  std::string t = Lower(Text);
  const std::string key = Lower(Protocol) + "=";
  const size_t at = t.find(key);
  if (at == std::string::npos) return;
  t.erase(0, at + key.size());
  const size_t colon = t.find(':');
  if (colon == std::string::npos) {
    Host.clear();
  } else {
    Host = t.substr(0, colon);
    t.erase(0, colon + 1);
  }
  Port = t.substr(0, t.find(';'));
}

std::string ProxyHostPort(const std::string& Value) {
  std::string v = Trim(Value);
  std::string scheme;
  if (const size_t s = v.find("://"); s != std::string::npos) {
    scheme = Lower(v.substr(0, s));
    v.erase(0, s + 3);
  }
  v = v.substr(0, v.find_first_of("/?#"));
  // The credentials stay in the environment: they are never copied.
  if (const size_t at = v.rfind('@'); at != std::string::npos) v.erase(0, at + 1);
  // A bracketed IPv6 address does not fit the host:port rules of the settings text.
  if (v.empty() || v[0] == '[' || v.find_first_of("=; \t") != std::string::npos) return {};
  if (v.find(':') == std::string::npos) v += scheme == "https" ? ":443" : ":1080";  // libcurl's defaults
  if (v[0] == ':') return {};
  return v;
}

TProxySettings ReadProxySettings(const std::function<const char*(const char*)>& Getenv) {
  auto get = [&](const std::string& Name) -> const char* { return Getenv ? Getenv(Name.c_str()) : std::getenv(Name.c_str()); };
  TProxySettings s;
  for (const char* protocol : {"http", "https", "ftp"}) {
    const char* value = get(std::string(protocol) + "_proxy");
    if (!value) value = get(Upper(protocol) + "_PROXY");
    if (!value) continue;
    s.Found = true;
    const std::string hostPort = ProxyHostPort(value);
    if (hostPort.empty()) continue;
    s.Enabled = true;
    if (!s.Server.empty()) s.Server += ';';
    s.Server += std::string(protocol) + "=" + hostPort;
  }
  return s;
}

bool GetIEProxy(const std::string& Protocol, std::string& Host, std::string& Port) {
  const TProxySettings s = ReadProxySettings();
  if (!s.Found) return false;
  ParseProxyServer(s.Server, Protocol, Host, Port);
  return s.Enabled;
}
