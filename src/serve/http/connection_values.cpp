/*
 * Asks libmicrohttpd about a connection and puts a plain default where it has no answer.
 */
#include "serve/http/connection_values.hpp"

#include <arpa/inet.h>

namespace orvane::serve {

std::string ClientOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  // Sized for the longest IPv6 text with its closing null, so IPv4 fits too. The dash remains when
  // the address is missing or of another family.
  char host[INET6_ADDRSTRLEN] = "-";
  if (info && info->client_addr) {
    const sockaddr* a = info->client_addr;
    if (a->sa_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, host, sizeof host);
    } else if (a->sa_family == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, host,
                  sizeof host);
    }
  }
  return host;
}

std::string_view HeaderOf(MHD_Connection* connection, const char* name) {
  // The lookup gives null for an absent header, and a string view must not be built from null.
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value ? value : "";
}

int StatusQueuedBy(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
  return info ? static_cast<int>(info->http_status) : 0;
}

}  // namespace orvane::serve
