// Test fixture: the front server of the rig (scripts/edge.sh), Debian's
// nginx as a TLS reverse proxy with gzip and keep-alive in front of a
// sandbox, with certificates made at test time. Each instance is an nginx
// of its own on free ports; the destructor stops it (and it stops by
// itself once this process is gone). Its access log tells connections,
// TLS session reuse and the bytes on the wire. One thread only.
#pragma once

#include <string>
#include <vector>

namespace sandbox_support {

class SandboxProcess;

class EdgeServer {
 public:
  // Which certificate the three servers show: one the test CA signed for
  // 127.0.0.1 and localhost; a self-signed one; the CA's, expired in 2020;
  // the CA's for another host; another CA's.
  enum class Certificate { Good, SelfSigned, Expired, WrongHost, Untrusted };

  // Empty when nginx and openssl are there (and the certificates could be
  // made); else why the edge tests must skip.
  static std::string unavailable();
  // The test CA's certificate (PEM), for settings::setCaFile().
  static std::string caFile();

  // Starts nginx in front of `sandbox`. Throws std::runtime_error when it
  // does not start.
  EdgeServer(const SandboxProcess& sandbox, Certificate certificate, bool gzip = true);
  ~EdgeServer();
  EdgeServer(const EdgeServer&) = delete;
  EdgeServer& operator=(const EdgeServer&) = delete;

  const std::string& procedureUrl() const { return procedureUrl_; }
  const std::string& apiUrl() const { return apiUrl_; }
  const std::string& webUrl() const { return webUrl_; }

  // One line of the access log.
  struct Request {
    long connection = 0;  // nginx's connection number
    long onConnection = 0;  // the how-many-th request on it
    bool sessionReused = false;  // the TLS handshake resumed a session
    std::string line;      // "GET /study HTTP/1.1"
    int status = 0;
    long bytesSent = 0;    // on the wire, head included
    long bodyBytes = 0;
    double gzipRatio = 0;  // 0 when not compressed
    int port = 0;
  };
  std::vector<Request> log() const;
  void clearLog() const;

 private:
  std::string dir_;
  std::string procedureUrl_, apiUrl_, webUrl_, log_;
};

}  // namespace sandbox_support
