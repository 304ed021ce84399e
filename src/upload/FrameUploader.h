#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

namespace tvn {

// Sends a file's bytes to a server with libcurl. The server is a host name
// (FTP) or a URL whose scheme picks the protocol: ftp://, ftps://, sftp://,
// http:// or https:// (HTTP uploads with PUT). The file lands at
// <server>/<path>/<fileName>; missing FTP folders are created. A port of 0 or
// less keeps the protocol's default; one above 65535 is refused. Success means
// the server confirmed the transfer (FTP 226, HTTP 2xx, SFTP done).
//
// Time-outs: connectTimeoutSeconds for reaching the server (name, TCP, TLS or
// SSH handshake, the FTP greeting), and idleTimeoutSeconds for a transfer in
// which nothing moves (a server that accepts and never answers); a slow upload
// that keeps moving is not cut. upload() blocks its thread: UploadWorker runs
// it off the UI thread. A cancel flag, when given, is looked at every 50 ms.
//
// Credentials never appear in lastError() or any log: the password handed in
// goes to libcurl apart from the URL, and one written into the server URL
// (ftp://user:pass@host) is taken out of every URL and message, as typed and
// percent-encoded.
//
// libcurl's global initialisation is not thread-safe, so it is not done here
// on first use: MediaRuntime::initialise() calls initialiseLibrary() once,
// before other threads run. Until then an upload fails and says so.
class FrameUploader {
public:
    // curl_global_init; false when libcurl could not be initialised. Called once, by MediaRuntime.
    static bool initialiseLibrary();

    bool upload(const QByteArray& data, const QString& server, const QString& user, const QString& password,
                const QString& path, const QString& fileName, int32_t port, const std::atomic<bool>* cancel = nullptr);
    // Why the last upload failed, for logs and the host; empty after a success.
    const QString& lastError() const { return lastError_; }
    // The URL an upload goes to (a password written into the server stays in it:
    // only for libcurl; see shownUrl).
    static QString targetUrl(const QString& server, const QString& path, const QString& fileName);
    // A URL as it may be shown: the password of its user part replaced by "***".
    static QString shownUrl(const QString& url);

    static constexpr int kDefaultConnectTimeoutSeconds = 10;
    static constexpr int kDefaultIdleTimeoutSeconds = 10;
    int connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
    int idleTimeoutSeconds = kDefaultIdleTimeoutSeconds;

private:
    QString lastError_;
};

}  // namespace tvn
