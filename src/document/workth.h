// The download worker: one HTTP GET into a file on a thread of its own, the proxy settings
// and the program's link record.
#pragma once
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QThread;

struct TProxy {
  bool Flag = false;  // set at start-up and carried along; nothing reads it
  bool Enabled = false;
  std::string Host;
  std::string Port;  // decimal text
  bool Authenticate = false;
  std::string User;
  std::string Password;  // never logged or shown
};

struct TWorkInfo {
  std::string URL;
  std::string FileName;  // receives the body
  TProxy Proxy;
};

struct TService {
  std::string HomeLink;
  std::string CommentsLink;
  std::string MessageText;
  std::string MessageLink;
  std::string DownloadLink;
  std::string DevelopLink;
  std::string LastShown;  // the day the announcements were last shown (short date text)
};

extern TProxy Proxy;
extern TService Service;

// The largest answer the worker keeps; a longer one is a failed download.
constexpr int64_t kMaxDownloadBytes = 1 << 20;

enum class TThreadPriority { Lower, Normal };

// Created suspended: fill Info (and the events), then Start. The thread never calls back into
// the main thread directly; it posts its end to this object, which lives on the main thread,
// so the main thread can stop and wait for it at any time without a deadlock.
class TWorkTh : public QObject {
 public:
  explicit TWorkTh(QObject* Parent = nullptr);
  // Stops the thread and waits for it; no event runs any more.
  ~TWorkTh() override;
  TWorkTh(const TWorkTh&) = delete;
  TWorkTh& operator=(const TWorkTh&) = delete;

  // The download ended well: no error, status 200 and a non-empty file.
  std::atomic<bool> Success{false};
  // A request is under way.
  std::atomic<bool> Busy{false};
  // What to fetch; not changed once started.
  TWorkInfo Info;

  // Main thread, once, after the file is closed (or deleted): also after a stop, but not when
  // the thread was told to stop before it began.
  std::function<void(TWorkTh&)> OnDone;
  // Main thread, after OnDone, when the thread has ended by itself.
  std::function<void(TWorkTh&)> OnTerminate;
  // Deleted (later, on the main thread) once OnTerminate has run.
  bool FreeOnTerminate = false;

  void Start(TThreadPriority Priority = TThreadPriority::Normal);
  void SetPriority(TThreadPriority Priority);
  // The stop request; the transfer is aborted at the next check (every 10 ms).
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Waits for the thread to end, then runs OnDone if the thread asked for it and it has not
  // run yet. Main thread only.
  void WaitFor();
  bool Finished() const;

 protected:
  // The thread body.
  virtual void Execute();

 private:
  void ThreadEnded();  // main thread
  void RunDone();

  std::unique_ptr<QThread> thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> doneWanted_{false};
  bool doneRun_ = false;
};

// The rules for a proxy-server text such as "http=proxy1:8080;ftp=proxy2:21": Host and Port
// of Protocol's entry. An empty text empties both; a text without an entry for the protocol
// (a plain "host:port" too) leaves both as they were.
void ParseProxyServer(const std::string& Text, const std::string& Protocol, std::string& Host, std::string& Port);

// The system's proxy settings as this platform keeps them: the environment variables
// <protocol>_proxy (or <PROTOCOL>_PROXY) for http, https and ftp, each "[scheme://][user[:pass]@]host[:port][/]".
struct TProxySettings {
  bool Found = false;   // any of them is set
  bool Enabled = false; // any of them names a host
  std::string Server;   // "http=host:port;https=host:port;..." (credentials left out)
};
// Reads the settings through Getenv (nullptr: the process environment).
TProxySettings ReadProxySettings(const std::function<const char*(const char*)>& Getenv = nullptr);
// The "host:port" of one proxy variable's value; empty when it names no host.
std::string ProxyHostPort(const std::string& Value);

// The system proxy for Protocol: true when the proxy switch is on. Host and Port as
// ParseProxyServer gives them; both stay when no settings exist.
bool GetIEProxy(const std::string& Protocol, std::string& Host, std::string& Port);
