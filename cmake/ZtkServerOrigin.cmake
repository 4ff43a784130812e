# The back-office server's origin is fixed when the till is built:
#
#   cmake -DZTK_SERVER_ORIGIN=https://backoffice.example.com ...
#
# Blanks and trailing "/" are removed. It must be an https origin (scheme,
# host, optional port; no path); plain http is accepted only for a loopback
# origin with a port (http://127.0.0.1:PORT or http://localhost:PORT), for the
# local back office. It reaches only ztk_api, as ApiClient::serverOrigin().
set(ZTK_SERVER_ORIGIN "https://backoffice.zentika.co.ke" CACHE STRING
    "Origin of the back-office server (https; http only for a loopback origin with a port)")

string(STRIP "${ZTK_SERVER_ORIGIN}" ztk_origin)
string(REGEX REPLACE "/+$" "" ztk_origin "${ztk_origin}")

set(ztk_host_name "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
set(ztk_origin_ok FALSE)
set(ztk_origin_port "")
if(ztk_origin MATCHES "^https://${ztk_host_name}(:([0-9]+))?$")
  set(ztk_origin_ok TRUE)
  set(ztk_origin_port "${CMAKE_MATCH_5}")
elseif(ztk_origin MATCHES "^http://(127\\.0\\.0\\.1|localhost):([0-9]+)$")
  set(ztk_origin_ok TRUE)
  set(ztk_origin_port "${CMAKE_MATCH_2}")
endif()
if(ztk_origin_ok AND NOT ztk_origin_port STREQUAL "")
  string(LENGTH "${ztk_origin_port}" ztk_port_digits)
  if(ztk_port_digits GREATER 5 OR ztk_origin_port LESS 1 OR ztk_origin_port GREATER 65535)
    set(ztk_origin_ok FALSE)
  endif()
endif()
if(NOT ztk_origin_ok)
  message(FATAL_ERROR
    "ZTK_SERVER_ORIGIN \"${ZTK_SERVER_ORIGIN}\" is not a usable server origin. Give an https "
    "origin such as https://backoffice.example.com (scheme, host and optional port, no path); "
    "plain http is allowed only for http://127.0.0.1:PORT or http://localhost:PORT.")
endif()
message(STATUS "Server origin: ${ztk_origin}")

target_compile_definitions(ztk_api PRIVATE "ZTK_SERVER_ORIGIN=\"${ztk_origin}\"")
