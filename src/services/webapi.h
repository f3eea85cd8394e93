#pragma once

#include <QString>

#include <atomic>

class NetworkClient;

// The program's own web service (update check, extension hub document).
//
// Its base address is the setting "network/webApiUrl" (for example
// "https://host.example/api"); the program has no built-in host. While the
// setting is empty every request is skipped quietly.
class WebApi
{
public:
    static constexpr const char* baseUrlKey = "network/webApiUrl";

    // Created on first use from any thread; never destroyed.
    static WebApi* instance();

    // The configured base address without a trailing "/"; empty when none is
    // set or when it is not an http or https address (logged as a warning).
    QString baseUrl() const;

    // The update check: the "version" string of the service's "/version"
    // answer. Blocks the calling thread (500 ms pause first, then the
    // request). Empty when no address is set, the request failed
    // (reportFailure has said why) or the answer has no string "version" (posts that the
    // check failed and logs the answer).
    QString latestVersion();

    // A request to the service (`what`: the update check, the hub listing)
    // that `client` made and that failed. The service's own refusal (a
    // "message" in its answer) is posted as it came. A service that could not
    // be reached, or answered with an HTTP error, is posted once per run of
    // the program, whichever request met it first: which address failed and
    // why, and that the program works without it; each later failure is
    // only logged. Any thread.
    void reportFailure(const QString& what, const NetworkClient& client);
    // The words of that one notice.
    static QString unreachableText(const QString& base, const NetworkClient& client);
    // Forgets that the notice was posted (a new start-up, tests).
    void forgetUnreachable();

private:
    WebApi() = default;
    std::atomic<bool> m_unreachablePosted{false};
};
