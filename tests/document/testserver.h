// A tiny HTTP server on 127.0.0.1 for the download tests: it answers every connection with
// one scripted reply and records the requests. Nothing leaves the machine.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TTestHttpServer {
 public:
  // Reply: the raw bytes sent back. Hang: after sending, keep the connection open until the
  // client goes or the server stops (a transfer that never ends).
  explicit TTestHttpServer(std::string Reply, bool Hang = false) : reply_(std::move(Reply)), hang_(Hang) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~TTestHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& Path = "/check") const {
    return "http://127.0.0.1:" + std::to_string(port_) + Path;
  }
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // Set once the reply of a hanging connection went out.
  bool ReplySent() const { return sent_; }

  static std::string Ok(const std::string& Body, const std::string& Type = "text/plain") {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + Type + "\r\nContent-Length: " + std::to_string(Body.size()) +
           "\r\nConnection: close\r\n\r\n" + Body;
  }
  static std::string Status(int Code, const std::string& Body) {
    return "HTTP/1.1 " + std::to_string(Code) + " X\r\nContent-Length: " + std::to_string(Body.size()) +
           "\r\nConnection: close\r\n\r\n" + Body;
  }

 private:
  bool Wait(int Fd, short Events, int Ms) const {
    pollfd p{Fd, Events, 0};
    return ::poll(&p, 1, Ms) > 0;
  }

  void Run() {
    while (!stop_) {
      if (!Wait(fd_, POLLIN, 20)) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!stop_ && request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
        if (!Wait(c, POLLIN, 20)) continue;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      size_t off = 0;
      while (off < reply_.size()) {
        const ssize_t n = ::send(c, reply_.data() + off, reply_.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      sent_ = true;
      if (hang_)
        while (!stop_) {
          // Ends when the client hangs up.
          if (Wait(c, POLLIN, 20) && ::recv(c, buf, sizeof buf, 0) <= 0) break;
        }
      ::close(c);
    }
  }

  std::string reply_;
  bool hang_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> sent_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};
