// Credentials for repositories, matched to a URL by its host: the
// COURSIER_CREDENTIALS variable (inline "host(realm) user:password" lines, or
// the path of a properties file), else <config dir>/credentials.properties.
// A URL whose repository string carries no password gets the matching entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resolver/repository.h"

namespace vantle::resolver {

struct Credentials {
  std::string host;
  std::optional<std::string> realm;
  std::string user;
  std::string password;
  bool httpsOnly = false;
  /// Matched by host (else only used where named).
  bool autoMatch = true;
  friend bool operator==(const Credentials&, const Credentials&) = default;
};

/// Inline lines "host(realm) user:password"; any other non-blank line fails
/// with "Malformed credentials".
std::optional<std::vector<Credentials>> parseInlineCredentials(std::string_view text);

/// A properties file of `P.host`, `P.username`, `P.password`, `P.realm`,
/// `P.auto` and `P.https-only` entries, one group per prefix P.
std::vector<Credentials> parseCredentialsProperties(std::string_view text);

/// The credentials the environment names (see the file comment); a
/// malformed inline value throws `IllegalArgumentException`.
std::vector<Credentials> credentialsFromEnvironment();

/// The authentication for `url`: `given` when it has a password, else the
/// first automatic entry for the URL's host (and user, when `given` names
/// one) that the scheme allows (https, or http when not https-only).
std::optional<Authentication> authenticationFor(const std::string& url,
                                                const std::optional<Authentication>& given,
                                                const std::vector<Credentials>& credentials);

}  // namespace vantle::resolver
