#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

namespace quillmar {

// Where the GitHub sign-in and the Copilot token exchange go. Each value is a
// user default whose default is GitHub's own; an empty value switches the
// feature that needs it off. Read afresh at every use.
struct GitHubEndpoints {
    static inline const QString webHostKey = QStringLiteral("github_web_host");
    static inline const QString apiHostKey = QStringLiteral("github_api_host");
    static inline const QString clientIDKey = QStringLiteral("github_copilot_client_id");

    static inline const QString defaultWebHost = QStringLiteral("https://github.com");
    static inline const QString defaultAPIHost = QStringLiteral("https://api.github.com");
    // GitHub's OAuth app client id prefix "Iv1." and the app's 16 hex digits.
    static inline const QString defaultClientID = QStringLiteral("Iv1.9d3f7c21e0a6b845");

    // Every GitHub request gives up after this long.
    static constexpr std::chrono::milliseconds requestTimeout{60'000};

    static QString webHost();
    static QString apiHost();
    static QString clientID();

    // path on host, when host is an absolute address that may carry a
    // credential: https anywhere, plain http only to this machine (a GitHub
    // token must never cross the network unencrypted). None for an empty
    // (switched off) or unsuitable host.
    static std::optional<QUrl> secureURL(const QString& host, const QString& path);
};

} // namespace quillmar
