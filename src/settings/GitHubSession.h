#pragma once

class QNetworkAccessManager;

namespace quillmar {

// The one network session of the GitHub sign-in and token requests, living on
// the main thread for the rest of the process.
class GitHubSession {
public:
    GitHubSession() = delete;
    static QNetworkAccessManager& shared();
};

} // namespace quillmar
