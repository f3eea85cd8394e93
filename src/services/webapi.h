#pragma once

#include <QString>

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
    // request). Empty when no address is set, the request failed (the client
    // has posted why) or the answer has no string "version" (posts that the
    // check failed and logs the answer).
    QString latestVersion();

private:
    WebApi() = default;
};
